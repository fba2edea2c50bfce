"""Prints N regular files of this system below 2 MiB whose names do not settle
a MediaInfo parser (their extension is not in the adapter's table of first
parsers), drawn with a fixed seed from /usr/share, /usr/lib/python3 and /etc:
the files for which the adapter's reading differs most from a plain
extension lookup.

    build/bin/tavrel-bench-media-read -n 1 $(python3 bench/unsettled_files.py 2500)
"""
import os
import random
import re
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 2500
source = open(os.path.join(os.path.dirname(__file__), "..", "src", "readers", "media_info.cpp")).read()
settled = set(re.findall(r'\{"([^"]+)", L"[^"]+"\}', source))
found = []
for root in ["/usr/share", "/usr/lib/python3", "/etc"]:
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path) or any(c.isspace() for c in path):
                continue
            stem = name.lstrip(".")
            extension = stem.rsplit(".", 1)[1].lower() if "." in stem else ""
            try:
                size = os.path.getsize(path)
            except OSError:
                continue
            if extension not in settled and 0 < size < 2 * 1024 * 1024:
                found.append(path)
found.sort()
random.Random(5).shuffle(found)
print("\n".join(found[:count]))
