# What the two MinGW-w64 toolchain files share; PLL_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${PLL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PLL_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the MinGW-w64 tree only: the host's /usr/include holds
# glibc's headers, which must never reach a Windows compile. Programs (wine, objdump) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${PLL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so the programs and DLLs run on a bare Windows
# with no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
