# The Windows programs link static libraries Debian has not built for mingw-w64 (libxml2 for
# Lullhost, libsodium for Stub) and Lullhost runs beside plink.exe: scripts/build-win-deps.sh
# cross-builds them from Debian's source packages into the user's cache and records where they
# are in deps.cmake there.
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_win_deps_cache "$ENV{XDG_CACHE_HOME}")
else()
    set(_win_deps_cache "$ENV{HOME}/.cache")
endif()
set(LULLHOST_WIN_DEPS "${_win_deps_cache}/server-maintenance/mingw/deps.cmake"
    CACHE FILEPATH "Written by scripts/build-win-deps.sh: static libraries and plink.exe for Windows")
if(NOT EXISTS "${LULLHOST_WIN_DEPS}")
    message(FATAL_ERROR "No Windows dependencies (${LULLHOST_WIN_DEPS} is missing): "
                        "run scripts/build-win-deps.sh")
endif()
include("${LULLHOST_WIN_DEPS}")
set(_win_deps_files)
if(BUILD_LULLHOST)
    list(APPEND _win_deps_files "${LIBXML2_LIBRARY}" "${LULLHOST_PLINK_EXE}")
endif()
if(BUILD_STUB)
    list(APPEND _win_deps_files "${SODIUM_LIBRARY}")
endif()
foreach(_file IN LISTS _win_deps_files)
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "${LULLHOST_WIN_DEPS} names files that are gone or lacks some: "
                            "run scripts/build-win-deps.sh again")
    endif()
endforeach()
