# Helpers shared by the subsystem CMakeLists files.

# vesk_test(<name> SOURCES <files...> LIBS <libs...> [DESKTOP])
# One test executable, run through CTest (under Wine on Windows builds). DESKTOP: the test moves
# the mouse pointer, captures it or opens menus (which grab it); such tests share one display and
# run one at a time.
function(vesk_test name)
  cmake_parse_arguments(T "DESKTOP" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(T_DESKTOP AND WIN32)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK vesk_desktop_pointer)
  endif()
endfunction()

# vesk_version_resource(<target> VERSION <a.b.c.d> [DESCRIPTION <text>] [ORIGINAL <file name>]
#                       [LANG <hex4>] [CODEPAGE <hex4>])
# Adds a version resource whose FileVersion is the dotted text and whose translation block
# names LANG/CODEPAGE (default 0409/04E4).
function(vesk_version_resource target)
  cmake_parse_arguments(V "" "VERSION;DESCRIPTION;ORIGINAL;LANG;CODEPAGE" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  if(NOT V_LANG)
    set(V_LANG 0409)
  endif()
  if(NOT V_CODEPAGE)
    set(V_CODEPAGE 04E4)
  endif()
  if(NOT V_DESCRIPTION)
    set(V_DESCRIPTION "${target}")
  endif()
  if(NOT V_ORIGINAL)
    set(V_ORIGINAL "${target}")
  endif()
  string(REPLACE "." "," VESK_VERSION_COMMAS "${V_VERSION}")
  set(VESK_VERSION_TEXT "${V_VERSION}")
  set(VESK_VERSION_LANG "${V_LANG}")
  set(VESK_VERSION_CODEPAGE "${V_CODEPAGE}")
  set(VESK_VERSION_DESCRIPTION "${V_DESCRIPTION}")
  set(VESK_VERSION_ORIGINAL "${V_ORIGINAL}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# vesk_program_manifest(<target> NAME <assembly name> LEVEL <execution level> [VERSION <a.b.c.d>]
#                       [COMMON_CONTROLS])
# Links an application manifest into an executable: its execution level (asInvoker,
# highestAvailable or requireAdministrator), the Windows versions it supports (7 to 11) and, with
# COMMON_CONTROLS, the common controls version 6 (visual styles).
function(vesk_program_manifest target)
  cmake_parse_arguments(M "COMMON_CONTROLS" "NAME;LEVEL;VERSION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  if(NOT M_NAME OR NOT M_LEVEL MATCHES "^(asInvoker|highestAvailable|requireAdministrator)$")
    message(FATAL_ERROR "vesk_program_manifest(${target}) needs NAME and a LEVEL of asInvoker, "
                        "highestAvailable or requireAdministrator")
  endif()
  if(NOT M_VERSION)
    set(M_VERSION 1.0.0.0)
  endif()
  set(VESK_MANIFEST_NAME "${M_NAME}")
  set(VESK_MANIFEST_VERSION "${M_VERSION}")
  set(VESK_MANIFEST_LEVEL "${M_LEVEL}")
  set(VESK_MANIFEST_DEPENDENCIES "")
  if(M_COMMON_CONTROLS)
    string(CONCAT VESK_MANIFEST_DEPENDENCIES
      "  <dependency>\n"
      "    <dependentAssembly>\n"
      "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"\n"
      "                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
      "    </dependentAssembly>\n"
      "  </dependency>\n")
  endif()
  set(VESK_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.manifest.in ${VESK_MANIFEST_FILE} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/manifest.rc.in ${rc} @ONLY)
  # windres does not see the manifest as a dependency of the resource script.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VESK_MANIFEST_FILE})
  target_sources(${target} PRIVATE ${rc})
endfunction()

# vesk_test_full_drive(<test>)
# The test writes to the small drive of the full-disk tests (tests/support): it links the helper
# that finds the drive, needs the fixture that mounts it, and has the drive to itself.
function(vesk_test_full_drive name)
  if(NOT WIN32 OR NOT VESK_BUILD_TESTS)
    return()
  endif()
  target_link_libraries(${name} PRIVATE vesk_test_full_drive)
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED vesk_full_drive)
  set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK vesk_full_drive)
endfunction()
