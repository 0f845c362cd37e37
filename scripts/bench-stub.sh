#!/usr/bin/env bash
# Stub's throughput figures (printed, not judged by a test).
#   Extraction: a 1 GiB package (768 MiB of compressible text in one block,
#   256 MiB of random data in four files) run as the real `stub` program
#   (quiet package run: it unpacks, starts the main program and removes the
#   folder), its "UnCompressTime" against `gzip -dc` of the same bytes on the
#   same disk; target at most 1.2x. Peak resident memory of the whole run
#   (program and main program), target at most 32 MiB.
#   Build ("build"): the same files with the default block size, and a 256 MiB mix of
#   log-like text and random data in 8 MiB blocks: stubpack (one thread per core) against
#   `gzip -6` and `pigz -6` of the same bytes into the same folder, best of two runs; targets
#   at most 0.6x gzip -6 and 1.1x pigz -6, the compressed bytes within 1 % of gzip -6's.
#   Then the unpacking of that package (stub-extract) against `gzip -dc` and `pigz -dc`.
#   Download: a 256 MiB package from a loopback HTTP server with the
#   installer's download routine against `curl -o` of the same URL into the
#   same folder; best of three runs each; target at most 1.2x.
#   Verify ("verify"): the publisher's signature of a 256 MiB update checked by `stubpack verify`
#   (BLAKE2b-512 of the file read in chunks, then Ed25519) against `sha256sum` of the same file;
#   best of three runs each; target at most 1.5x.
#   Resume ("resume"): a 256 MiB package whose first transfer the test HTTP server cuts at half;
#   the second transfer continues it. Its time and the bytes the server sent for both transfers
#   against one whole `curl -o`.
# The machine's load average is printed with each part: the figures are only as good as the
# cores that were free.
# Usage: scripts/bench-stub.sh [extract|build|download|verify|resume]...   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(extract build download verify resume)
mib=256

cmake --preset default >/dev/null
cmake --build --preset default -j2 --target stub-download stub stubpack stub-extract >/dev/null
download=$PWD/build/default/stub/update/stub-download
stub=$PWD/build/default/stub/program/stub
stubpack=$PWD/build/default/tools/stubpack/stubpack
extract=$PWD/build/default/stub/container/stub-extract

work=$(mktemp -d /tmp/stub-bench-XXXXXX)
server=
resume_server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$resume_server" ] && python3 stub/update/test/http_server.py --stop "$resume_server"
  rm -rf "$work"
}
trap cleanup EXIT

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { print e - s }'; }

# 768 MiB of numbered lines (seq ends by SIGPIPE once head has enough).
text_bytes() { (seq 1 200000000 || true) | head -c $((768 * 1048576)); }

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }

best_of() { sort -n | head -1; }

# Log lines as a service writes them: time, level, component, a message with numbers.
log_bytes() {
  awk 'BEGIN { srand(7); split("INFO WARN DEBUG ERROR", lv, " ");
    split("http-worker scheduler db-pool cache auth", cp, " ");
    for (i = 0; ; i++) printf "2026-12-13T%02d:%02d:%02d.%03dZ %s [%s] request %d took %d ms status %d bytes %d\n",
      (i / 3600000) % 24, (i / 60000) % 60, (i / 1000) % 60, i % 1000, lv[1 + int(rand() * 4)],
      cp[1 + int(rand() * 5)], i, int(rand() * 900), 200 + 100 * int(rand() * 4), int(rand() * 65536) }' |
    head -c "$1" || true
}

# One build comparison: FILES are packed with stubpack's extra options OPTS and compressed
# by gzip -6 and pigz -6 as one stream.
compare_build() {
  local label=$1 opts=$2 src=$3
  local files=() list=()
  for f in "$src"/*; do files+=(--file "$f"); list+=("$f"); done
  local t_stub=() t_gz=() t_pigz=()
  for _ in 1 2; do
    rm -f "$work/Package" "$work/same.gz" "$work/same.pigz.gz"
    sync
    # shellcheck disable=SC2086
    t_stub+=("$(seconds "$stubpack" build --stub "$stub" -o "$work/Package" --quiet "${files[@]}" $opts)")
    sync
    t_gz+=("$(seconds sh -c 'cat "$@" | gzip -6 >"'"$work"'/same.gz"' sh "${list[@]}")")
    sync
    t_pigz+=("$(seconds sh -c 'cat "$@" | pigz -6 >"'"$work"'/same.pigz.gz"' sh "${list[@]}")")
  done
  local s g p image package gzsize
  s=$(printf '%s\n' "${t_stub[@]}" | best_of)
  g=$(printf '%s\n' "${t_gz[@]}" | best_of)
  p=$(printf '%s\n' "${t_pigz[@]}" | best_of)
  image=$(stat -c %s "$stub")
  package=$(stat -c %s "$work/Package")
  gzsize=$(stat -c %s "$work/same.gz")
  awk -v l="$label" -v s="$s" -v g="$g" -v p="$p" -v pk=$((package - image)) -v gz="$gzsize" 'BEGIN {
    printf "build   %-34s gzip -6 %.2f s   pigz -6 %.2f s   stubpack %.2f s   %.2fx gzip (<= 0.6x)   %.2fx pigz (<= 1.1x)   size %.4fx gzip -6 (<= 1.01x)\n",
      l, g, p, s, s / g, s / p, pk / gz
  }'
}

bench_build() {
  load
  local src=$work/src
  mkdir -p "$src"
  # The extraction benchmark's files, in blocks of the default size.
  text_bytes >"$src/text.log"
  for i in 1 2 3 4; do head -c $((64 * 1048576)) /dev/urandom >"$src/random$i.bin"; done
  compare_build "1024 MiB (768 text, 256 random)" "" "$src"

  # Unpacking that package.
  local t_x=() t_gz=() t_pigz=()
  for _ in 1 2; do
    rm -rf "$work/out" "$work/gunzipped"
    sync
    t_x+=("$(seconds "$extract" "$work/Package" "$work/out")")
    rm -rf "$work/out"
    sync
    t_gz+=("$(seconds sh -c "gzip -dc '$work/same.gz' >'$work/gunzipped'")")
    rm -f "$work/gunzipped"
    sync
    t_pigz+=("$(seconds sh -c "pigz -dc '$work/same.gz' >'$work/gunzipped'")")
    rm -f "$work/gunzipped"
  done
  awk -v x="$(printf '%s\n' "${t_x[@]}" | best_of)" -v g="$(printf '%s\n' "${t_gz[@]}" | best_of)" \
    -v p="$(printf '%s\n' "${t_pigz[@]}" | best_of)" 'BEGIN {
    printf "extract 1024 MiB (default blocks)          gzip -dc %.2f s   pigz -dc %.2f s   stub-extract %.2f s   %.2fx gzip   %.2fx pigz\n",
      g, p, x, x / g, x / p
  }'
  rm -rf "$src" "$work/Package" "$work"/same*.gz
  mkdir -p "$src"

  # The mix: log text and random data in 8 MiB blocks.
  log_bytes $((192 * 1048576)) >"$src/service.log"
  head -c $((64 * 1048576)) /dev/urandom >"$src/media.bin"
  compare_build "256 MiB mix (8 MiB blocks)" "--block-size 8m" "$src"
  rm -rf "$src" "$work/Package" "$work"/same*.gz
  load
}

bench_extract() {
  local src=$work/src
  mkdir "$src"
  text_bytes >"$src/text.log"
  for i in 1 2 3 4; do head -c $((64 * 1048576)) /dev/urandom >"$src/random$i.bin"; done
  # The main program checks the text once, when asked to.
  printf '#!/bin/sh\n[ -z "$STUB_BENCH_SUM" ] || sha256sum <"$(dirname "$0")/text.log" >"$STUB_BENCH_SUM"\nexit 0\n' >"$src/setup.sh"
  local files=()
  for f in text.log random1.bin random2.bin random3.bin random4.bin; do files+=(--file "$src/$f"); done

  # One block holds the whole text file; the random files take a block each.
  "$stubpack" build --stub "$stub" -o "$work/Package" --quiet \
    --main "$src/setup.sh" "${files[@]}" --block-size 1024m >/dev/null
  chmod +x "$work/Package"
  cat "$src/setup.sh" "$src"/text.log "$src"/random*.bin | gzip -6 >"$work/same.gz"
  local pkg_mib
  pkg_mib=$(( $(stat -c %s "$work/Package") / 1048576 ))
  rm -rf "$src"
  sync

  local best_gz= best_pigz= best_stub= rss=0 sum=
  mkdir "$work/tmp"
  for run in 1 2 3; do
    rm -rf "$work/gunzipped"
    sync
    local t
    t=$(seconds sh -c "gzip -dc '$work/same.gz' >'$work/gunzipped'")
    best_gz=$(printf '%s\n' $best_gz $t | sort -n | head -1)
    rm -f "$work/gunzipped"
    sync
    t=$(seconds sh -c "pigz -dc '$work/same.gz' >'$work/gunzipped'")
    best_pigz=$(printf '%s\n' $best_pigz $t | sort -n | head -1)
    rm -f "$work/gunzipped"
    sync
    [ "$run" = 1 ] && sum=$work/sum.txt || sum=
    local out
    # Diagnostic lines (STUB_DEBUG) and time's figure both go to standard error.
    out=$(STUB_DEBUG=1 STUB_BENCH_SUM=$sum TMPDIR=$work/tmp \
      /usr/bin/time -f 'maxrss %M' "$work/Package" /hide 2>&1 >/dev/null)
    t=$(echo "$out" | sed -n 's/.*UnCompressTime: \([0-9]*\) MS.*/\1/p' | head -1)
    [ -n "$t" ] || { echo "bench-stub.sh: the package run unpacked nothing" >&2; exit 1; }
    t=$(awk -v ms="$t" 'BEGIN { print ms / 1000 }')
    best_stub=$(printf '%s\n' $best_stub $t | sort -n | head -1)
    local r
    r=$(echo "$out" | sed -n 's/^maxrss \([0-9]*\)$/\1/p')
    [ "$r" -gt "$rss" ] && rss=$r
  done
  [ "$(cat "$work/sum.txt")" = "$(text_bytes | sha256sum)" ] ||
    { echo "bench-stub.sh: extracted text differs" >&2; exit 1; }
  [ -z "$(ls -A "$work/tmp")" ] || { echo "bench-stub.sh: the run left files behind" >&2; exit 1; }
  rm -f "$work/same.gz"
  awk -v g="$best_gz" -v pz="$best_pigz" -v s="$best_stub" -v rss="$rss" -v p="$pkg_mib" 'BEGIN {
    printf "extract 1024 MiB (package %d MiB)   gzip -dc %.3f s   pigz -dc %.3f s   stub program %.3f s   ratio %.2fx gzip (target <= 1.2x)   peak RSS %.1f MiB (target <= 32)\n",
      p, g, pz, s, s / g, rss / 1024
  }'
  rm -f "$work/Package"
}

bench_download() {
  mkdir "$work/www"
  head -c $((mib * 1048576)) /dev/urandom >"$work/www/package.exe"

  # A static file server on an ephemeral loopback port; its first line is the port.
  exec 3< <(python3 - "$work/www" <<'PY'
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
server.handle_error = lambda *args: None  # the probe request hangs up early
print(server.server_address[1], flush=True)
server.serve_forever()
PY
  )
  server=$!
  read -r port <&3
  url=http://127.0.0.1:$port/package.exe

  best() { sort -n | head -1; }
  curl_times=()
  stub_times=()
  for _ in 1 2 3; do
    rm -f "$work/curl.exe" "$work/stub.exe"
    curl_times+=("$(curl -s -o "$work/curl.exe" -w '%{time_total}' "$url")")
    stub_times+=("$("$download" "$url" "$work/stub.exe")")
    cmp -s "$work/www/package.exe" "$work/stub.exe" || { echo "bench-stub.sh: download differs" >&2; exit 1; }
  done
  curl_best=$(printf '%s\n' "${curl_times[@]}" | best)
  stub_best=$(printf '%s\n' "${stub_times[@]}" | best)
  awk -v mib="$mib" -v c="$curl_best" -v s="$stub_best" 'BEGIN {
    printf "download %d MiB   curl -o %.3f s (%.0f MiB/s)   stub %.3f s (%.0f MiB/s)   ratio %.2fx (target <= 1.2x)\n",
      mib, c, mib / c, s, mib / s, s / c
  }'
}

bench_verify() {
  head -c $((mib * 1048576)) /dev/urandom >"$work/update.pkg"
  "$stubpack" keygen --public "$work/bench.pub" --secret "$work/bench.key" >/dev/null
  "$stubpack" sign --key "$work/bench.key" "$work/update.pkg" >/dev/null
  cat "$work/update.pkg" >/dev/null # both start from the page cache
  sha_times=()
  verify_times=()
  for _ in 1 2 3; do
    sha_times+=("$(seconds sha256sum "$work/update.pkg")")
    verify_times+=("$(seconds "$stubpack" verify --key "$work/bench.pub" "$work/update.pkg")")
  done
  sha_best=$(printf '%s\n' "${sha_times[@]}" | best_of)
  verify_best=$(printf '%s\n' "${verify_times[@]}" | best_of)
  awk -v mib="$mib" -v h="$sha_best" -v v="$verify_best" 'BEGIN {
    printf "verify %d MiB   sha256sum %.3f s (%.0f MiB/s)   stubpack verify %.3f s (%.0f MiB/s)   ratio %.2fx (target <= 1.5x)\n",
      mib, h, mib / h, v, mib / v, v / h
  }'
  rm -f "$work/update.pkg" "$work/update.pkg.minisig"
}

bench_resume() {
  mkdir -p "$work/www"
  head -c $((mib * 1048576)) /dev/urandom >"$work/www/resume.exe"
  python3 stub/update/test/http_server.py --daemon "$work/server"
  resume_server=$work/server
  rport=$(cat "$work/server/port")
  local base=http://127.0.0.1:$rport
  local url=$base/file$work/www/resume.exe?cut=1
  rm -f "$work/resume.exe"
  # The first transfer is cut at half and leaves its partial file.
  "$download" "$url" "$work/resume.exe" >/dev/null 2>&1 && { echo "bench-stub.sh: the cut did not happen" >&2; exit 1; }
  resumed=$("$download" "$url" "$work/resume.exe")
  cmp -s "$work/www/resume.exe" "$work/resume.exe" || { echo "bench-stub.sh: resumed download differs" >&2; exit 1; }
  sent=$(curl -s "$base/sent" | awk '$1 == "HTTP_Connect_3" { print $2 }')
  whole=$(curl -s -o "$work/curl.exe" -w '%{time_total}' "$base/file$work/www/resume.exe")
  awk -v mib="$mib" -v r="$resumed" -v w="$whole" -v sent="$sent" 'BEGIN {
    printf "resume %d MiB cut at half   second transfer %.3f s   curl -o of the whole file %.3f s   ratio %.2fx   bytes sent for both transfers %.3fx the file (target <= 1.1x)\n",
      mib, r, w, r / w, sent / (mib * 1048576)
  }'
  rm -f "$work/resume.exe" "$work/curl.exe" "$work/www/resume.exe"
}

for part in "${parts[@]}"; do
  case $part in
    extract) load; bench_extract ;;
    build) bench_build ;;
    download) bench_download ;;
    verify) load; bench_verify ;;
    resume) load; bench_resume ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done
