#!/usr/bin/env bash
# Unpacks the Debian package into a throw-away folder (dpkg -x: no
# maintainer scripts, nothing touches the system) and runs what it holds:
# tavrel-inspect on a file written here and on a committed fixture, and the
# installed launcher, which must find its window module in ../lib/tavrel/.
#
#   bash scripts/try_package.sh [build/tavrel_<version>_amd64.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls -t "${TAVREL_BUILD_DIR:-build}"/tavrel_*_amd64.deb | head -n 1)}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

dpkg -x "$deb" "$root"
printf '{"name": "tavrel", "list": [1, 2, 3]}' > "$root/sample.json"

export QT_QPA_PLATFORM=offscreen
lines=$("$root/usr/bin/tavrel-inspect" "$root/sample.json" tests/data/preview/tone.mp3)
echo "$lines"
grep -q '"file":"'"$root"'/sample.json".*"JSON:RootType":"object".*"Scan:Status":"HEALTHY ✅"' <<<"$lines"
grep -q '"file":"tests/data/preview/tone.mp3".*"Scan:Status":"HEALTHY ✅"' <<<"$lines"

"$root/usr/bin/tavrel-viewer" --version
# An unknown option is refused by the window module itself, after Qt has
# started: the module was found and loaded from the package's lib/tavrel/.
set +e
refusal=$("$root/usr/bin/tavrel-viewer" --no-such-option 2>&1)
status=$?
set -e
echo "$refusal"
[ "$status" -eq 2 ] && grep -q "unknown option --no-such-option" <<<"$refusal"
test ! -e "$root/usr/bin/icon.ico"
test -f "$root/usr/share/icons/hicolor/48x48/apps/tavrel-viewer.png"
echo "package OK: $deb"
