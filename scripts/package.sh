#!/usr/bin/env bash
# Builds the Debian package build/tavrel_<version>_amd64.deb: a release build
# with Debian's hardening flags in build/package/, installed under /usr and
# packed by CPack. Then checks it with lintian when lintian is installed.
#
#   bash scripts/package.sh
#   apt install ./build/tavrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
out_dir=${TAVREL_BUILD_DIR:-build}
pkg_dir="$out_dir/package"

# Debian's own compiler and linker flags (fortify, stack protector, RELRO,
# immediate binding); they apply to a fresh configuration of pkg_dir.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$pkg_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$pkg_dir" --parallel "${TAVREL_JOBS:-$(nproc)}"
(cd "$pkg_dir" && cpack -G DEB >/dev/null)

deb=$(ls -t "$pkg_dir"/tavrel_*_amd64.deb | head -n 1)
mv -f "$deb" "$out_dir/"
deb="$out_dir/$(basename "$deb")"
echo "$deb"

if command -v lintian >/dev/null; then
  # The tags accepted, each with its reason, are in data/debian/lintian-accepted.
  lintian --fail-on error,warning --suppress-tags-from-file data/debian/lintian-accepted "$deb"
fi
