#!/usr/bin/env python3
"""Four damaged copies of every sound original, with a fixed seed so that
every run damages the same bytes: cut short, 4 KiB overwritten with random
bytes, 4 KiB zeroed, one bit flipped (never in the first 32 bytes).

    damaged_copies.py SOUND OUT [COPIES] [PREFIX]

COPIES sets of copies per original (named STEM.N-kind.EXT when more than
one); only originals whose names begin with PREFIX, when given."""
import os
import random
import sys

sound, out = sys.argv[1], sys.argv[2]
copies = int(sys.argv[3]) if len(sys.argv) > 3 else 1
prefix = sys.argv[4] if len(sys.argv) > 4 else ""
rng = random.Random(20261221)
for name in sorted(os.listdir(sound)):
    if not name.startswith(prefix):
        continue
    data = open(os.path.join(sound, name), "rb").read()
    for n in range(copies):
        stem, ext = name.split(".", 1)
        if copies > 1:
            stem = f"{stem}.{n}"

        def put(tag, b):
            open(os.path.join(out, f"{stem}-{tag}.{ext}"), "wb").write(b)

        put("cut", data[: rng.randrange(32, len(data) - 1)])
        at = rng.randrange(32, max(33, len(data) - 4096))
        put("random", data[:at] + bytes(rng.randrange(256) for _ in range(4096)) + data[at + 4096:])
        at = rng.randrange(32, max(33, len(data) - 4096))
        put("zeroed", data[:at] + bytes(min(4096, len(data) - at)) + data[at + 4096:])
        b = bytearray(data)
        p = rng.randrange(32, len(data))
        b[p] ^= 1 << rng.randrange(8)
        put("bitflip", bytes(b))
