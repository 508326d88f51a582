# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread
# variant), tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FENNOTRA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FENNOTRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FENNOTRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FENNOTRA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FENNOTRA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (libgcc, libstdc++, winpthread): the executables then run
# under Wine without any DLL of the cross compiler next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and test discovery start the .exe files through Wine, with a prefix of
# this build folder's own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
