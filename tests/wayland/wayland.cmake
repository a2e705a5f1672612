# A Wayland compositor of the tests' own that offers ext-session-lock-v1, and
# the tests of it and of the saver against it. Included from
# tests/CMakeLists.txt; never installed.

pkg_check_modules(LUMEN_TEST_WAYLAND REQUIRED IMPORTED_TARGET wayland-server wayland-client xkbcommon)

# The server's side of the session lock; its client's side is the Wayland
# screen's (lumen_wayland_client).
lumen_wayland_protocols(TARGET lumen_test_wayland_server SIDE server PROTOCOLS
    ext-session-lock-v1 ${WAYLAND_PROTOCOLS_DIR}/staging/ext-session-lock/ext-session-lock-v1.xml)

add_library(lumen_test_lockcompositor STATIC ${CMAKE_CURRENT_LIST_DIR}/lockcompositor.cpp)
target_include_directories(lumen_test_lockcompositor PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lumen_test_lockcompositor PUBLIC lumen_platform PRIVATE lumen_test_wayland_server
    PkgConfig::LUMEN_TEST_WAYLAND Threads::Threads)

# The compositor's own tests, and the saver's executable against it.
add_executable(lockcompositor_tests ${CMAKE_CURRENT_LIST_DIR}/lockcompositor_test.cpp ${CMAKE_CURRENT_LIST_DIR}/saver_test.cpp)
target_compile_definitions(lockcompositor_tests PRIVATE MORVANTE_PATH="$<TARGET_FILE:morvante>")
target_link_libraries(lockcompositor_tests PRIVATE lumen_test_lockcompositor lumen_wayland_client lumen_test_xvfb
    morvante_saver morvante_resources lumen_test_support PkgConfig::LUMEN_TEST_WAYLAND GTest::gtest_main)
add_dependencies(lockcompositor_tests morvante)
# Every test starts its own compositor, so they may run side by side.
gtest_discover_tests(lockcompositor_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS wayland)
