#!/usr/bin/env bash
# Builds every configuration and runs every test suite:
#   default - native build
#   asan    - native build with AddressSanitizer and UndefinedBehaviorSanitizer
#   linux32 - native build for 32-bit Linux
#   mingw   - Windows build, its tests run under Wine (libxml2 and plink.exe are cross-built
#             first by scripts/build-win-deps.sh, once, into the user's cache)
#   deb     - the Debian package (scripts/test-deb.sh: lintian, the unpacked programs and, as
#             root, the installed package)
# Installs the needed Debian packages first when run as root.
# Usage: scripts/test.sh [PRESET...]
set -uo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/setup.sh || exit 1
fi

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan linux32 mingw deb)

failed=()
for preset in "${presets[@]}"; do
  if [ "$preset" = deb ]; then
    echo "==== deb: build the package, lintian, the unpacked programs"
    bash scripts/test-deb.sh || failed+=("deb")
    continue
  fi
  if [ "$preset" = mingw ] && ! bash scripts/build-win-deps.sh; then
    failed+=("$preset (Windows dependencies)")
    continue
  fi
  echo "==== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j2; then
    failed+=("$preset (build)")
    continue
  fi
  echo "==== $preset: tests"
  ctest --preset "$preset" || failed+=("$preset (tests)")
  if [ "$preset" = mingw ]; then
    echo "==== mingw: the zip holds Lullhost.exe, plink.exe and the README"
    rm -f build/mingw/*.zip
    if ! cmake --build --preset mingw --target package >/dev/null ||
      [ "$(unzip -Z1 build/mingw/*.zip | LC_ALL=C sort | tr '\n' ' ')" != "Lullhost.exe README.md plink.exe " ]; then
      failed+=("mingw (zip)")
    fi
  fi
done

# A full run also shows that the Stub demo works on a new machine: with an
# empty cache folder there are none of Lullhost's Windows dependencies, and
# the demo's Windows half must build what Stub needs and nothing more.
if [ $# -eq 0 ]; then
  echo "==== demo: Stub's sample package from an empty cache folder"
  demo_cache=$(mktemp -d)
  XDG_CACHE_HOME=$demo_cache bash scripts/demo-stub.sh || failed+=("demo (Stub)")
  rm -rf "$demo_cache"
fi

# A full run also runs every fuzz target briefly from the seeds kept in the repository
# (needs clang; scripts/fuzz-all.sh MINUTES fuzzes at length).
if [ $# -eq 0 ] && command -v clang++ >/dev/null 2>&1; then
  echo "==== fuzz: every parser, 10 s each"
  bash scripts/fuzz-all.sh 10s || failed+=("fuzz")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All configurations built and passed: ${presets[*]}"
