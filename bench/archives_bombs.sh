#!/usr/bin/env bash
# Time and peak memory of the archive paths on decompression bombs and on a
# real archive of about 2 GB, beside the outside tools on the same files.
#   bash bench/archives_bombs.sh [build]
# The generated files (some GB) are kept in $TAVREL_BENCH_DIR (default
# /tmp/tavrel-bench-archives) so that a second run only measures.
set -euo pipefail
cd "$(dirname "$0")/.."
inspect="$(pwd)/${1:-build}/bin/tavrel-inspect"
dir="${TAVREL_BENCH_DIR:-/tmp/tavrel-bench-archives}"
mkdir -p "$dir"
cd "$dir"

# A real archive of about 2 GB: the system's own libraries and shared data.
[ -f usr.tar.gz ] || tar -cf - -C / usr/lib usr/share 2> /dev/null | gzip -6 > usr.tar.gz
# 4 GiB of zeros in a tar, bzip2'd: a few kilobytes.
if [ ! -f bomb4g.tar.bz2 ]; then
    truncate -s 4G zeros4g.bin
    tar -cf - zeros4g.bin | bzip2 -9 > bomb4g.tar.bz2
    rm -f zeros4g.bin
fi
# A gzip inside a gzip inside a gzip of 1 GiB of zeros.
[ -f gzip_nested_x3_of_1GiB_zeros.gz ] ||
    head -c 1G /dev/zero | gzip -9 | gzip -9 | gzip -9 > gzip_nested_x3_of_1GiB_zeros.gz
# The overlapped-member ZIP bomb: 10 000 directory records over one local
# header whose 100 MB of zeros each claims: 1 TB from about 1 MB.
[ -f overlap_bomb.zip ] || python3 - <<'EOF'
import struct, zipfile
with zipfile.ZipFile("kernel.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("kernel.bin", bytes(100_000_000))
one = open("kernel.zip", "rb").read()
central = one.index(b"PK\x01\x02")
end = one.rindex(b"PK\x05\x06")
record = one[central:end]
copies = 10_000
tail = bytearray(one[end:])
struct.pack_into("<HHI", tail, 8, copies, copies, len(record) * copies)
open("overlap_bomb.zip", "wb").write(one[:central] + record * copies + bytes(tail))
EOF
rm -f kernel.zip

run() {  # label, command...
    local label=$1
    shift
    /usr/bin/time -o "$dir/time.txt" -f '%e s, peak %M KB' "$@" > "$dir/last.out" 2> /dev/null || true
    printf '| %-48s | %s |\n' "$label" "$(tail -1 "$dir/time.txt")"
}
verdict() {
    python3 -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)["integrity"]
    print("  ", r["Scan:Status"], r.get("Scan:ErrorMessage", r.get("Analysis:Structure Matrix", "")))
' "$dir/last.out"
}

ls -l usr.tar.gz bomb4g.tar.bz2 gzip_nested_x3_of_1GiB_zeros.gz overlap_bomb.zip
cat usr.tar.gz > /dev/null  # into the page cache
echo "| command | time, memory |"
echo "|:---|---:|"
run "tavrel-inspect usr.tar.gz" "$inspect" usr.tar.gz; verdict
run "tavrel-inspect --preview usr.tar.gz" "$inspect" --preview usr.tar.gz
run "tar -tzf usr.tar.gz" tar -tzf usr.tar.gz
run "gzip -t usr.tar.gz" gzip -t usr.tar.gz
run "tavrel-inspect --preview bomb4g.tar.bz2" "$inspect" --preview bomb4g.tar.bz2; verdict
run "bzip2 -t bomb4g.tar.bz2" bzip2 -t bomb4g.tar.bz2
run "tavrel-inspect gzip_nested_x3_of_1GiB_zeros.gz" "$inspect" gzip_nested_x3_of_1GiB_zeros.gz; verdict
run "gzip -t gzip_nested_x3_of_1GiB_zeros.gz" gzip -t gzip_nested_x3_of_1GiB_zeros.gz
run "tavrel-inspect --preview overlap_bomb.zip" "$inspect" --preview overlap_bomb.zip; verdict
run "unzip -t overlap_bomb.zip" unzip -tqq overlap_bomb.zip
