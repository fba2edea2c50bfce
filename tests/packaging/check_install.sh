#!/usr/bin/env bash
# Installs the build into a throw-away prefix and runs the installed
# programs: the layout the package ships, without building it.
#   check_install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/tavrel-viewer bin/tavrel-inspect bin/tavrel-batch lib/tavrel/libtavrel-viewer-module.so \
            lib/tavrel/tavrel-scan-worker lib/tavrel/libcurl-gnutls.so.4 \
            lib/tavrel/libtavrel-media-decoder.so lib/tavrel/libtavrel-pdf.so \
            lib/tavrel/libtavrel-image.so lib/tavrel/libtavrel-zip.so lib/tavrel/libtavrel-sha256.so lib/tavrel/libtavrel-heif.so lib/tavrel/libtavrel-jxl.so \
            share/applications/tavrel-viewer.desktop share/metainfo/org.tavrel.Viewer.metainfo.xml \
            share/icons/hicolor/scalable/apps/tavrel-viewer.svg \
            share/icons/hicolor/48x48/apps/tavrel-viewer.png \
            share/icons/hicolor/128x128/apps/tavrel-viewer.png \
            share/icons/hicolor/256x256/apps/tavrel-viewer.png \
            share/man/man1/tavrel-viewer.1.gz share/man/man1/tavrel-inspect.1.gz \
            share/man/man1/tavrel-batch.1.gz; do
  test -f "$prefix/$file" || { echo "not installed: $file"; exit 1; }
done
for size in 48 128 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/tavrel-viewer.png" | grep -q "$size x $size"
done
# Nothing is left beside the installed launcher that it could load instead.
test ! -e "$prefix/bin/libtavrel-viewer-module.so"
test ! -e "$prefix/bin/tavrel-scan-worker"
# bin/ holds programs only: the window's icon comes from the icon theme.
test "$(ls "$prefix/bin")" = "$(printf 'tavrel-batch\ntavrel-inspect\ntavrel-viewer')" || { echo "bin holds: $(ls "$prefix/bin")"; exit 1; }

printf 'a,b\n1,2\n' > "$prefix/sample.csv"
# Each output is taken whole before grep -q, which stops reading at its match.
csv=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tavrel-inspect" "$prefix/sample.csv")
grep -q '"Scan:Status":"HEALTHY ✅"' <<<"$csv" || { echo "csv not read: $csv"; exit 1; }
# tavrel-batch writes job scripts that run the tavrel-inspect beside it.
mkdir "$prefix/batch"
printf '%s\n' "$prefix/sample.csv" > "$prefix/list"
ln -s "$prefix/list" "$prefix/batch/manifest"
printf 'tasks=1\nseparator=newline\n' > "$prefix/batch/batch.conf"
"$prefix/bin/tavrel-inspect" --quiet --files-from "$prefix/batch/manifest" --shard 0/1 \
  --resume "$prefix/batch/part-0.jsonl"
merged=$("$prefix/bin/tavrel-batch" merge "$prefix/batch")
[ "$merged" = "$csv" ] || { echo "tavrel-batch merge: $merged"; exit 1; }
# The installed worker finds its own libcurl beside it.
libraries=$(ldd "$prefix/lib/tavrel/tavrel-scan-worker")
grep -q "libcurl-gnutls.so.4 => $prefix/lib/tavrel/libcurl-gnutls.so.4" <<<"$libraries" ||
  { echo "the worker's libcurl is not its own: $libraries"; exit 1; }
# The installed worker loads the media decoder module from lib/tavrel/.
sound=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tavrel-inspect" "$(dirname "$0")/../data/media/tone.flac")
grep -q '"Scan:Status":"HEALTHY ✅"' <<<"$sound" || { echo "sound not read: $sound"; exit 1; }
# And the image module: the installed icon's header is read and it previews.
icon=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tavrel-inspect" --preview \
       "$prefix/share/icons/hicolor/48x48/apps/tavrel-viewer.png")
grep -q '"Scan:Status":"HEALTHY ✅"' <<<"$icon" || { echo "icon not read: $icon"; exit 1; }
grep -q '"preview":{"page":"image","width":520,"height":520}' <<<"$icon" || { echo "icon not previewed: $icon"; exit 1; }

# The module refuses an unknown option once loaded: found in lib/tavrel/.
set +e
out=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tavrel-viewer" --no-such-option 2>&1)
status=$?
set -e
[ "$status" -eq 2 ] || { echo "status $status: $out"; exit 1; }
# Exactly the refusal: nothing else reaches the console, Qt's notes included.
expected="tavrel-viewer: unknown option --no-such-option
Try 'tavrel-viewer --help'."
[ "$out" = "$expected" ] || { echo "unexpected output: $out"; exit 1; }
echo "installed layout OK"
