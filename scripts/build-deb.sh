#!/usr/bin/env bash
# Builds the Debian package of the Linux programs: Lullhost, stubpack and stub with their manual
# pages, bash completions, copyright file and changelog. A release build with Debian's hardening
# flags in build/deb, installed into a staging tree; the dependencies come from dpkg-shlibdeps.
# Usage: scripts/build-deb.sh [OUTDIR]     (default out/; prints the path of the package)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(mkdir -p "${1:-out}" && cd "${1:-out}" && pwd)
build=$root/build/deb
name=server-maintenance
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' packaging/deb/changelog | head -n 1)

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --target Lullhost stubpack stub -j"${JOBS:-2}"

# The version lives in the CMake project; the changelog must have an entry for it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
changelog_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' packaging/deb/changelog)
if [ "$version" != "$changelog_version" ]; then
  echo "build-deb.sh: packaging/deb/changelog starts with $changelog_version, the project is $version" >&2
  exit 1
fi

# The staging tree lies where dpkg-shlibdeps expects a package's files: debian/PACKAGE of a
# source tree, whose control file tells it the package names.
src=$build/debian-src
stage=$src/debian/$name
rm -rf "$src"
DESTDIR=$stage cmake --install "$build" --strip >/dev/null
doc=$stage/usr/share/doc/$name
install -d -m 755 "$doc"
install -m 644 packaging/deb/copyright "$doc/copyright"
gzip -9n -c packaging/deb/changelog >"$doc/changelog.gz"
find "$stage/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod go-w,a+r {} +

printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$src/debian/control"
install -d -m 755 "$stage/DEBIAN"
programs=(usr/sbin/Lullhost usr/bin/stubpack usr/bin/stub)
# Sections that only say which compiler built them.
(cd "$stage" && strip --remove-section=.comment --remove-section=.note "${programs[@]}")
depends=$(cd "$src" && dpkg-shlibdeps -O "${programs[@]/#/debian/$name/}" |
  sed -n 's/^shlibs:Depends=//p')

arch=$(dpkg --print-architecture)
(cd "$stage" && find usr -type f | sort | xargs md5sum) \
  >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/md5sums"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends, putty-tools
Section: admin
Priority: optional
Description: ESXi maintenance runs and self-extracting setup packages
 Lullhost suspends the running virtual machines of one ESXi host over SSH,
 puts the host into maintenance mode and later brings everything back; it
 drives the plink client and keeps the list of suspended machines in an XML
 file.
 .
 stub is a self-extracting, self-updating setup program; stubpack appends
 setup files, language texts and update settings to it to build packages and
 shows what a package holds.
CONTROL

deb=$out/${name}_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
