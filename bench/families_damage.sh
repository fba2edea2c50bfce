#!/usr/bin/env bash
# Damage detection and speed of the Zstandard tar, 7z, HEIF and camera raw
# checks beside the formats' own tools (`zstd -t`, `7z t`, `bsdtar -tf`,
# libheif's `heif-convert`, LibRaw's `dcraw_emu` and `raw-identify`). Sound
# originals are real files from the system's Debian packages (documentation,
# headers, shared libraries, PNG icons) packed or encoded by the tools
# themselves, and for raw the Canon CR2 photograph rawtran-doc ships (taken
# from the package with apt-get download when it is not installed); every
# original gets four damaged copies with a fixed seed (eight of each for the
# one raw file): cut short, 4 KiB overwritten with random bytes, 4 KiB
# zeroed, one bit flipped.
#   bash bench/families_damage.sh zst|7z|heic|avif|raw [build]
# Needs: GNU tar, zstd, p7zip-full, libarchive-tools, libheif-examples,
# libraw-bin, python3.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:?zst, 7z, heic, avif or raw}"
build="${2:-build}"
inspect="$(pwd)/$build/bin/tavrel-inspect"
work=$(mktemp -d)
[ -n "${TAVREL_KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sound" "$work/damaged"

sources=(/usr/share/doc/libarchive13 /usr/share/doc/zstd /usr/include/archive.h /usr/include/zstd.h
         /usr/share/doc/p7zip-full /usr/include/libheif /usr/lib/x86_64-linux-gnu/libarchive.so.13
         /usr/share/doc/bash /usr/share/common-licenses /usr/include/linux/usb)
case "$kind" in
heic | avif | jxl) mapfile -t sources < <(find /usr/share/icons /usr/share/pixmaps -name '*.png' -size +2k 2>/dev/null | sort | head -10) ;;
raw)
    cr2=/usr/share/doc/rawtran/IMG_5952.CR2
    if [ ! -e "$cr2" ]; then
        (cd "$work" && apt-get download rawtran-doc > /dev/null 2>&1 && dpkg-deb -x rawtran-doc_*.deb pkg)
        cr2="$work/pkg/usr/share/doc/rawtran/IMG_5952.CR2"
    fi
    sources=("$cr2") ;;
esac
i=0
for src in "${sources[@]}"; do
    [ -e "$src" ] || continue
    i=$((i + 1))
    case "$kind" in
    zst) tar -C "$(dirname "$src")" -cf - "$(basename "$src")" | zstd -q -19 -o "$work/sound/s$i.tar.zst" ;;
    7z) (cd "$(dirname "$src")" && 7z a -bd -y "$work/sound/s$i.7z" "$(basename "$src")" > /dev/null) ;;
    heic | avif) heif-enc -q 60 -o "$work/sound/s$i.$kind" "$src" > /dev/null 2>&1 || rm -f "$work/sound/s$i.$kind" ;;
    raw) cp "$src" "$work/sound/s$i.${src##*.}" ;;
    jxl) cjxl -q 60 "$src" "$work/sound/s$i.jxl" > /dev/null 2>&1 || rm -f "$work/sound/s$i.jxl" ;;
    esac
done

copies=1
[ "$kind" = raw ] && copies=8
python3 bench/damaged_copies.py "$work/sound" "$work/damaged" "$copies"

tool_fails() {
    case "$kind" in
    zst) ! zstd -q -t "$1" > /dev/null 2>&1 ;;
    7z) ! 7z t -bd "$1" > /dev/null 2>&1 ;;
    heic | avif) ! heif-convert "$1" "$work/out.png" > /dev/null 2>&1 ;;
    # dcraw_emu exits with 0 whatever happens: what it says is the verdict.
    raw) [ -n "$(dcraw_emu -h -Z - "$1" 2>&1 > /dev/null)" ] ;;
    jxl) ! djxl "$1" "$work/out.png" > /dev/null 2>&1 ;;
    esac
}
second="bsdtar -tf"
[ "$kind" = raw ] && second="raw-identify"
echo "| file | tavrel | ${kind} tool | $second |"
echo "|---|---|---|---|"
agree=0; total=0
for f in "$work"/sound/* "$work"/damaged/*; do
    ours=$("$inspect" "$f" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["integrity"]["Scan:Status"])')
    theirs=ok; tool_fails "$f" && theirs=fails
    listing=-
    case "$kind" in
    zst | 7z) listing=ok; bsdtar -tf "$f" > /dev/null 2>&1 || listing=fails ;;
    raw) listing=ok; raw-identify "$f" 2>&1 | grep -q '^Cannot' && listing=fails ;;
    esac
    total=$((total + 1))
    { [ "$ours" = "HEALTHY ✅" ] && [ "$theirs" = ok ]; } || { [ "$ours" != "HEALTHY ✅" ] && [ "$theirs" = fails ]; } && agree=$((agree + 1))
    echo "| $(basename "$f") | $ours | $theirs | $listing |"
done
echo
echo "agreement with the ${kind} tool: $agree of $total"
time_of() { local start end; start=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; end=$(date +%s.%N); python3 -c "print(f'{$end - $start:.2f} s')"; }
echo "tavrel-inspect, every file in one run: $(time_of "$inspect" "$work"/sound/* "$work"/damaged/*)"
# A raw file costs a core for a while: the same run on one core beside the
# tool, which uses one.
[ "$kind" = raw ] && echo "tavrel-inspect --jobs 1, every file in one run: $(time_of "$inspect" --jobs 1 "$work"/sound/* "$work"/damaged/*)"
echo "${kind} tool, one run per file: $(time_of bash -c 'for f in "$@"; do case '"$kind"' in zst) zstd -q -t "$f";; 7z) 7z t -bd "$f";; raw) dcraw_emu -h -Z - "$f" > /dev/null;; jxl) djxl "$f" "$f.png";; *) heif-convert "$f" "$f.png";; esac || true; done' _ "$work"/sound/* "$work"/damaged/*)"
