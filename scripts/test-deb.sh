#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian reports no error or warning, and the packed
# programs work from the unpacked package: their versions are the package's, the manual pages
# render without warnings, the completions load, and a package built by the packed stubpack on
# the packed stub runs its main program. As root it then installs the package with dpkg, runs
# the installed programs and the boot unit's check, and removes the package again.
# Usage: scripts/test-deb.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash scripts/build-deb.sh "${1:-out}" | tail -n 1)
lintian --fail-on error,warning "$deb"

tmp=$(mktemp -d)
installed=0
cleanup() {
  [ $installed = 0 ] || dpkg --purge server-maintenance >/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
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

if [ "$(id -u)" -eq 0 ]; then
  if dpkg-query -W -f='${Status}' server-maintenance 2>/dev/null | grep -q 'install ok installed'; then
    fail "server-maintenance is installed already; remove it to let the test install its own"
  fi
  installed=1
  dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb failed"
  Lullhost --help >"$tmp/usage" && grep -q '^Usage:' "$tmp/usage" ||
    fail "the installed Lullhost shows no usage"
  conf=$tmp/hosts.conf
  echo "127.0.0.1 root /nonexistent.pw /var/lib/lullhost-ups/h.xml" >"$conf"
  chmod 644 "$conf"
  code=0
  LULLHOST_UPS_CONF=$conf LULLHOST_UPS_LOG=$tmp/ups.log lullhost-ups suspend || code=$?
  [ $code = 1 ] && grep -q 'open to other users' "$tmp/ups.log" ||
    fail "the installed lullhost-ups took a world-readable hosts file (exit $code)"
  unit=/lib/systemd/system/lullhost-ups-resume.service
  [ -f "$unit" ] || fail "no $unit"
  if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit"
  fi
  dpkg --purge server-maintenance >/dev/null || fail "dpkg --purge failed"
  installed=0
  [ ! -e /usr/sbin/lullhost-ups ] || fail "the package left /usr/sbin/lullhost-ups behind"
fi
echo "test-deb.sh: $deb passed"
