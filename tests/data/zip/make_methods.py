#!/usr/bin/env python3
"""Writes methods.zip: one small member per compression method that Info-ZIP
or Python's zipfile reads, each compressed by its own library or tool:
stored, deflate (zlib), bzip2 (bz2), LZMA (Python's lzma, raw LZMA1 with
the ZIP properties header and end marker), zstd (the zstd tool), xz
(Python's lzma, .xz format), plus deflate64.zip made by 7-Zip and
python_zipfile.zip, written by Python's own zipfile with its LZMA and bzip2
writers (an empty LZMA member among them), and implode.zip, whose member claims method 6 (Implode) over stored bytes so
that no decoder here can test it.

Rerun: python3 tests/data/zip/make_methods.py (needs zstd and 7z on PATH).
"""
import bz2, lzma, os, struct, subprocess, tempfile, zipfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = b"".join(b"line %05d of a member that compresses well\n" % i for i in range(400))


def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def zip_lzma(data):
    filters = [{"id": lzma.FILTER_LZMA1, "preset": 6}]
    props = lzma._encode_filter_properties(filters[0])
    body = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    # version 9.20 of the LZMA SDK, 5 property bytes; the raw encoder ends
    # with an end marker, which flag bit 1 announces.
    return struct.pack("<BBH", 9, 20, len(props)) + props + body


def zstd(data):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "m")
        with open(src, "wb") as f:
            f.write(data)
        return subprocess.run(["zstd", "-q", "-c", "-19", src], check=True, capture_output=True).stdout


MEMBERS = [
    ("stored.txt", 0, 0, lambda d: d),
    ("deflate.txt", 8, 0, raw_deflate),
    ("bzip2.txt", 12, 0, bz2.compress),
    ("lzma.txt", 14, 2, zip_lzma),
    ("zstd.txt", 93, 0, zstd),
    ("xz.txt", 95, 0, lambda d: lzma.compress(d, format=lzma.FORMAT_XZ)),
]


def write_zip(path, members):
    local, central = b"", b""
    for name, method, flags, data, packed in members:
        crc = zlib.crc32(data)
        needed = {0: 10, 6: 10, 8: 20, 12: 46}.get(method, 63)
        header = struct.pack("<HHHHHIIIHH", needed, flags, method, 0, 0x5A21, crc, len(packed), len(data),
                             len(name), 0)
        central += (b"PK\x01\x02" + struct.pack("<H", 0x0300 | 63) + header +
                    struct.pack("<HHHII", 0, 0, 0, 0o100644 << 16, len(local)) + name)
        local += b"PK\x03\x04" + header + name + packed
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members), len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


def main():
    members = []
    for name, method, flags, pack in MEMBERS:
        data = TEXT.replace(b"member", name.encode().split(b".")[0])
        members.append((name.encode(), method, flags, data, pack(data)))
    write_zip(os.path.join(HERE, "methods.zip"), members)
    write_zip(os.path.join(HERE, "implode.zip"), [(b"plain.txt", 8, 0, TEXT, raw_deflate(TEXT)),
                                                  (b"imploded.txt", 6, 0, TEXT, TEXT)])
    with zipfile.ZipFile(os.path.join(HERE, "python_zipfile.zip"), "w") as z:
        for name, method, data in (("lzma.txt", zipfile.ZIP_LZMA, TEXT), ("bzip2.txt", zipfile.ZIP_BZIP2, TEXT),
                                   ("empty.txt", zipfile.ZIP_LZMA, b"")):
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 21, 0, 0, 0))
            z.writestr(info, data, compress_type=method)
    with tempfile.TemporaryDirectory() as tmp:
        member = os.path.join(tmp, "deflate64.txt")
        with open(member, "wb") as f:
            f.write(TEXT)
        out = os.path.join(HERE, "deflate64.zip")
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["7z", "a", "-tzip", "-mm=Deflate64", "-bd", "-bso0", out, member], check=True)


if __name__ == "__main__":
    main()
