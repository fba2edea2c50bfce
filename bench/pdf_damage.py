#!/usr/bin/env python3
"""Damaged copies of sound PDFs, reproducible from a fixed seed.

For every ORIGINAL and every kind, one copy in OUT named KIND-N-NAME.pdf:
  cut    the file cut short at a random point past its first tenth
  random 4 KiB overwritten with random bytes at a random offset
  zero   4 KiB overwritten with zero bytes at a random offset
  flip   one random bit of one random byte inverted
Usage: pdf_damage.py OUT COPIES ORIGINAL...
"""
import os
import random
import sys

KINDS = ("cut", "random", "zero", "flip")


def damage(data: bytes, kind: str, rng: random.Random) -> bytes:
    size = len(data)
    if kind == "cut":
        return data[: rng.randrange(size // 10, size - 1)]
    if kind in ("random", "zero"):
        span = min(4096, size // 2)
        at = rng.randrange(0, size - span)
        fill = bytes(rng.getrandbits(8) for _ in range(span)) if kind == "random" else bytes(span)
        return data[:at] + fill + data[at + span :]
    at = rng.randrange(0, size)
    return data[:at] + bytes([data[at] ^ (1 << rng.randrange(8))]) + data[at + 1 :]


def main() -> None:
    out, copies, originals = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261221)
    for path in sorted(originals):
        data = open(path, "rb").read()
        name = os.path.basename(path)
        for kind in KINDS:
            for n in range(copies):
                with open(os.path.join(out, f"{kind}-{n}-{name}"), "wb") as f:
                    f.write(damage(data, kind, rng))


if __name__ == "__main__":
    main()
