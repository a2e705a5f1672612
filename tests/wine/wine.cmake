# The native saver (morvante.scr) on Wine: the same saver sources built by
# the mingw-w64 cross compiler into windows/ of this build, and its tests on
# private X servers, beside the Linux build's. Left out, with a note, where
# the cross compiler or Wine is missing (scripts/setup.sh --tests installs
# both). Included from tests/CMakeLists.txt.

find_program(LUMEN_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(LUMEN_WINE wine)
find_program(LUMEN_WINESERVER wineserver)
if(NOT LUMEN_MINGW_CXX OR NOT LUMEN_WINE OR NOT LUMEN_WINESERVER)
    message(STATUS "The native saver's tests are left out: they need x86_64-w64-mingw32-g++ and wine")
    return()
endif()

include(ExternalProject)
set(LUMEN_NATIVE_DIR ${PROJECT_BINARY_DIR}/windows)
ExternalProject_Add(morvante_native
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${LUMEN_NATIVE_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${LUMEN_NATIVE_DIR}/morvante.scr ${LUMEN_NATIVE_DIR}/previewhost.exe ${LUMEN_NATIVE_DIR}/probe.exe)

add_executable(wine_tests ${CMAKE_CURRENT_LIST_DIR}/wine_test.cpp)
target_compile_definitions(wine_tests PRIVATE
    MORVANTE_PATH="$<TARGET_FILE:morvante>"
    NATIVE_SAVER_PATH="${LUMEN_NATIVE_DIR}/morvante.scr"
    PREVIEW_HOST_PATH="${LUMEN_NATIVE_DIR}/previewhost.exe"
    PROBE_PATH="${LUMEN_NATIVE_DIR}/probe.exe"
    WINE_PATH="${LUMEN_WINE}" WINESERVER_PATH="${LUMEN_WINESERVER}"
    WINE_PREFIX_TEMPLATE="${CMAKE_CURRENT_BINARY_DIR}/wine-prefix")
target_include_directories(wine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../program ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(wine_tests PRIVATE lumen_test_xvfb lumen_scenario morvante_saver morvante_resources lumen_platform
    GTest::gtest_main)
add_dependencies(wine_tests morvante morvante_native)

# One new prefix for the whole run, which every test copies.
add_test(NAME wine_prefix COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_prefix.sh ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 120)
gtest_discover_tests(wine_tests DISCOVERY_TIMEOUT 30 TEST_PREFIX wine. PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS wine)

# The download for Windows users, the ZIP that CPack makes of the native build.
add_test(NAME native_zip COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../install/zip_test.sh ${LUMEN_NATIVE_DIR}
    ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})

# The native build's own test: what the program imports.
add_test(NAME wine.native_imports COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${LUMEN_NATIVE_DIR} --output-on-failure)
