#!/usr/bin/env bash
# Builds the Debian package through CMake's package target (cmake/Packaging.cmake): a release
# build with Debian's hardening flags in build/deb, then copies the package to OUTDIR.
# Usage: scripts/build-deb.sh [OUTDIR]     (default out/; prints the path of the package)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-out}" && cd "${1:-out}" && pwd)
build=build/deb

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
rm -f "$build"/*.deb
cmake --build "$build" --target package -j"${JOBS:-2}" >/dev/null
deb=$(ls "$build"/*.deb)
cp "$deb" "$out/"
echo "$out/${deb##*/}"
