#!/usr/bin/env bash
# Past one machine, in one run; writes bench/results/batch.md.
#   1. --only metadata with one worker against mediainfo --Output=JSON over
#      the mixed corpus of bench/make_corpus.cpp: wall and CPU time (the
#      workers' CPU counts: tavrel-inspect reaps them).
#   2. A four-task Slurm job array of 3 CPUs each against --jobs 12 on this
#      machine, over the same list: the corpus listed REPEAT times. The
#      array runs on a one-node cluster of its own (tests/cli/slurm_cluster.sh)
#      and is timed from submit until its last line is written and until
#      Slurm has let the job go; the merge must equal the local run. Three
#      rounds, the two taking turns, so that a machine shared with other
#      work weighs on both alike; the fastest round of each counts.
#   3. tavrel-batch merge over 1 000 000 lines in 16 parts: lines a second
#      and peak memory.
#   4. --shard over a list of 10 000 000 names: time and peak memory.
#
#   bash bench/batch.sh [COPIES] [REPEAT]        (default 24 and 12)
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-24}
repeat=${2:-12}
bash scripts/setup.sh
bash scripts/install_missing.sh mediainfo hyperfine time python3 jq bc
build=${TAVREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel 6 --target tavrel-inspect tavrel-batch tavrel-scan-worker tavrel-make-corpus >/dev/null
bin=$(cd "$build/bin" && pwd)
source tests/cli/slurm_cluster.sh

work=$(mktemp -d /tmp/tavrel-batch-bench.XXXXXX)
chmod 755 "$work"
trap 'slurm_stop; rm -rf "$work"' EXIT
out=bench/results/batch.md
mkdir -p bench/results
now() { date +%s.%N; }
# Runs a command under GNU time; its peak resident memory, in kB, is then in
# $work/peak (the largest of the process and the children it waited for).
with_peak() { /usr/bin/time -f %M -o "$work/peak" "$@"; }

QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$work/corpus" "$copies" >/dev/null
find "$work/corpus" -maxdepth 1 -type f -print0 | LC_ALL=C sort -z > "$work/corpus.list"
count=$(tr -cd '\0' < "$work/corpus.list" | wc -c)
{
  echo "# bench/batch.sh, $(date -u +%Y-%m-%d), $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
} > "$out"

# 1. One engine, one worker, against mediainfo.
hyperfine -N --warmup 1 --runs 5 --export-json "$work/only.json" \
  -n "tavrel-inspect --only metadata --jobs 1" \
  "$bin/tavrel-inspect --quiet --only metadata --jobs 1 --files-from $work/corpus.list -0" \
  -n "mediainfo --Output=JSON" \
  "sh -c 'xargs -0 mediainfo --Output=JSON < $work/corpus.list'" \
  -n "tavrel-inspect --jobs 1 (both engines)" \
  "$bin/tavrel-inspect --quiet --jobs 1 --files-from $work/corpus.list -0" >/dev/null
{
  echo "## One engine: $count files, one worker"
  echo
  echo "| Command | Wall [s] | CPU, user + system [s] | Wall / mediainfo | CPU / mediainfo |"
  echo "|:---|---:|---:|---:|---:|"
  jq -r '.results as $r | ($r[] | select(.command == "mediainfo --Output=JSON")) as $m |
    $r[] | "| `\(.command)` | \(.mean * 1000 | round / 1000) | \((.user + .system) * 1000 | round / 1000) | \(.mean / $m.mean * 100 | round / 100) | \((.user + .system) / ($m.user + $m.system) * 100 | round / 100) |"' \
    "$work/only.json"
  echo
} >> "$out"

# 2. The job array against one machine.
for _ in $(seq "$repeat"); do cat "$work/corpus.list"; done > "$work/manifest"
entries=$(tr -cd '\0' < "$work/manifest" | wc -c)
slurm_start 12 >/dev/null
local_walls=() lines_walls=() job_walls=()
identical=yes
for round in 1 2 3; do
  start=$(now)
  "$bin/tavrel-inspect" --quiet --jobs 12 --files-from "$work/manifest" -0 > "$work/local.jsonl"
  local_walls+=("$(echo "$(now) - $start" | bc)")
  start=$(now)
  job=$("$bin/tavrel-batch" submit --manifest "$work/manifest" -0 --tasks 4 --cpus-per-task 3 --out "$work/batch-$round")
  while [ "$(cat "$work/batch-$round"/part-*.jsonl 2>/dev/null | wc -l)" -lt "$entries" ]; do sleep 0.02; done
  lines_walls+=("$(echo "$(now) - $start" | bc)")
  while [ -n "$(squeue -h -j "$job" -o %i 2>/dev/null)" ]; do sleep 0.02; done
  job_walls+=("$(echo "$(now) - $start" | bc)")
  start=$(now)
  "$bin/tavrel-batch" merge "$work/batch-$round" > "$work/merged.jsonl"
  merge_wall=$(echo "$(now) - $start" | bc)
  cmp -s "$work/local.jsonl" "$work/merged.jsonl" || identical=NO
  rm -rf "$work/batch-$round"
done
slurm_stop
fastest() { printf '%s\n' "$@" | sort -g | head -n 1; }
local_wall=$(fastest "${local_walls[@]}")
lines_wall=$(fastest "${lines_walls[@]}")
job_wall=$(fastest "${job_walls[@]}")
{
  echo "## Job array: $entries files (the corpus listed $repeat times)"
  echo
  echo "| Run | Fastest of 3 [s] | All rounds [s] | Relative |"
  echo "|:---|---:|---:|---:|"
  printf '| `tavrel-inspect --jobs 12` on this machine | %.2f | %s | 1.00 |\n' "$local_wall" "${local_walls[*]}"
  printf '| 4 tasks x 3 CPUs, submit to last line written | %.2f | %s | %.2f |\n' "$lines_wall" "${lines_walls[*]}" \
    "$(echo "$lines_wall / $local_wall" | bc -l)"
  printf '| 4 tasks x 3 CPUs, submit to job gone from the queue | %.2f | %s | %.2f |\n' "$job_wall" "${job_walls[*]}" \
    "$(echo "$job_wall / $local_wall" | bc -l)"
  printf '| `tavrel-batch merge` of the four parts | %.2f | | |\n' "$merge_wall"
  echo
  echo "Merge identical to the local run, every round: $identical."
  echo
} >> "$out"

# 3. Merge throughput: a million lines in 16 parts, each the shape of a real
# line of the corpus.
python3 - "$work/big" "$(sed -n 5p "$work/local.jsonl")" <<'PY'
import json, os, sys
folder, sample = sys.argv[1], sys.argv[2]
body = sample[sample.index(',"metadata"'):] + "\n"
tasks, lines = 16, 1_000_000
os.makedirs(folder)
with open(folder + "/list", "wb") as names:
    parts = [open(f"{folder}/part-{k}.jsonl", "w") for k in range(tasks)]
    for i in range(lines):
        path = f"/archive/{i // 1000:05d}/file-{i:08d}.mp4"
        names.write(path.encode() + b"\0")
        parts[i % tasks].write('{"file":' + json.dumps(path) + body)
    for part in parts:
        part.close()
os.symlink(folder + "/list", folder + "/manifest")
with open(folder + "/batch.conf", "w") as conf:
    conf.write(f"tasks={tasks}\nseparator=nul\n")
PY
bytes=$(cat "$work"/big/part-*.jsonl | wc -c)
cat "$work"/big/part-*.jsonl > /dev/null  # into the page cache, as the other runs
start=$(now)
with_peak "$bin/tavrel-batch" merge "$work/big" 2> "$work/merge-errors" > /dev/null ||
  { head -n 3 "$work/merge-errors"; exit 1; }
merge_kb=$(cat "$work/peak")
merge_big=$(echo "$(now) - $start" | bc)
rm -rf "$work/big"
{
  echo "## Merge: 1 000 000 lines in 16 parts ($((bytes / 1000000)) MB)"
  echo
  printf '%.2f s: %.0f lines a second, %.0f MB a second; peak memory %.1f MB.\n\n' "$merge_big" \
    "$(echo "1000000 / $merge_big" | bc -l)" "$(echo "$bytes / 1000000 / $merge_big" | bc -l)" "$(echo "$merge_kb / 1024" | bc -l)"
} >> "$out"

# 4. Shard selection over ten million names: the shards' files do not exist,
# so the run is the reading of the list and a missing report per taken name.
python3 - "$work/ten-million" <<'PY'
import sys
with open(sys.argv[1], "w") as names:
    for block in range(10_000):
        names.write("".join(f"/archive/{block:05d}/file-{block * 1000 + i:08d}.mp4\n" for i in range(1000)))
PY
size=$(stat -c %s "$work/ten-million")
cat "$work/ten-million" > /dev/null
{
  echo "## --shard over 10 000 000 names ($((size / 1000000)) MB of list)"
  echo
  echo "| Shard | Files taken | Wall [s] | Peak memory of tavrel-inspect [MB] | Largest process, its worker [MB] |"
  echo "|:---|---:|---:|---:|---:|"
} >> "$out"
for shard in 7/10000 7/1000; do
  start=$(now)
  /usr/bin/time -f %M -o "$work/peak" \
    "$bin/tavrel-inspect" --quiet --files-from "$work/ten-million" --shard "$shard" > "$work/shard.jsonl" &
  # The front end's own high-water mark, read while it runs (GNU time
  # reports the largest process, a worker).
  front=0
  while pid=$(pgrep -P $! -x tavrel-inspect); [ -z "$pid" ] && kill -0 $! 2>/dev/null; do sleep 0.005; done
  while [ -n "$pid" ] && high=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null) && [ -n "$high" ]; do
    front=$high
    sleep 0.02
  done
  wait $!
  wall=$(echo "$(now) - $start" | bc)
  printf '| `--shard %s` | %d | %.2f | %.1f | %.1f |\n' "$shard" "$(wc -l < "$work/shard.jsonl")" "$wall" \
    "$(echo "$front / 1024" | bc -l)" "$(echo "$(cat "$work/peak") / 1024" | bc -l)" >> "$out"
done
echo >> "$out"
cat "$out"
