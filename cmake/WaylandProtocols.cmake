# Generates the C code of Wayland protocols with wayland-scanner from the XML
# files the system's packages ship (wayland-protocols, and the wlroots
# protocols in librust-wayland-protocols-dev), so that no protocol file is
# kept in the repository and no message is marshalled by hand.
#
#   lumen_wayland_protocols(TARGET <library> SIDE client|server
#                           PROTOCOLS <name> <xml file> [<name> <xml file> ...])
#
# makes the static library <library> of every protocol's glue code, with the
# include directory of its headers, "<name>-client-protocol.h" (or
# "-server-protocol.h"), as a public one. The library links wayland-client
# (or wayland-server).

find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_SCANNER REQUIRED wayland-scanner)
pkg_get_variable(WAYLAND_SCANNER_EXECUTABLE wayland-scanner wayland_scanner)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

# Where librust-wayland-protocols-dev keeps the wlroots protocols: in a
# folder named after its version, so it is looked for.
file(GLOB LUMEN_WLR_PROTOCOLS_DIRS /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
if(NOT LUMEN_WLR_PROTOCOLS_DIRS)
    message(FATAL_ERROR "the wlroots protocols are missing: install librust-wayland-protocols-dev")
endif()
list(SORT LUMEN_WLR_PROTOCOLS_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET LUMEN_WLR_PROTOCOLS_DIRS 0 LUMEN_WLR_PROTOCOLS_DIR)

function(lumen_wayland_protocols)
    cmake_parse_arguments(ARG "" "TARGET;SIDE" "PROTOCOLS" ${ARGN})
    if(NOT ARG_SIDE MATCHES "^(client|server)$")
        message(FATAL_ERROR "lumen_wayland_protocols: SIDE must be client or server")
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET})
    file(MAKE_DIRECTORY ${dir})
    set(sources)
    list(LENGTH ARG_PROTOCOLS count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARG_PROTOCOLS ${i} name)
        list(GET ARG_PROTOCOLS ${j} xml)
        if(NOT EXISTS ${xml})
            message(FATAL_ERROR "lumen_wayland_protocols: ${xml} does not exist")
        endif()
        set(header ${dir}/${name}-${ARG_SIDE}-protocol.h)
        set(code ${dir}/${name}-protocol.c)
        add_custom_command(OUTPUT ${header}
            COMMAND ${WAYLAND_SCANNER_EXECUTABLE} ${ARG_SIDE}-header ${xml} ${header}
            DEPENDS ${xml} VERBATIM)
        add_custom_command(OUTPUT ${code}
            COMMAND ${WAYLAND_SCANNER_EXECUTABLE} private-code ${xml} ${code}
            DEPENDS ${xml} VERBATIM)
        list(APPEND sources ${header} ${code})
    endforeach()
    add_library(${ARG_TARGET} STATIC ${sources})
    target_include_directories(${ARG_TARGET} SYSTEM PUBLIC ${dir})
    pkg_check_modules(WAYLAND_${ARG_SIDE} REQUIRED IMPORTED_TARGET wayland-${ARG_SIDE})
    target_link_libraries(${ARG_TARGET} PUBLIC PkgConfig::WAYLAND_${ARG_SIDE})
    # The generated code compiles as C; its warnings are not ours.
    target_compile_options(${ARG_TARGET} PRIVATE -w)
endfunction()
