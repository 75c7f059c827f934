# Cross-builds the programs for 64-bit Windows with Debian's MinGW-w64 (the
# POSIX thread model, for std::thread):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
# The executables are linked statically, so they run on a bare Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FLUX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FLUX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLUX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FLUX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FLUX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC does not align the Windows x64 stack beyond 16 bytes, yet spills AVX
# and AVX-512 registers with aligned moves; the assembler makes them
# unaligned moves, which cost nothing on aligned data.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# No runtime DLLs beside the programs: libstdc++, libgcc and winpthread go in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
