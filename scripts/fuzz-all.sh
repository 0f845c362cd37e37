#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for the given time, one after the
# other. Each target starts from the seed corpus kept beside its source (seeds/<format>/, read
# only) and its own working corpus in the build folder, which grows across runs, with the
# dictionary of its format (<format>.dict beside the source). Prints executions and coverage per
# target; fails when a target finds a crash, a leak, a timeout or runs out of memory (the input
# is kept as build/fuzz/artifacts/<name>-*).
# Usage: scripts/fuzz-all.sh MINUTES|SECONDSs [TARGET...]   e.g. "10" (minutes), "10s"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# name | build target | binary in the build folder | folder of its source, seeds and dictionary
# | format: name of its seed folder and dictionary (targets may share one)
targets=(
  "container|stub-container-fuzz|stub/container/stub-container-fuzz|stub/container/test|container"
  "extract|stub-extract-fuzz|stub/container/stub-extract-fuzz|stub/container/test|container"
  "settings|stub-settings-fuzz|stub/update/stub-settings-fuzz|stub/update/test|settings"
  "minisig|stub-sign-fuzz|stub/sign/stub-sign-fuzz|stub/sign/test|minisig"
  "image|stub-image-fuzz|tools/stubpack/stub-image-fuzz|tools/stubpack/test|image"
  "answer|lullhost-answer-fuzz|Lullhost/lullhost-answer-fuzz|Lullhost/fuzz|answer"
  "listfile|lullhost-listfile-fuzz|Lullhost/lullhost-listfile-fuzz|Lullhost/fuzz|listfile"
)

time_arg=${1:-}
case $time_arg in
  *s) seconds=${time_arg%s} ;;
  *) seconds=$((${time_arg:-0} * 60)) ;;
esac
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -le 0 ]; then
  echo "usage: $0 MINUTES|SECONDSs [TARGET...]" >&2
  exit 2
fi
shift || true
wanted=("$@")
selected=()
for entry in "${targets[@]}"; do
  name=${entry%%|*}
  if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $name "* ]]; then
    selected+=("$entry")
  fi
done
for w in "${wanted[@]}"; do
  [[ " ${targets[*]} " == *" $w|"* ]] || { echo "unknown fuzz target: $w" >&2; exit 2; }
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzzing skipped"
  exit 0
fi

dir=${FUZZ_BUILD_DIR:-build/fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DSTUB_FUZZ=ON -DLULLHOST_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
build_targets=()
for entry in "${selected[@]}"; do
  IFS='|' read -r _ target _ _ _ <<<"$entry"
  build_targets+=("$target")
done
cmake --build "$dir" -j2 --target "${build_targets[@]}"

# The targets write their scratch files under the temporary folder: one in the build folder,
# removed at the end.
mkdir -p "$dir/logs" "$dir/artifacts"
scratch=$(mktemp -d "$root/$dir/scratch-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

status=0
summary=()
for entry in "${selected[@]}"; do
  IFS='|' read -r name _ binary source format <<<"$entry"
  corpus=$dir/corpus/$name
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
    -close_fd_mask=1 -artifact_prefix="$dir/artifacts/$name-")
  [ -f "$source/$format.dict" ] && args+=(-dict="$source/$format.dict")
  dirs=("$corpus")
  [ -d "$source/seeds/$format" ] && dirs+=("$source/seeds/$format")
  log=$dir/logs/$name.log
  echo "==== fuzz $name: ${seconds}s, seeds ${dirs[*]:1}"
  result=ok
  if ! TMPDIR=$scratch "$dir/$binary" "${args[@]}" "${dirs[@]}" >"$log" 2>&1; then
    result=FAILED
    status=1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|ALARM|artifact_prefix|Test unit written|.*runtime error)' "$log" |
      head -20 || true
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  summary+=("$(printf '%-9s %-7s execs %-10s %-22s corpus %s' "$name" "$result" "${execs:-?}" \
    "${cov:-cov: ?}" "$units")")
done
echo "==== fuzz summary (${seconds}s per target; logs in $dir/logs)"
printf '%s\n' "${summary[@]}"
exit $status
