#!/usr/bin/env bash
# The desktop entry and the AppStream metadata validate, and the entry starts
# the viewer with the chosen files for the types the program reads.
#   check_desktop_entry.sh SOURCE_DIR
set -euo pipefail
data="$1/data"
entry="$data/tavrel-viewer.desktop"

report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report"; exit 1; }
# Hints are advice; errors and warnings fail.
if grep -E ': (error|warning):' <<<"$report"; then exit 1; fi

grep -qx 'Name=Tavrel Metadata Viewer' "$entry"
grep -qx 'Exec=tavrel-viewer %F' "$entry"
grep -qx 'Icon=tavrel-viewer' "$entry"
types=$(grep '^MimeType=' "$entry" | cut -d= -f2 | tr ';' '\n')
for wanted in image/jpeg image/png image/webp image/tiff image/svg+xml audio/mpeg audio/x-wav \
              audio/flac video/mp4 video/x-matroska video/webm application/pdf \
              application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
              application/vnd.openxmlformats-officedocument.wordprocessingml.document \
              application/json application/toml text/csv text/plain application/zip \
              application/x-tar application/x-compressed-tar application/x-xz-compressed-tar \
              application/x-bzip-compressed-tar application/x-zstd-compressed-tar; do
  grep -qx "$wanted" <<<"$types" || { echo "MimeType lacks $wanted"; exit 1; }
done

appstreamcli validate --no-net --no-color "$data/org.tavrel.Viewer.metainfo.xml"
