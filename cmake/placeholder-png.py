#!/usr/bin/env python3
"""Writes a stand-in RGBA PNG for a mascot layer whose artwork is missing.

Usage: placeholder-png.py OUTPUT NAME WIDTH HEIGHT

The picture is an outlined ellipse on a transparent ground in a colour taken
from the layer's name, so a build without the artwork still shows where each
layer sits. The file is written to the build folder only.
"""
import struct
import sys
import zlib


def chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: placeholder-png.py OUTPUT NAME WIDTH HEIGHT")
    out, name, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    seed = zlib.crc32(name.encode())
    fill = (120 + seed % 130, 90 + (seed >> 8) % 120, 140 + (seed >> 16) % 110)
    outline = (42, 21, 51)  # deep plum
    border = 3.0  # outline width, pixels
    margin = 2.0  # transparent edge, pixels
    cx, cy = width / 2.0, height / 2.0
    rx, ry = cx - margin, cy - margin
    rows = []
    for y in range(height):
        row = bytearray([0])  # filter type: none
        for x in range(width):
            dx = (x + 0.5 - cx) / rx
            dy = (y + 0.5 - cy) / ry
            d2 = dx * dx + dy * dy
            if d2 > 1.0:
                row += b"\0\0\0\0"
                continue
            inner = (1.0 - border / min(rx, ry)) ** 2
            colour = outline if d2 > inner else fill
            row += bytes(colour) + b"\xff"
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    data += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
