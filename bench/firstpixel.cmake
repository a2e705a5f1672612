# The first-pixel timer: how long a program takes to show a given pixel on
# an X display. Included from bench/CMakeLists.txt; bench/first-pixel.sh runs it.
add_executable(firstpixel ${CMAKE_CURRENT_LIST_DIR}/firstpixel.cpp)
target_link_libraries(firstpixel PRIVATE PkgConfig::XCB)
