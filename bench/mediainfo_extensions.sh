#!/usr/bin/env bash
# Prints, from the installed MediaInfoLib, which parser the library's own file
# reader tries first for each file-name extension: its format table (compiled
# into the library as text lines "Format;;;Kind;Parser;Description;extensions")
# searched in the order of format names, the first format listing the
# extension winning. src/readers/media_info.cpp holds the output as
# FIRST_PARSERS; rerun this when the library changes.
#
#   bash bench/mediainfo_extensions.sh [path/to/libmediainfo.so.0]
set -euo pipefail
lib=${1:-$(ldconfig -p | awk '/libmediainfo\.so\.0 / {print $NF; exit}')}
strings -n 6 "$lib" | grep -E '^[^;]+;;;[MAVTICGR];[A-Za-z0-9 -]+;' | python3 -c '
import sys
rows = []
for line in sys.stdin:
    f = line.rstrip("\n").split(";")
    if len(f) > 6 and f[4] and f[6]:
        rows.append((f[0], f[4], f[6].split()))
rows.sort(key=lambda r: r[0])  # stable: equal names keep their order
first = {}
for name, parser, extensions in rows:
    for ext in extensions:
        first.setdefault(ext.lower(), parser)
items = sorted(first.items())
for i in range(0, len(items), 4):
    print("    " + " ".join("{\"%s\", \"%s\"}," % kv for kv in items[i:i + 4]))
'
