#!/usr/bin/python3
"""Draws the setup program's icon from the mascot's layer PNGs.

Usage: setup_icon.py PNG_DIR OUT.ico

Composes the mascot's head (back hair, tails, head, smiling face) over a round
violet-to-pink badge in the design frame, then area-averages it down to the
seven icon sizes and writes them as 32-bit images (PNG for 256, DIB for the
others). The build runs it on the same staged PNGs it embeds, so the icon
follows the artwork. Python 3 standard library only.
"""
import os
import struct
import sys
import zlib

# Design-frame placements (x, y) of the layers used, as the rig places them at
# rest, back to front.
LAYERS = [("tailL", 22.26, 109.62), ("tailR", 244.02, 109.62), ("hairBack", 63, 3.78),
          ("headFront", 95.76, 20.16), ("ex_smile", 118.44, 120.96)]
# The square of the design frame the icon shows (x, y, side) and its badge.
CROP = (52.0, 0.0, 270)
BADGE_RADIUS = 0.47  # of the side
VIOLET = (0xB0, 0x6B, 0xFF)
PINK = (0xFF, 0x5F, 0xD8)
SIZES = [16, 24, 32, 48, 64, 128, 256]


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced -> (w, h, [r, g, b, a] * w * h)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise SystemExit(f"{path}: needs 8-bit RGB(A), non-interlaced")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    out, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        for x in range(w):
            px = line[x * bpp:x * bpp + bpp]
            out.extend(px if bpp == 4 else px + b"\xff")
    return w, h, out


def compose(png_dir):
    """Premultiplied float RGBA canvas of CROP's side, badge then layers."""
    cx, cy, side = CROP
    canvas = [[0.0, 0.0, 0.0, 0.0] for _ in range(side * side)]
    centre, radius = side / 2, side * BADGE_RADIUS
    for y in range(side):
        for x in range(side):
            d = ((x + 0.5 - centre) ** 2 + (y + 0.5 - centre) ** 2) ** 0.5
            cover = min(max(radius - d + 0.5, 0.0), 1.0)
            t = x / (side - 1)
            colour = [(VIOLET[i] + (PINK[i] - VIOLET[i]) * t) / 255 for i in range(3)]
            canvas[y * side + x] = [c * cover for c in colour] + [cover]
    for name, lx, ly in LAYERS:
        w, h, px = read_png(f"{png_dir}/{name}.png")
        ox, oy = round(lx - cx), round(ly - cy)
        for y in range(max(0, -oy), min(h, side - oy)):
            for x in range(max(0, -ox), min(w, side - ox)):
                i = (y * w + x) * 4
                a = px[i + 3] / 255
                if a == 0:
                    continue
                dst = canvas[(y + oy) * side + x + ox]
                for k in range(3):
                    dst[k] = px[i + k] / 255 * a + dst[k] * (1 - a)
                dst[3] = a + dst[3] * (1 - a)
    return side, canvas


def weights(src, dst):
    """Per output index: (source index, share) pairs of an area average."""
    ratio = src / dst
    table = []
    for o in range(dst):
        lo, hi = o * ratio, (o + 1) * ratio
        row, i = [], int(lo)
        while i < hi and i < src:
            share = min(hi, i + 1) - max(lo, i)
            if share > 0:
                row.append((i, share / ratio))
            i += 1
        table.append(row)
    return table


def resample(side, canvas, size):
    """Straight-alpha RGBA bytes, size x size, top row first."""
    table = weights(side, size)
    out = bytearray()
    for oy in range(size):
        for ox in range(size):
            acc = [0.0] * 4
            for sy, wy in table[oy]:
                for sx, wx in table[ox]:
                    p = canvas[sy * side + sx]
                    w = wx * wy
                    for k in range(4):
                        acc[k] += p[k] * w
            a = acc[3]
            rgb = [acc[k] / a if a > 0 else 0.0 for k in range(3)]
            out.extend(min(255, round(v * 255)) for v in rgb + [a])
    return out


def png_bytes(size, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgba[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def dib_bytes(size, rgba):
    """BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask (set where transparent)."""
    mask_stride = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4 + size * mask_stride, 0, 0, 0, 0)
    pixels, mask = bytearray(), bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            pixels.extend((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.extend(bits)
    return header + pixels + mask


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    side, canvas = compose(sys.argv[1])
    images = []
    for size in SIZES:
        rgba = resample(side, canvas, size)
        images.append((size, png_bytes(size, rgba) if size == 256 else dib_bytes(size, rgba)))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, blobs = b"", b""
    for size, blob in images:
        dim = 0 if size == 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    with open(sys.argv[2] + ".tmp", "wb") as out:
        out.write(header + directory + blobs)
    os.replace(sys.argv[2] + ".tmp", sys.argv[2])


if __name__ == "__main__":
    main()
