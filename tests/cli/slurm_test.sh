#!/usr/bin/env bash
# tavrel-batch against a real one-node Slurm cluster (slurm_cluster.sh),
# started here and stopped on every way out:
#   - a four-task array merges byte for byte into the one-machine run, its
#     batch folder's name full of shell syntax that must stay a name;
#   - a task cancelled mid-run and submitted again resumes its part, and the
#     merge is still the one-machine run;
#   - so does a task that Slurm requeues mid-run (what a node failure or a
#     preemption does);
#   - the list carries a missing path, a name with a newline and one that is
#     not UTF-8.
# Exits 77 (a skip for ctest) with the reason when Slurm cannot be installed.
#   slurm_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
# The test build's programs, whose workers obey the test hooks (a slow file).
test_bin=$(cd "${3:-$1}" && pwd)
source_dir=$(cd "$2" && pwd)

need=(slurmctld slurmd sbatch munged mungekey setpriv python3)
missing() { for c in "${need[@]}"; do command -v "$c" >/dev/null || return 0; done; return 1; }
if missing; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends slurm-wlm munge util-linux python3 \
      >/dev/null 2>&1 || true
  fi
  if missing; then
    echo "SKIPPED: the Slurm test needs slurm-wlm and munge (slurmctld, slurmd, sbatch, munged), which"
    echo "are not installed and could not be installed here (as root: apt-get install slurm-wlm munge)."
    exit 77
  fi
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the Slurm test starts munged and the Slurm daemons, which needs root."
  exit 77
fi

source "$source_dir/tests/cli/slurm_cluster.sh"
work=$(mktemp -d /tmp/tavrel-batch-test.XXXXXX)
chmod 755 "$work"
cleanup() {
  slurm_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() { echo "FAILED: $*"; exit 1; }

slurm_start 4 || fail "no cluster"
echo "cluster up: $SLURM_CONF"

# The list: the committed fixtures and a few names a list must carry as they are.
files="$work/files"
mkdir -p "$files"
printf 'line one\nline two\n' > "$files/new
line.txt"
printf '{"a": 1}' > "$files/"$'caf\xe9'".json"
printf 'a,b\n1,2\n' > "$files/it's \$(touch pwned).csv"
manifest="$work/manifest"
{
  find "$source_dir/tests/data" -type f -not -path '*/layering/*' -print0 | LC_ALL=C sort -z
  find "$files" -type f -print0 | LC_ALL=C sort -z
  printf '%s\0' "$files/not there.pdf"
} > "$manifest"
entries=$(tr -cd '\0' < "$manifest" | wc -c)
echo "manifest: $entries entries"
"$bin/tavrel-inspect" --quiet --files-from "$manifest" -0 > "$work/local.jsonl"
[ "$(wc -l < "$work/local.jsonl")" -eq "$entries" ] || fail "the local run has not one line per entry"

# 1. Four tasks, waited for, merged.
out="$work/batch 'one' \$(touch $work/pwned) \`x\` %A"
job=$("$bin/tavrel-batch" submit --manifest "$manifest" -0 --tasks 4 --cpus-per-task 1 --out "$out" -- --wait) ||
  fail "the array did not finish: $(cat "$out"/task-*.log 2>/dev/null)"
echo "job $job finished"
[ ! -e "$work/pwned" ] && [ ! -e "$files/pwned" ] && [ ! -e pwned ] || fail "a name ran as a command"
"$bin/tavrel-batch" merge "$out" > "$work/merged.jsonl" || fail "merge found paths without a line"
cmp "$work/local.jsonl" "$work/merged.jsonl" || fail "the merge differs from the local run"
status=$("$bin/tavrel-batch" status "$out")
echo "$status"
grep -qx "all: $entries of $entries files done (job $job, states from squeue)" <<<"$status" ||
  grep -qx "all: $entries of $entries files done (job $job, states from sacct)" <<<"$status" ||
  fail "status does not count every file done"
echo "four-task array: merge identical to the local run"

# 2. A task cancelled while it reads a slow file (the workers' test hook,
# passed on to the tasks by sbatch), then the batch submitted again. Task 1
# takes entries 1, 5, 9, ...: the slow file is its third.
slow_list="$work/slow-manifest"
{
  for i in $(seq 0 15); do
    if [ "$i" -eq 9 ]; then name="$files/tavrel-test-hook-slow-60000.txt"; else name="$files/s$i.txt"; fi
    echo "$i" > "$name"
    printf '%s\0' "$name"
  done
} > "$slow_list"
"$bin/tavrel-inspect" --quiet --files-from "$slow_list" -0 > "$work/slow-local.jsonl"
second="$work/second"
job=$("$test_bin/tavrel-batch" submit --manifest "$slow_list" -0 --tasks 4 \
        --cpus-per-task 1 --out "$second")
scontrol show job "$job" | grep -q 'Requeue=1' || fail "the job is not requeueable"
part="$second/part-1.jsonl"
for _ in $(seq 600); do
  [ -f "$part" ] && [ "$(wc -l < "$part")" -ge 2 ] && break
  sleep 0.1
done
[ "$(wc -l < "$part")" -eq 2 ] || fail "task 1 did not reach its slow file"
scancel "${job}_1"
for _ in $(seq 600); do
  squeue -h -j "$job" -r -o '%K' | grep -qx 1 || break
  sleep 0.1
done
squeue -h -j "$job" -r -o '%K' | grep -qx 1 && fail "task 1 was not cancelled"
for _ in $(seq 600); do [ -z "$(squeue -h -j "$job" -o %i)" ] && break; sleep 0.1; done
status=$("$bin/tavrel-batch" status "$second")
echo "$status"
grep -qx 'task 1: 2 of 4 files done' <<<"$status" || fail "status does not show the cancelled task's share"
set +e
"$bin/tavrel-batch" merge "$second" > /dev/null 2> "$work/merge-errors"
merged_status=$?
set -e
[ "$merged_status" -eq 1 ] || fail "a merge with paths missing exited with $merged_status"
grep -q "no line for \"$files/tavrel-test-hook-slow-60000.txt\"" "$work/merge-errors" ||
  fail "the merge does not name the missing path: $(cat "$work/merge-errors")"
grep -q '2 of 16 paths have no line' "$work/merge-errors" || fail "$(cat "$work/merge-errors")"

"$bin/tavrel-batch" submit --manifest "$slow_list" -0 --tasks 4 --cpus-per-task 1 --out "$second" -- --wait \
  > /dev/null || fail "the second submission did not finish"
"$bin/tavrel-batch" merge "$second" > "$work/slow-merged.jsonl" || fail "paths still missing after the resubmission"
cmp "$work/slow-local.jsonl" "$work/slow-merged.jsonl" || fail "the resumed merge differs from the local run"
echo "cancelled and resubmitted task: merge identical to the local run"

# 3. A task requeued while it reads: Slurm stops it and runs it again, the
# test hook still in its environment (the slow file then takes its 4 s again,
# and reads as usual).
requeue_list="$work/requeue-manifest"
{
  for i in $(seq 0 7); do
    if [ "$i" -eq 5 ]; then name="$files/tavrel-test-hook-slow-4000.txt"; else name="$files/r$i.txt"; fi
    echo "$i" > "$name"
    printf '%s\0' "$name"
  done
} > "$requeue_list"
"$bin/tavrel-inspect" --quiet --files-from "$requeue_list" -0 > "$work/requeue-local.jsonl"
third="$work/third"
job=$("$test_bin/tavrel-batch" submit --manifest "$requeue_list" -0 --tasks 2 \
        --cpus-per-task 1 --out "$third")
part="$third/part-1.jsonl"
for _ in $(seq 600); do
  [ -f "$part" ] && [ "$(wc -l < "$part")" -ge 2 ] && break
  sleep 0.1
done
[ "$(wc -l < "$part")" -eq 2 ] || fail "task 1 did not reach its slow file"
scontrol requeue "${job}_1" || fail "task 1 could not be requeued"
for _ in $(seq 600); do
  squeue -h -r -j "$job" -o '%K %T' | grep -qx '1 PENDING' && break
  sleep 0.1
done
# A requeued job waits two minutes before it may start again: not here.
scontrol update JobId="${job}_1" StartTime=now
for _ in $(seq 1200); do [ -z "$(squeue -h -j "$job" -o %i)" ] && break; sleep 0.1; done
[ -z "$(squeue -h -j "$job" -o %i)" ] || fail "the requeued task did not finish"
scontrol show job "${job}_1" | grep -q 'Restarts=1' || fail "task 1 was not run again"
"$bin/tavrel-batch" merge "$third" > "$work/requeue-merged.jsonl" || fail "paths missing after the requeue"
cmp "$work/requeue-local.jsonl" "$work/requeue-merged.jsonl" || fail "the requeued merge differs from the local run"
echo "requeued task: merge identical to the local run"

# A batch folder is for one list and one split.
if "$bin/tavrel-batch" submit --manifest "$manifest" -0 --tasks 3 --cpus-per-task 1 --out "$second" 2>/dev/null; then
  fail "a batch folder took another split"
fi
echo "PASSED"
