#!/usr/bin/env python3
"""Finishes the folder a host serves the page from, once the build has put the page's files there:
draws the app's icons from the character set, removes every file the build did not put there (one
left from an earlier build), and writes the service worker with the list of the page's files and a
version that changes whenever one of them does, so that a browser that keeps the page replaces it
with the new build on its next visit. Only the standard library is used.

    web/publish.py FOLDER SERVICE_WORKER_TEMPLATE FONT_SOURCE FILE...

FILE... are the names, in FOLDER, of the files the build put there."""

import hashlib
import json
import os
import re
import struct
import sys
import zlib

SERVICE_WORKER = "service-worker.js"
ICON_SIZES = (192, 512)

# The icon: VELDRIX's initial in a double frame, as the monitor shows the character set (9 x 14 dots
# a cell, the line-drawing characters C0h-DFh drawn into the ninth column, a dot about 1.54 times as
# tall as wide), bright and normal green on black.
ICON_ROWS = [
    [0xC9] + [0xCD] * 5 + [0xBB],
    [0xBA, 0x20, 0x20, ord("V"), 0x20, 0x20, 0xBA],
    [0xC8] + [0xCD] * 5 + [0xBC],
]
ICON_BRIGHT = {ord("V")}
NORMAL, BRIGHT, DARK = (0x30, 0xC0, 0x30), (0x80, 0xFF, 0x80), (0, 0, 0)
DOT_ASPECT = 540 / 350  # 350 lines of dots shown 4:3, as tall as 540 dots are wide
CELL_W, CELL_H = 9, 14


def read_font(path):
    """The 256 glyphs of the character set's C++ table: 14 bytes each, the leftmost dot in bit 7."""
    with open(path, encoding="utf-8") as f:
        rows = re.findall(r"\{((?:0x[0-9A-Fa-f]{2}, ){13}0x[0-9A-Fa-f]{2})\},\s*// ([0-9A-F]{2})h", f.read())
    glyphs = [None] * 256
    for row, code in rows:
        glyphs[int(code, 16)] = [int(b, 16) for b in row.split(", ")]
    if any(g is None for g in glyphs):
        sys.exit(f"publish: {path} does not hold the 256 glyphs of the character set")
    return glyphs


def icon_dots(glyphs):
    """The icon's dots by rows: None where dark, else the colour."""
    dots = []
    for cells in ICON_ROWS:
        for line in range(CELL_H):
            row = []
            for ch in cells:
                bits = glyphs[ch][line] << 1
                if 0xC0 <= ch <= 0xDF:
                    bits |= (bits >> 1) & 1
                colour = BRIGHT if ch in ICON_BRIGHT else NORMAL
                row += [colour if bits & (0x100 >> x) else None for x in range(CELL_W)]
            dots.append(row)
    return dots


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw_icon(dots, size):
    """The dots on a square of `size` pixels, centred, taking 84% of its width, with sharp edges."""
    columns, rows = len(dots[0]), len(dots)
    dot_w = 0.84 * size / columns
    dot_h = dot_w * DOT_ASPECT
    left, top = (size - dot_w * columns) / 2, (size - dot_h * rows) / 2
    xs = [round(left + i * dot_w) for i in range(columns + 1)]
    ys = [round(top + i * dot_h) for i in range(rows + 1)]
    picture = bytearray(bytes(DARK) * size * size)
    for r, row in enumerate(dots):
        for c, colour in enumerate(row):
            if colour:
                span = bytes(colour) * (xs[c + 1] - xs[c])
                for y in range(ys[r], ys[r + 1]):
                    at = (y * size + xs[c]) * 3
                    picture[at:at + len(span)] = span
    return png(size, size, bytes(picture))


def write_if_changed(path, data):
    """Writes the file only when its bytes change, so that its time tells when it last did."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    folder, template, font, files = argv[1], argv[2], argv[3], argv[4:]
    dots = icon_dots(read_font(font))
    icons = [f"icon-{size}.png" for size in ICON_SIZES]
    for name, size in zip(icons, ICON_SIZES):
        write_if_changed(os.path.join(folder, name), draw_icon(dots, size))
    page_files = sorted(set(files) | set(icons))
    for name in os.listdir(folder):
        if name not in page_files and name != SERVICE_WORKER:
            path = os.path.join(folder, name)
            if os.path.isdir(path) and not os.path.islink(path):
                sys.exit(f"publish: {path} is a folder the build did not make; remove it")
            os.remove(path)
    version = hashlib.sha256()
    for name in page_files:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        version.update(f"{name}\0{len(data)}\0".encode() + data)
    with open(template, encoding="utf-8") as f:
        worker = f.read()
    # The page's address itself ("./", with index.html behind it) is kept too, for an offline visit.
    worker = worker.replace('"@VERSION@"', json.dumps(version.hexdigest()[:16]))
    worker = worker.replace('["@FILES@"]', json.dumps(["./"] + page_files))
    write_if_changed(os.path.join(folder, SERVICE_WORKER), worker.encode())


if __name__ == "__main__":
    main(sys.argv)
