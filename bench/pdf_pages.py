#!/usr/bin/env python3
"""A PDF of PAGES pages, each with its own short content stream and one
shared font, written with a correct cross-reference table.
Usage: pdf_pages.py OUT PAGES"""
import sys


def main() -> None:
    out, pages = sys.argv[1], int(sys.argv[2])
    chunks, offsets = [b"%PDF-1.4\n"], []
    size = len(chunks[0])

    def add(body: bytes) -> None:
        nonlocal size
        offsets.append(size)
        data = b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n"
        chunks.append(data)
        size += len(data)

    first_page = 4
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(pages))
    add(b"<< /Type /Catalog /Pages 2 0 R >>")
    add(b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
    add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for i in range(pages):
        text = b"BT /F1 12 Tf 72 720 Td (Page %d of the generated document) Tj ET" % (i + 1)
        add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
            b" /Resources << /Font << /F1 3 0 R >> >> >>" % (first_page + 2 * i + 1))
        add(b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream")
    xref = size
    table = [b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)]
    table += [b"%010d 00000 n \n" % o for o in offsets]
    table.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    with open(out, "wb") as f:
        f.write(b"".join(chunks + table))


if __name__ == "__main__":
    main()
