# The Debian package: `cpack` in a native build folder makes
# fennotra_<version>_<arch>.deb with the window, fennotra-batch, the desktop
# entry and the icons (scripts/package-deb.sh does it from the release preset).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennotra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy or delete the picture files that a list names")
# Lines of at most 79 characters: the control file indents each by one, and
# lintian wants 80 at most.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Fennotra reads a plain text list of picture files, one path per line, and\n"
    "either copies every listed file flat into one folder without ever replacing\n"
    "a file, or deletes every listed file. Each line is replaced by its result,\n"
    "so the list becomes the run's report. Fennotra is the window;\n"
    "fennotra-batch does the same from the command line.")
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
# Qt's own texts (standard buttons, file dialogs) in the desktop's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)

# What Debian asks of a package beside the programs: the copyright file, the
# changelog (gzipped, and named changelog.gz in a native package, whose
# version has no Debian revision), the manual pages and the AppStream
# metadata. scripts/check-deb.sh has lintian and appstreamcli check them.
include(GNUInstallDirs)
set(linux_sources ${PROJECT_SOURCE_DIR}/app/linux)
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
file(MAKE_DIRECTORY ${package_docs})
find_program(FENNOTRA_HELP2MAN help2man)
find_program(FENNOTRA_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(NOT FENNOTRA_HELP2MAN OR NOT FENNOTRA_DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "help2man or dpkg-parsechangelog not found (Debian: help2man, dpkg-dev; "
                        "bash scripts/install-deps.sh installs them)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${linux_sources}/changelog)
execute_process(COMMAND ${FENNOTRA_DPKG_PARSECHANGELOG} -l ${linux_sources}/changelog
                        -S Version OUTPUT_VARIABLE changelog_version OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
if(NOT changelog_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "app/linux/changelog's newest entry is ${changelog_version}, "
                        "the project is ${PROJECT_VERSION}: add an entry for the release")
endif()
# The manual page carries the release's date, not the build's.
execute_process(COMMAND ${FENNOTRA_DPKG_PARSECHANGELOG} -l ${linux_sources}/changelog
                        -S Timestamp OUTPUT_VARIABLE release_timestamp OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)

# fennotra-batch's page is its --help, with the list file, examples and the
# arguments of the subcommands from the include file. The two forms of the
# usage that open the help stay one line each.
add_custom_command(
    OUTPUT ${package_docs}/fennotra-batch.1.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_timestamp}
            ${FENNOTRA_HELP2MAN} --no-info --include=${linux_sources}/fennotra-batch.h2m
            --output=${package_docs}/fennotra-batch.1 $<TARGET_FILE:fennotra-batch>
    COMMAND sed -i [[/^\.IP$/,/^\.[A-Z]/ s/^fennotra\\-batch .*/&\n.br/]]
            ${package_docs}/fennotra-batch.1
    COMMAND gzip -9nf ${package_docs}/fennotra-batch.1
    DEPENDS fennotra-batch ${linux_sources}/fennotra-batch.h2m ${linux_sources}/changelog
    VERBATIM)
# -n: no name or time in the header, so the package is the same on every build.
foreach(source Fennotra.1 changelog)
    add_custom_command(
        OUTPUT ${package_docs}/${source}.gz
        COMMAND gzip -9n -c ${linux_sources}/${source} > ${package_docs}/${source}.gz
        DEPENDS ${linux_sources}/${source})
endforeach()
add_custom_target(fennotra_package_docs ALL
    DEPENDS ${package_docs}/fennotra-batch.1.gz ${package_docs}/Fennotra.1.gz
            ${package_docs}/changelog.gz)

install(FILES ${package_docs}/Fennotra.1.gz ${package_docs}/fennotra-batch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_docs}/changelog.gz ${linux_sources}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fennotra)
install(FILES ${linux_sources}/invalid.fennotra.Fennotra.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
