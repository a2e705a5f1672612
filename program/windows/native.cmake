# The native screen saver, morvante.scr: the saver's own sources built
# unchanged against the system's headers, with platform/win32/include/
# windows.h in front of them and the platform's few definitions for it
# (platform/win32/), the resource script compiled by llvm-rc and linked in,
# and the program's native start-up and preview (this folder). Included from
# the top-level CMakeLists.txt when the target system is Windows, in place
# of the rest.

set(LUMEN_NATIVE_PROGRAM_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LUMEN_WIN32_DIR ${PROJECT_SOURCE_DIR}/platform/win32)

file(GLOB LUMEN_SAVER_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/host/*.cpp ${PROJECT_SOURCE_DIR}/password/*.cpp
    ${PROJECT_SOURCE_DIR}/photoshow/*.cpp ${PROJECT_SOURCE_DIR}/arrowctl/*.cpp)

# The resources: llvm-rc's .res, made into an object the linker takes.
set(LUMEN_NATIVE_RES ${CMAKE_CURRENT_BINARY_DIR}/morvante.res)
lumen_compile_resources(${LUMEN_NATIVE_RES} ${PROJECT_SOURCE_DIR}/resources/morvante.rc PREPROCESS)
add_custom_command(OUTPUT ${LUMEN_NATIVE_RES}.o
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${LUMEN_NATIVE_RES} -o ${LUMEN_NATIVE_RES}.o
    DEPENDS ${LUMEN_NATIVE_RES}
    COMMENT "Converting the resources for the linker"
    VERBATIM)
set_source_files_properties(${LUMEN_NATIVE_RES}.o PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

# What the 32-bit system asks of the file besides: string 1, the version
# resource and the manifest, in a second resource object that the linker
# merges with the first.
configure_file(${LUMEN_NATIVE_PROGRAM_DIR}/native.rc.in ${CMAKE_CURRENT_BINARY_DIR}/native.rc @ONLY)
set(LUMEN_SYSTEM_RES ${CMAKE_CURRENT_BINARY_DIR}/native.res)
add_custom_command(OUTPUT ${LUMEN_SYSTEM_RES}.o
    COMMAND ${LUMEN_LLVM_RC} -no-preprocess -C 1252 -FO ${LUMEN_SYSTEM_RES} -- native.rc
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${LUMEN_SYSTEM_RES} -o ${LUMEN_SYSTEM_RES}.o
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/native.rc ${LUMEN_NATIVE_PROGRAM_DIR}/morvante.manifest
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compiling the system's resources"
    VERBATIM)
set_source_files_properties(${LUMEN_SYSTEM_RES}.o PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

add_executable(morvante WIN32 ${LUMEN_SAVER_SOURCES} ${LUMEN_NATIVE_PROGRAM_DIR}/nativemain.cpp
    ${LUMEN_NATIVE_PROGRAM_DIR}/preview.cpp ${LUMEN_WIN32_DIR}/settings.cpp ${LUMEN_WIN32_DIR}/activewindow.cpp
    ${LUMEN_NATIVE_RES}.o ${LUMEN_SYSTEM_RES}.o)
set_target_properties(morvante PROPERTIES SUFFIX .scr)
target_include_directories(morvante PRIVATE ${LUMEN_WIN32_DIR}/include ${PROJECT_SOURCE_DIR})
# Callbacks are cast through FARPROC and DLGPROC by design, as the platform
# hands them over.
target_compile_options(morvante PRIVATE -Wno-cast-function-type)
# One file to install: the compiler's run-time libraries are linked in, so
# that the program imports only the system's own libraries.
target_link_options(morvante PRIVATE -static)
# The Release file keeps no symbols and none of the debug sections that the
# compiler's static run-time libraries bring along.
target_link_options(morvante PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
target_link_libraries(morvante PRIVATE gdi32 user32 kernel32)

# What the program imports, checked on the built file.
enable_testing()
add_test(NAME native_imports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${LUMEN_MINGW_TRIPLE}-objdump -DPROGRAM=$<TARGET_FILE:morvante>
        -DFORMAT=$<IF:$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>,pei-x86-64,pei-i386>
        -DSTRIPPED=$<CONFIG:Release,MinSizeRel> -P ${LUMEN_NATIVE_PROGRAM_DIR}/imports_test.cmake)

# The display settings' part in a preview, for the tests on Wine.
add_executable(previewhost ${PROJECT_SOURCE_DIR}/tests/wine/previewhost.cpp)
target_link_options(previewhost PRIVATE -static)

# What the tests on Wine ask the system: the monitors, the screen-saver
# flag, the owner of a dialog, the version resources.
add_executable(probe ${PROJECT_SOURCE_DIR}/tests/wine/probe.cpp)
target_link_options(probe PRIVATE -static)
target_link_libraries(probe PRIVATE version)

# The download for Windows: cpack in the build directory (or the "package"
# target) makes lumenfolio-0.1-win64.zip (win32 for a 32-bit build), a
# folder of that name with the
# screen saver and its documents, the copyright under a name Windows opens.
# Packaging takes what is built and builds nothing itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
install(TARGETS morvante RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/resources/PHOTOS.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME copyright.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lumenfolio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumenfolio developers")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
else()
    set(CPACK_SYSTEM_NAME win32)
endif()
include(CPack)
