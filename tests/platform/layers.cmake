# Checks what docs/ARCHITECTURE.md says of the platform's layers: each
# folder of platform/ includes only its own headers and those of the layers
# under it, and no file of the platform names the program it runs (the
# program hands its names down at start-up). Run as:
# cmake -DPLATFORM=<source>/platform -P this.
cmake_minimum_required(VERSION 3.25)

# Each layer, and the folders whose headers it may include.
set(allowed_base base)
set(allowed_display base display)
set(allowed_kernel base kernel)
set(allowed_gdi base display gdi)
set(allowed_photos base photos)
set(allowed_user base display gdi kernel user)
set(allowed_runtime base display gdi kernel photos runtime user)
# The one header of a layer beside it that a layer may include: the
# interface through which the kernel takes photos, which the album
# implements.
set(allowed_headers_photos kernel/photosource.h)

set(failures "")
foreach(layer base display kernel gdi photos user runtime)
    file(GLOB sources ${PLATFORM}/${layer}/*.h ${PLATFORM}/${layer}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"[^\"]+/[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            string(REGEX REPLACE "/.*" "" folder "${header}")
            if(NOT folder IN_LIST allowed_${layer} AND NOT header IN_LIST allowed_headers_${layer})
                file(RELATIVE_PATH name ${PLATFORM} ${source})
                list(APPEND failures "${name} includes ${header}, above or beside ${layer}/")
            endif()
        endforeach()
    endforeach()
endforeach()

file(GLOB_RECURSE everything ${PLATFORM}/*)
foreach(source IN LISTS everything)
    file(STRINGS ${source} named REGEX "[Mm][Oo][Rr][Vv][Aa][Nn][Tt][Ee]|[Ll][Uu][Mm][Ee][Nn][Ff][Oo][Ll]")
    if(named)
        file(RELATIVE_PATH name ${PLATFORM} ${source})
        list(GET named 0 first)
        list(APPEND failures "${name} names the program: ${first}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "the platform's layers are not as the map draws them:\n  ${text}")
endif()
