# The native build for 32-bit processors (the "windows-i686" preset), with
# package g++-mingw-w64-i686-win32.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMEN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
