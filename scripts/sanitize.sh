#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (or $TAVREL_SANITIZE_BUILD_DIR) and runs the whole test
# suite there. Fails when a test fails or when a scan worker left a sanitizer
# report in build-sanitize/sanitizer-logs/ (a worker's own console goes
# nowhere, so its reports are kept there, one file per worker).
#
#   bash scripts/sanitize.sh [CTEST ARGUMENTS...]   e.g. -R ScanClient
#   SANITIZE_JOBS=N  compile and test jobs (default 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVREL_SANITIZE_BUILD_DIR:-$root/build-sanitize}
jobs=${SANITIZE_JOBS:-6}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_SANITIZE=address,undefined -DTAVREL_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"

logs=$build/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"

supp=$root/scripts/sanitizer
export QT_QPA_PLATFORM=offscreen
# Reports end the program with a failing status. Leaks are looked for in
# every test program; the suppressions name only other projects' libraries
# and match against full stacks at every allocation. Options already in the
# environment come last, so they win.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}

status=0
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 1500 "$@" || status=1

# A worker that was killed (deadline, memory bound) leaves an empty file.
find "$logs" -type f -empty -delete
# Every sanitizer's error starts "==PID==ERROR: " (a report, or a runtime
# that could not start); UBSan's reports say "runtime error:".
reports=$(grep -l -E '^==[0-9]+==ERROR: |runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$logs"/* 2>/dev/null || true)
if [ -n "$reports" ]; then
  echo "Sanitizer reports from scan workers:"
  for file in $reports; do
    echo "== $file"
    cat "$file"
  done
  status=1
fi
exit $status
