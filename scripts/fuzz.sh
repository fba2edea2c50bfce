#!/usr/bin/env bash
# Builds the libFuzzer targets with ASan and UBSan into build-fuzz/ and runs
# each for SECONDS (default 60), a few at a time. The growing corpora stay in
# build-fuzz/corpus/<target>, findings land in build-fuzz/findings/<target>/
# and the logs in build-fuzz/logs/. Exits 1 when any target found something.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#   FUZZ_JOBS=N  targets run at once (default 4)
#   FUZZ_BUILD_JOBS=N  compile jobs (default 6)
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-4}

# target:max_len, the length sized to what each parser needs to be driven
# through all its states (the PDF check reads one kilobyte of tail).
all_targets=(
  utf8:16384 text_counts:65536 json_parser:16384 csv_reader:16384
  toml_document:8192 xml_part:16384 zip_archive:65536 image_checks:16384
  image_header:32768 pdf_tail:4096 pdf_structure:16384 media_decoder:65536
  camera_raw:16384
)
selected=("$@")

bash "$root/scripts/install_missing.sh" clang-14 libclang-rt-14-dev

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_FUZZ=ON -DBUILD_TESTING=OFF -DTAVREL_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target tavrel_fuzzers -j"${FUZZ_BUILD_JOBS:-6}"

mkdir -p "$build/logs"

run_target() {
  local name=$1 max_len=$2
  local corpus=$build/corpus/$name findings=$build/findings/$name
  mkdir -p "$corpus" "$findings"
  local seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  # Every past finding, which the normal test run replays too.
  [ -d "$root/fuzz/regress/$name" ] && seeds+=("$root/fuzz/regress/$name")
  # The committed fixtures of the formats a target reads seed it as well.
  case $name in
    pdf_tail|pdf_structure) seeds+=("$root/tests/data/pdf") ;;
    media_decoder) seeds+=("$root/tests/data/media" "$root/tests/data/preview") ;;
    image_header|image_checks) [ -d "$root/tests/data/images" ] && seeds+=("$root/tests/data/images") ;;
  esac
  # The image readers send standard error to /dev/null while Qt reads, so
  # sanitizer reports also go to a file of their own.
  ASAN_OPTIONS=log_path=$build/logs/$name.sanitizer UBSAN_OPTIONS=log_path=$build/logs/$name.sanitizer \
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=25 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "${seeds[@]}" >"$build/logs/$name.log" 2>&1 || true
}

running=0
for entry in "${all_targets[@]}"; do
  name=${entry%%:*}
  if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " =~ " $name " ]]; then continue; fi
  run_target "$name" "${entry#*:}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
printf '%-14s %12s %8s %8s  %s\n' target executions cov ft findings
for entry in "${all_targets[@]}"; do
  name=${entry%%:*}
  log=$build/logs/$name.log
  [ -f "$log" ] || continue
  if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " =~ " $name " ]]; then continue; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$build/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  printf '%-14s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$build/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
      -o -name 'oom-*' \) -printf '    %p\n'
  fi
done
exit $status
