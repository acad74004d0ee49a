# Shared part of the mingw-w64 toolchain files; VESK_TRIPLET names the target.
set(CMAKE_C_COMPILER ${VESK_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESK_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESK_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VESK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under 64-bit Wine; 32-bit code cannot run on the build machines.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
