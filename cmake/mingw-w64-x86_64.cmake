# The native build for the 64-bit window system: the saver's own sources
# against the system's headers, with Debian's mingw-w64 cross compiler
# (package g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMEN_MINGW_TRIPLE x86_64-w64-mingw32)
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
