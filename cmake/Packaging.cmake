# The packages: `cmake --build --preset default --target package` makes the Debian package of the
# Linux programs (with the integration files of lullhost-ups and its boot unit), the mingw
# preset's `package` target a zip with Lullhost.exe, plink.exe and the README.
set(CPACK_PACKAGE_NAME server-maintenance)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ESXi maintenance runs and self-extracting setup packages")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # Lullhost's component alone: Stub's Windows programs ship in packages of their own.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL lullhost)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_PACKAGE_FILE_NAME lullhost-${PROJECT_VERSION}-windows)
    include(CPack)
    return()
endif()

# The changelog names the maintainer and must have an entry for the project's version.
set(_changelog ${PROJECT_SOURCE_DIR}/packaging/deb/changelog)
file(STRINGS ${_changelog} _first LIMIT_COUNT 1)
string(REGEX REPLACE "^[^ ]+ \\(([^)]+)\\).*" "\\1" _changelog_version "${_first}")
if(NOT _changelog_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/deb/changelog starts with ${_changelog_version}, "
                        "the project is ${PROJECT_VERSION}")
endif()
file(STRINGS ${_changelog} _signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*" "\\1" CPACK_DEBIAN_PACKAGE_MAINTAINER "${_signature}")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; Lullhost drives plink.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS putty-tools)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lullhost suspends the running virtual machines of one ESXi host over SSH,
puts the host into maintenance mode and later brings everything back; it
drives the plink client and keeps the list of suspended machines in an XML
file. lullhost-ups runs it for several hosts at once from a UPS monitor.

stub is a self-extracting, self-updating setup program; stubpack appends
setup files, language texts and update settings to it to build packages and
shows what a package holds.")
include(CPack)
