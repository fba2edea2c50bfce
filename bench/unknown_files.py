"""Writes two files that no MediaInfo parser takes, for the memory figures of
bench/media_read.sh and bench/read_once.sh: DIR/notes16.txt (16 MiB of words)
and DIR/noise17.bin (17 MiB of random bytes).

    python3 bench/unknown_files.py DIR
"""
import os
import random
import sys

folder = sys.argv[1]
words = random.Random(1)
with open(os.path.join(folder, "notes16.txt"), "w") as out:
    written = 0
    while written < 16 * 1024 * 1024 - 100:
        line = " ".join(words.choice(["alpha", "beta", "gamma", "words"]) for _ in range(12)) + "\n"
        out.write(line)
        written += len(line)
with open(os.path.join(folder, "noise17.bin"), "wb") as out:
    out.write(os.urandom(17 * 1024 * 1024))
