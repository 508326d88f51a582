# The Debian package: `cpack` in a native build folder makes
# fennotra_<version>_<arch>.deb with the window, fennotra-batch, the desktop
# entry and the icons (scripts/package-deb.sh does it from the release preset).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennotra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy or delete the picture files that a list names")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Fennotra reads a plain text list of picture files, one path per line, and either\n"
    "copies every listed file flat into one folder without ever replacing a file, or\n"
    "deletes every listed file. Each line is replaced by its result, so the list\n"
    "becomes the run's report. Fennotra is the window; fennotra-batch does the same\n"
    "from the command line.")
set(FENNOTRA_PACKAGE_MAINTAINER "Fennotra maintainers <maintainers@fennotra.invalid>"
    CACHE STRING "The Debian package's maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FENNOTRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# fennotra_1.0.0_amd64.deb: Debian's own naming.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link come from dpkg-shlibdeps; the window also
# loads Qt's platform plugins at run time, which no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
