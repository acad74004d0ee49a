# Shared part of the mingw-w64 toolchain files; VESK_TRIPLET names the target.
set(CMAKE_C_COMPILER ${VESK_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESK_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESK_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VESK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under Wine: 64-bit Wine, or 32-bit Wine through qemu-i386 for the i686 build, through
# RunWineTest.sh, which says why a program failed without printing anything.
set(VESK_WINE_TEST_RUN ${CMAKE_CURRENT_LIST_DIR}/RunWineTest.sh)
if(VESK_TRIPLET MATCHES "^i686")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_WINE_TEST_RUN} /usr/lib/wine/wine)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_WINE_TEST_RUN} /usr/lib/wine/wine64)
endif()
