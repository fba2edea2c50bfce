"""Writes one large file of each kind the memory figures of bench/read_once.sh
cover: 64 MB of CSV, JSON, text, a ZIP and a tar.gz of random members, a
100 MB WAV, an 8 MB Cargo.lock-like TOML and 32 MB of small TOML tables.

    python3 bench/large_files.py DIR
"""
import io
import json
import os
import random
import struct
import sys
import tarfile
import zipfile

folder = sys.argv[1]
MB = 1 << 20
r = random.Random(2)


def path(name):
    return os.path.join(folder, name)


def write_lines(name, size, line):
    with open(path(name), "w") as out:
        written = index = 0
        while written < size:
            text = line(index)
            out.write(text)
            written += len(text)
            index += 1


words = ["alpha", "beta", "gamma", "words", "δέλτα"]
write_lines("big.txt", 64 * MB, lambda i: " ".join(r.choice(words) for _ in range(12)) + "\n")
write_lines("big.csv", 64 * MB, lambda i: f'{i},"name {i}",{r.random()},x,y,z\r\n')
write_lines("tables.toml", 32 * MB, lambda i: f'[t{i}]\nkey = "value {i}"\nnum = {i}\n')


def package(i):
    deps = "".join(f' "dep{r.randint(0, 9999)}",\n' for _ in range(r.randint(0, 6)))
    return (f'[[package]]\nname = "crate{i}"\nversion = "1.{i % 100}.{i % 7}"\n'
            f'source = "registry+https://github.com/rust-lang/crates.io-index"\n'
            f'checksum = "{r.getrandbits(256):064x}"\n' + (f"dependencies = [\n{deps}]\n" if deps else "") + "\n")


write_lines("Cargo.lock.toml", 8 * MB, package)

with open(path("big.json"), "w") as out:
    out.write("[")
    written = 0
    while written < 64 * MB:
        item = ("," if written else "") + json.dumps({"id": written, "name": "item", "tags": ["a", "b"], "ok": True})
        out.write(item)
        written += len(item)
    out.write("]")

with open(path("big.wav"), "wb") as out:
    data = 100 * MB
    out.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" + struct.pack("<I", data))
    noise = os.urandom(MB)
    for _ in range(100):
        out.write(noise)

with zipfile.ZipFile(path("big.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    for k in range(16):
        archive.writestr(f"m{k}.bin", os.urandom(4 * MB))
with tarfile.open(path("big.tar.gz"), "w:gz") as archive:
    for k in range(16):
        member = os.urandom(4 * MB)
        info = tarfile.TarInfo(f"m{k}.bin")
        info.size = len(member)
        archive.addfile(info, io.BytesIO(member))
