# Tests of the desktop screen against private X servers (Xvfb); they skip
# themselves where Xvfb is not installed. Included from tests/CMakeLists.txt.

include(GoogleTest)
if(NOT TARGET GTest::gtest_main)
    find_package(GTest REQUIRED)
endif()

# Starts and stops private X servers; for every test that needs a desktop.
add_library(lumen_test_xvfb STATIC ${CMAKE_CURRENT_LIST_DIR}/xvfb.cpp)
target_include_directories(lumen_test_xvfb PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# A window manager (icewm, with its taskbar) on a test's X server, for the
# tests in which the desktop's window manager takes part.
add_library(lumen_test_windowmanager STATIC ${CMAKE_CURRENT_LIST_DIR}/windowmanager.cpp)
target_include_directories(lumen_test_windowmanager PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lumen_test_windowmanager PUBLIC lumen_test_xvfb PkgConfig::XCB)

# Another client on a test's X server: reads back the screen, tries grabs,
# and does to other clients' windows what any client may.
add_library(lumen_test_xprobe STATIC ${CMAKE_CURRENT_LIST_DIR}/xprobe.cpp)
target_include_directories(lumen_test_xprobe PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lumen_test_xprobe PUBLIC lumen_platform)

add_executable(desktop_tests ${CMAKE_CURRENT_LIST_DIR}/x11screen_test.cpp ${CMAKE_CURRENT_LIST_DIR}/slowlink.cpp)
target_link_libraries(desktop_tests PRIVATE lumen_platform lumen_names lumen_test_xvfb lumen_test_xprobe
    lumen_test_windowmanager GTest::gtest_main)
# Every test starts its own X server, so they may run side by side.
gtest_discover_tests(desktop_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS desktop)
