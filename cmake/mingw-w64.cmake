# What the native builds share: the saver's own sources against the
# system's headers, with Debian's mingw-w64 cross compiler for the
# processor that LUMEN_MINGW_TRIPLE names (set by the preset's toolchain
# file before it includes this one).
set(CMAKE_SYSTEM_NAME Windows)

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
