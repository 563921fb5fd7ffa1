# What differs between the platforms' builds, in one place.

# Warnings on, in each compiler's own words.
if(MSVC)
    add_compile_options(/W4 /permissive-)
else()
    add_compile_options(-Wall -Wextra -Wpedantic)
endif()

# Whether Qt was built as static libraries (the Windows package): its plugins then have to be
# named at link time.
get_target_property(spawnmap_qt_type Qt6::Core TYPE)
if(spawnmap_qt_type STREQUAL "STATIC_LIBRARY")
    set(SPAWNMAP_STATIC_QT ON)
else()
    set(SPAWNMAP_STATIC_QT OFF)
endif()

# Region tiles are decoded with the JPEG library that Qt's own JPEG reader uses, so that each
# program carries one: the copy a Qt built with its own libjpeg installs (the static Qt of the
# Windows package, whose JPEG reader is linked into the programs), else the system's libjpeg,
# which Debian's Qt uses too.
function(spawnmap_link_jpeg target)
    find_package(Qt6 QUIET COMPONENTS BundledLibjpeg JpegPrivate)
    if(TARGET Qt6::BundledLibjpeg AND TARGET Qt6::JpegPrivate)
        target_link_libraries(${target} PRIVATE Qt6::BundledLibjpeg Qt6::JpegPrivate)
    else()
        find_package(JPEG REQUIRED)
        target_link_libraries(${target} PRIVATE JPEG::JPEG)
    endif()
endfunction()

# Tests that draw without a screen carry the offscreen platform with them when
# Qt is static; with a shared Qt it is a plugin beside Qt.
function(spawnmap_use_offscreen_platform target)
    if(SPAWNMAP_STATIC_QT)
        qt_import_plugins(${target} INCLUDE Qt::QOffscreenIntegrationPlugin)
    endif()
endfunction()

# A Windows program: the icon, manifest and version information in the .exe, no console window for a
# windowed program, and with MinGW the C++ runtime linked in, so the .exe needs no DLL beside it.
function(spawnmap_windows_program target description windowed)
    if(NOT WIN32)
        return()
    endif()
    set(SPAWNMAP_RC_NAME ${target})
    set(SPAWNMAP_RC_DESCRIPTION "${description}")
    set(SPAWNMAP_RC_ICON "${PROJECT_SOURCE_DIR}/resources/spawnmap.ico")
    set(SPAWNMAP_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
    configure_file(${PROJECT_SOURCE_DIR}/resources/program.manifest.in ${SPAWNMAP_RC_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/resources/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    # The resource compiler reads these too: a new icon or manifest rebuilds the resources.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
        OBJECT_DEPENDS "${SPAWNMAP_RC_ICON};${SPAWNMAP_RC_MANIFEST}")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ${windowed})
    if(MINGW)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()

# Tests as Windows programs get the same runtime.
function(spawnmap_windows_test target)
    if(MINGW)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()
