#!/usr/bin/env python3
"""Draws demo/EQPMAP.png, the demo's plant picture for View > EQP Map.

Usage: python3 scripts/make-demo-map.py [OUT.png]   (default demo/EQPMAP.png)

The picture fits the map area of the EQP MAP window at its default size
(about 375 x 280 pixels) without scrolling, and each chamber leaves room for a
64-pixel sensor marker; demo/EQPMAP.INI places the markers of sensors 1 and 2
on the chambers (X, Y below). Plain Python: rectangles and a 5 x 7 pixel font.
"""
import struct
import sys
import zlib

W, H = 360, 230

BACK = (0xE8, 0xEE, 0xF2)
CHAMBER = (0xD6, 0xE8, 0xD6)
TRANSFER = (0xC4, 0xD4, 0xE6)
LOAD = (0xE6, 0xE0, 0xC8)
PUMP = (0xB8, 0xB8, 0xC8)
PIPE = (0x90, 0xA0, 0xB0)
EDGE = (0x30, 0x40, 0x50)
TEXT = (0x20, 0x30, 0x40)
TITLE = (0x10, 0x20, 0x60)

# 5 x 7 glyphs, one string of five bits per row.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}

px = [[BACK] * W for _ in range(H)]


def fill(x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(H, y1)):
        row = px[y]
        for x in range(max(0, x0), min(W, x1)):
            row[x] = colour


def box(x0, y0, x1, y1, colour):
    fill(x0, y0, x1, y1, EDGE)
    fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, colour)


def text_width(s, scale):
    return len(s) * 6 * scale - scale


def text(s, cx, y, scale, colour):
    """Draws `s` centred on cx, its top at y."""
    x = cx - text_width(s, scale) // 2
    for ch in s:
        for r, bits in enumerate(FONT[ch]):
            for c, b in enumerate(bits):
                if b == "1":
                    fill(x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale, colour)
        x += 6 * scale


# Title.
text("PROCESS TOOL", W // 2, 6, 2, TITLE)
# Chamber A, transfer chamber, chamber B; the markers go on the chambers
# (EQPMAP.INI: sensor 1 at X=24, Y=72; sensor 2 at X=272, Y=72).
text("CH-A", 56, 40, 2, TEXT)
box(10, 58, 102, 150, CHAMBER)
text("TRANSFER", W // 2, 40, 1, TEXT)
box(132, 52, 228, 156, TRANSFER)
text("CH-B", 304, 40, 2, TEXT)
box(258, 58, 350, 150, CHAMBER)
# Gate valves between the chambers.
box(100, 94, 134, 110, PIPE)
box(226, 94, 260, 110, PIPE)
# Load lock below the transfer chamber, a pump below each process chamber.
box(170, 154, 190, 172, PIPE)
box(146, 170, 214, 200, LOAD)
text("LOAD", W // 2, 178, 2, TEXT)
for cx in (56, 304):
    fill(cx - 3, 150, cx + 3, 176, PIPE)
    box(cx - 22, 176, cx + 22, 204, PUMP)
    text("TMP", cx, 184, 2, TEXT)


def png(path):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


png(sys.argv[1] if len(sys.argv) > 1 else "demo/EQPMAP.png")
