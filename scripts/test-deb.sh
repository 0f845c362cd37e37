#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian reports no error or warning, and the packed
# programs work from the unpacked package: their versions are the package's, the manual pages
# render without warnings, the completions load, and a package built by the packed stubpack on
# the packed stub runs its main program.
# Usage: scripts/test-deb.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash scripts/build-deb.sh "${1:-out}" | tail -n 1)
lintian --fail-on error,warning "$deb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
fail() {
  echo "test-deb.sh: $*" >&2
  exit 1
}

for program in usr/sbin/Lullhost usr/bin/stubpack usr/bin/stub; do
  got=$("$root/$program" --version)
  [ "$got" = "${program##*/} $version" ] || fail "$program --version says '$got'"
done
for page in "$root"/usr/share/man/man*/*; do
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$tmp/warnings"
  [ ! -s "$tmp/warnings" ] || fail "$page: $(cat "$tmp/warnings")"
done
for script in "$root"/usr/share/bash-completion/completions/*; do
  bash -c 'source "$1" && complete -p "${1##*/}" >/dev/null' _ "$script" ||
    fail "$script does not register its completion"
done

mkdir "$tmp/work"
cd "$tmp/work"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$RESULT"\n' >install.sh
echo 's0=Package test' >en.txt
"$root/usr/bin/stubpack" build --stub "$root/usr/bin/stub" -o setup --quiet --main install.sh \
  --language English=en.txt >/dev/null
chmod +x setup
RESULT=$tmp/result ./setup one "two words" </dev/null || fail "the package run ended with $?"
[ "$(head -n 2 "$tmp/result")" = "one
two words" ] || fail "the main program got: $(cat "$tmp/result")"
echo "test-deb.sh: $deb passed"
