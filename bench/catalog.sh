#!/usr/bin/env bash
# What the fixity catalog costs and what it finds, in one run:
#  1. the generated corpus (about 3 000 files): a first scan without and with
#     a new catalog (alternating runs, medians), a second scan of the
#     untouched files, the files it opens (strace), and --verify side by side
#     with sha256sum on as many cores;
#  2. large files (1 GiB of text, a 2 GB tar.gz, a long film), without and
#     with a catalog;
#  3. a catalog of 1 000 000 rows: its size per 1 000 files, lookups per
#     second while scanning, the front end's peak memory against a small one;
#  4. damaged copies of sound files at the same paths, modification times put
#     back: how many the format checks flag alone, and with a catalog made
#     from the originals.
# Writes bench/results/catalog.md; bench/README.md discusses it.
#
#   bash bench/catalog.sh [COPIES] [JOBS]     (default 90 copies, 6 jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-90}
jobs=${2:-6}
[ -n "${TAVREL_BENCH_NO_SETUP:-}" ] || { bash scripts/setup.sh; bash scripts/build.sh >/dev/null; }
bash scripts/install_missing.sh ffmpeg strace time hyperfine

bin=$(realpath "${TAVREL_BUILD_DIR:-build}/bin")
inspect=$bin/tavrel-inspect
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=bench/results/catalog.md
mkdir -p bench/results
: >"$out"
say() { echo "$*" | tee -a "$out"; }

# Wall seconds and CPU seconds (user + system, the workers included) of one
# command, appended to a file as "wall cpu".
timed() {
  local file=$1; shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >>"$file"
}
median() { sort -n -k"${2:-1}" "$1" | awk -v k="${2:-1}" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }

QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$work/corpus" "$copies"
files=("$work"/corpus/*)
say "## Corpus: ${#files[@]} files, $(du -sh "$work/corpus" | cut -f1), --jobs $jobs, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
say ""
cat_file=$work/corpus.sqlite
rm -f "$work"/plain.t "$work"/first.t
for run in 1 2 3; do
  timed "$work/plain.t" "$inspect" --jobs "$jobs" "${files[@]}"
  rm -f "$cat_file" "$cat_file"-wal "$cat_file"-shm
  timed "$work/first.t" "$inspect" --jobs "$jobs" --catalog "$cat_file" "${files[@]}"
done
for run in 1 2 3 4 5; do timed "$work/second.t" "$inspect" --jobs "$jobs" --catalog "$cat_file" "${files[@]}"; done
plain=$(median "$work/plain.t"); first=$(median "$work/first.t"); second=$(median "$work/second.t")
plain_cpu=$(median "$work/plain.t" 2); first_cpu=$(median "$work/first.t" 2)
strace -f -e trace=openat,open -o "$work/first.strace" "$inspect" --jobs "$jobs" --catalog "$work/strace.sqlite" "${files[@]}" >/dev/null
strace -f -e trace=openat,open -o "$work/second.strace" "$inspect" --jobs "$jobs" --catalog "$work/strace.sqlite" "${files[@]}" >/dev/null
opened_first=$(grep -c "\"$work/corpus/" "$work/first.strace" || true)
opened_second=$(grep -c "\"$work/corpus/" "$work/second.strace" || true)
say "| Scan (median of 3; second scan of 5) | Wall [s] | CPU [s] | Relative | Opens of corpus files (strace) |"
say "|---|---:|---:|---:|---:|"
say "| without a catalog | $plain | $plain_cpu | 1.00 | |"
say "| first, with a new catalog | $first | $first_cpu | $(awk -v a="$first" -v b="$plain" 'BEGIN { printf "%.2f", a / b }') | $opened_first |"
say "| second, nothing changed | $second | | $(awk -v a="$second" -v b="$first" 'BEGIN { printf "%.3f of the first", a / b }') | $opened_second |"
say ""
say "All runs: without $(tr '\n' ';' <"$work/plain.t"), with $(tr '\n' ';' <"$work/first.t") (wall cpu)"
say ""

# --verify of untouched files against sha256sum, one core, then as many
# sha256sum processes as jobs.
say "| Hashing every file again | Wall [s] (median of 3) | MB/s |"
say "|---|---:|---:|"
bytes=$(du -sb "$work/corpus" | cut -f1)
for n in 1 2 4 "$jobs"; do
  rm -f "$work/sum$n.t" "$work/verify$n.t"
  for run in 1 2 3; do
    if [ "$n" = 1 ]; then
      timed "$work/sum$n.t" sha256sum "${files[@]}"
    else
      timed "$work/sum$n.t" sh -c "printf '%s\0' \"\$@\" | xargs -0 -P $n -n 64 sha256sum" sh "${files[@]}"
    fi
    timed "$work/verify$n.t" "$inspect" --jobs "$n" --catalog "$cat_file" --verify "${files[@]}"
  done
  s=$(median "$work/sum$n.t"); v=$(median "$work/verify$n.t")
  label=$([ "$n" = 1 ] && echo "sha256sum" || echo "sha256sum × $n (xargs -P $n)")
  say "| $label | $s | $(awk -v b="$bytes" -v t="$s" 'BEGIN { printf "%.0f", b / t / 1e6 }') |"
  say "| tavrel-inspect --verify --jobs $n | $v | $(awk -v b="$bytes" -v t="$v" 'BEGIN { printf "%.0f", b / t / 1e6 }') |"
done
say ""

# Large files, one at a time.
mkdir -p "$work/large"
python3 - "$work/large/text.txt" <<'PY'
import random, sys
r = random.Random(3)
words = [w * r.randint(1, 3) for w in "tavrel fixity catalog archive hash verify row batch".split()]
line = " ".join(r.choice(words) for _ in range(4000)) + "\n"
with open(sys.argv[1], "w") as out:
    for _ in range((1 << 30) // len(line)):
        out.write(line)
PY
head -c $((1900 << 20)) /dev/urandom >"$work/large/payload.bin"
tar -C "$work/large" -cf - payload.bin | gzip -1 >"$work/large/archive.tar.gz"
rm -f "$work/large/payload.bin"
ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
  -t 1200 -c:v libx264 -preset ultrafast -crf 35 -c:a aac -b:a 64k "$work/large/film.mp4"
say "| Large file, --jobs 1 (median of 3) | Size | Without [s] | With a new catalog [s] | Relative | CPU without / with [s] |"
say "|---|---:|---:|---:|---:|---:|"
for f in text.txt archive.tar.gz film.mp4; do
  path=$work/large/$f
  rm -f "$work/l.t" "$work/lc.t"
  for run in 1 2 3; do
    timed "$work/l.t" "$inspect" --jobs 1 "$path"
    rm -f "$work/large.sqlite"*
    timed "$work/lc.t" "$inspect" --jobs 1 --catalog "$work/large.sqlite" "$path"
  done
  a=$(median "$work/l.t"); b=$(median "$work/lc.t")
  say "| $f | $(du -h "$path" | cut -f1) | $a | $b | $(awk -v a="$b" -v b="$a" 'BEGIN { printf "%.2f", a / b }') | $(median "$work/l.t" 2) / $(median "$work/lc.t" 2) |"
done
rm -rf "$work/large"
say ""

# A catalog of a million rows: the corpus's rows and synthetic ones made
# from them (same report sizes, other paths).
big=$work/million.sqlite
cp "$cat_file" "$big"
rows=$(sqlite3 "$cat_file" "SELECT count(*) FROM files")
sqlite3 "$big" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < (1000000 - $rows) / $rows + 1)
  INSERT INTO files (path, device, inode, size, mtime_ns, ctime_ns, sha256, observed_sha256, fixity, first_seen_ns,
    hash_recorded_ns, last_verified_ns, version, with_preview, status, report)
  SELECT CAST('/synthetic/' || i || CAST(path AS TEXT) AS BLOB), device, inode, size, mtime_ns, ctime_ns, sha256,
    observed_sha256, fixity, first_seen_ns, hash_recorded_ns, last_verified_ns, version, with_preview, status, report
  FROM files, n LIMIT 1000000 - $rows; PRAGMA wal_checkpoint(TRUNCATE);"
big_rows=$(sqlite3 "$big" "SELECT count(*) FROM files")
small_size=$(stat -c %s "$cat_file"); big_size=$(stat -c %s "$big")
for run in 1 2 3; do
  timed "$work/small.t" "$inspect" --jobs "$jobs" --catalog "$cat_file" "${files[@]}"
  timed "$work/big.t" "$inspect" --jobs "$jobs" --catalog "$big" "${files[@]}"
done
/usr/bin/time -f '%M' -o "$work/small.mem" "$inspect" --jobs "$jobs" --catalog "$cat_file" "${files[@]}" >/dev/null
/usr/bin/time -f '%M' -o "$work/big.mem" "$inspect" --jobs "$jobs" --catalog "$big" "${files[@]}" >/dev/null
/usr/bin/time -f '%e %M' -o "$work/list.mem" "$inspect" --catalog "$big" --manifest >/dev/null
say "| Catalog | Rows | Size on disk | Per 1 000 files | Second scan of the corpus [s] | Lookups/s | Peak memory [KiB] |"
say "|---|---:|---:|---:|---:|---:|---:|"
s=$(median "$work/small.t"); b=$(median "$work/big.t")
say "| corpus only | $rows | $((small_size >> 20)) MiB | $(awk -v s="$small_size" -v r="$rows" 'BEGIN { printf "%.2f MB", s / r * 1000 / 1e6 }') | $s | $(awk -v n="${#files[@]}" -v t="$s" 'BEGIN { printf "%.0f", n / t }') | $(cat "$work/small.mem") |"
say "| a million rows | $big_rows | $((big_size >> 20)) MiB | $(awk -v s="$big_size" -v r="$big_rows" 'BEGIN { printf "%.2f MB", s / r * 1000 / 1e6 }') | $b | $(awk -v n="${#files[@]}" -v t="$b" 'BEGIN { printf "%.0f", n / t }') | $(cat "$work/big.mem") |"
say ""
say "--manifest of the million rows: $(cut -d' ' -f1 "$work/list.mem") s, peak $(cut -d' ' -f2 "$work/list.mem") KiB."
say ""
rm -f "$big"

# Damaged copies of sound files at the same paths, times put back.
mkdir -p "$work/sound"
cp "$work"/corpus/sample-?.{wav,bmp,tiff,jpg,png} "$work/sound/" 2>/dev/null || true
cp tests/data/media/tone.{wav,aiff,flac,mp3,ogg} tests/data/media/film.mp4 "$work/sound/"
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
for hz in 220 440 880; do
  "${ff[@]}" -f lavfi -i "sine=frequency=$hz" -t 5 "$work/sound/sine$hz.wav"
  "${ff[@]}" -f lavfi -i "sine=frequency=$hz" -t 5 "$work/sound/sine$hz.aiff"
  "${ff[@]}" -f lavfi -i "testsrc=size=160x120:rate=10" -f lavfi -i "sine=frequency=$hz" -t 5 -c:v mjpeg -c:a pcm_s16le "$work/sound/clip$hz.mov"
  "${ff[@]}" -f lavfi -i "testsrc=size=160x120:rate=5" -t 2 "$work/sound/anim$hz.gif"
done
originals=$(ls "$work/sound" | wc -l)
say "## Damaged copies of $originals sound files ($(ls "$work/sound" | sed 's/.*\.//' | sort | uniq -c | awk '{ printf "%s %s, ", $1, $2 }' | sed 's/, $//'))"
say ""
say "| Damage (at 50 % of the file, mtime put back) | Flagged by the format checks alone | Flagged with a catalog of the originals | Originals flagged (false alarms) |"
say "|---|---:|---:|---:|"
for kind in random zeroed bitflip; do
  d=$work/damage-$kind
  rm -rf "$d"; cp -a "$work/sound" "$d"
  "$inspect" --jobs "$jobs" --catalog "$d.sqlite" "$d"/* >"$d.before"
  python3 - "$kind" "$d"/* <<'PY'
import os, random, sys
kind = sys.argv[1]
r = random.Random(7)
for path in sys.argv[2:]:
    st = os.stat(path)
    at = st.st_size // 2
    with open(path, "r+b") as f:
        f.seek(at)
        if kind == "random":
            f.write(bytes(r.getrandbits(8) for _ in range(min(4096, st.st_size - at))))
        elif kind == "zeroed":
            f.write(bytes(min(4096, st.st_size - at)))
        else:
            byte = f.read(1)
            f.seek(at)
            f.write(bytes([byte[0] ^ (1 << r.randrange(8))]))
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
PY
  "$inspect" --jobs "$jobs" "$d"/* >"$d.plain"
  "$inspect" --jobs "$jobs" --catalog "$d.sqlite" "$d"/* >"$d.after"
  flagged() { grep -vc '"Scan:Status":"HEALTHY ✅"' "$1" || true; }
  say "| $kind | $(flagged "$d.plain") of $originals | $(flagged "$d.after") of $originals | $(flagged "$d.before") |"
done
say ""
echo "Written to $out"
