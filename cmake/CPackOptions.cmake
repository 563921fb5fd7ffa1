# The .deb installs the program folder as /opt/spawnmap; the archive holds the folder itself.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX /opt/spawnmap)
else()
    set(CPACK_PACKAGING_INSTALL_PREFIX /)
endif()
