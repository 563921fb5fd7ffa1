# One folder, one library. spawnmap_library(NAME FOLDER folder [USES folders...] SOURCES ...)
# makes the static library of `folder`; its files may include headers of their own folder and of
# the folders it USES, which are below it: the build stops on any other include, so the order
# spawn, geometry, platform < decode < view, launch < app holds.
function(spawnmap_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "USES;SOURCES")
    spawnmap_check_includes(${name}_includes ${arg_FOLDER} ${arg_USES})
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    add_dependencies(${name} ${name}_includes)
endfunction()

# A target that checks the includes of `folder` against its own and the `ARGN` folders.
function(spawnmap_check_includes target folder)
    file(GLOB files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h" "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    string(MAKE_C_IDENTIFIER "${folder}" stamp)
    set(stamp "${CMAKE_BINARY_DIR}/includes-${stamp}.checked")
    string(REGEX REPLACE "/.*" "" own "${folder}")
    set(allowed ${own} ${ARGN})
    string(REPLACE ";" "," allowed "${allowed}")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DALLOWED=${allowed} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking the includes of ${folder}/"
        VERBATIM)
    add_custom_target(${target} DEPENDS "${stamp}")
endfunction()
