# The program folder that Windows users take away (target dist, part of every build): the
# manager, its engine library and the installer, stripped, each linked to its debug file, which
# stays in the build's symbols folder. The folder is checked as soon as it is made.
if(NOT WIN32)
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VESK_DIST_NAME win32)
else()
  set(VESK_DIST_NAME win64)
endif()
set(VESK_DIST_DIR ${CMAKE_BINARY_DIR}/dist/${VESK_DIST_NAME} CACHE PATH "The program folder that the dist target makes")
set(VESK_SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(programs)
set(folder_files)
set(debug_files)
foreach(target VeskDownloadManager vesk_engine_dll veskinstaller)
  list(APPEND programs $<TARGET_FILE:${target}>)
endforeach()
foreach(name VeskDownloadManager.exe VeskDownload.dll veskinstaller.exe)
  list(APPEND folder_files ${VESK_DIST_DIR}/${name})
  list(APPEND debug_files ${VESK_SYMBOLS_DIR}/${name}.debug)
endforeach()
string(JOIN "|" programs ${programs})
set(cmake ${PROJECT_SOURCE_DIR}/cmake)
add_custom_command(OUTPUT ${folder_files}
  BYPRODUCTS ${debug_files}
  COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DPYTHON=${Python3_EXECUTABLE}
          -DCHECK=${cmake}/CheckProgramFolder.py -DPROGRAMS=${programs} -DFOLDER=${VESK_DIST_DIR}
          -DSYMBOLS=${VESK_SYMBOLS_DIR} -P ${cmake}/MakeProgramFolder.cmake
  DEPENDS VeskDownloadManager vesk_engine_dll veskinstaller ${cmake}/MakeProgramFolder.cmake
          ${cmake}/CheckProgramFolder.py ${cmake}/CheckProgramCursors.py ${cmake}/PeFile.py
  COMMENT "Making the program folder ${VESK_DIST_DIR}"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${folder_files})
