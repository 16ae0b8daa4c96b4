# Cross-building for 64-bit Windows with Debian's mingw-w64 (POSIX threads: std::thread and
# std::mutex need them). The dependencies are cross-built into one prefix by
# scripts/build-windows.sh; tests and build steps run the .exe files under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(AMBIORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AMBIORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AMBIORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${AMBIORA_MINGW}-windres)
set(CMAKE_AR ${AMBIORA_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${AMBIORA_MINGW}-ranlib CACHE FILEPATH "")

# One prefix holds every cross-built dependency: the find root path re-roots every search, so a
# second prefix would hide what is in it.
set(AMBIORA_WIN_PREFIX "" CACHE PATH "Prefix of the cross-built Windows dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${AMBIORA_MINGW} ${AMBIORA_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the prefix's .pc files, never the Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} "${AMBIORA_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The programs carry their runtime inside: no libstdc++, libgcc or winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Code keeps its line table (-g1: lines only, no variables or types), which the fault report
# names the faulting source line from. scripts/build-windows.sh strips the programs it ships of
# everything else, and all of it from every program but ambiora.exe.
set(CMAKE_C_FLAGS_INIT "-g1")
set(CMAKE_CXX_FLAGS_INIT "-g1")

# ctest, test discovery and the asset steps run Windows programs through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
