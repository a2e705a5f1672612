# The native build for 32-bit processors (the "windows-i686" preset): the
# saver's own sources against the system's headers, with Debian's mingw-w64
# cross compiler (package g++-mingw-w64-i686-win32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(LUMEN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMEN_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${LUMEN_MINGW_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${LUMEN_MINGW_TRIPLE}-gcc)
set(CMAKE_RC_COMPILER ${LUMEN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross compiler's own tree only; the
# build's programs (llvm-rc) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
