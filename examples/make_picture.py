#!/usr/bin/env python3
"""Draws the demo's picture, examples/picture.png: 960 x 160, RGB.

A colour gradient (deep blue to orange across, darker towards the bottom)
with a few shapes on it: three discs, a white frame and a row of bars.
Run once; the picture is kept in the repository. Needs only Python 3.
"""
import struct
import sys
import zlib

W, H = 960, 160


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def background(x, y):
    left, middle, right = (20, 40, 140), (150, 40, 160), (250, 150, 30)
    t = x / (W - 1)
    c = mix(left, middle, t * 2) if t < 0.5 else mix(middle, right, (t - 0.5) * 2)
    shade = 1.0 - 0.45 * y / (H - 1)
    return tuple(int(v * shade) for v in c)


DISCS = [(150, 80, 50, (255, 220, 60)), (330, 95, 38, (60, 220, 200)), (480, 70, 28, (250, 250, 250))]
FRAME = (600, 20, 930, 140, 4)  # left, top, right, bottom, thickness
BARS = [(630 + i * 36, 28, 100 - (i * 37) % 70) for i in range(8)]  # x, width, height


def pixel(x, y):
    for cx, cy, r, colour in DISCS:
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            return colour
    l, t, r, b, k = FRAME
    inside = l <= x <= r and t <= y <= b
    if inside and not (l + k <= x <= r - k and t + k <= y <= b - k):
        return (255, 255, 255)
    for bx, bw, bh in BARS:
        if bx <= x < bx + bw - 8 and b - k - 6 - bh <= y < b - k - 6:
            return mix((60, 200, 80), (230, 60, 40), bh / 100)
    return background(x, y)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(row, prev):
    """The row with the PNG filter that gives the smallest sum of bytes."""
    candidates = []
    for kind in range(5):
        out = bytearray([kind])
        for i, v in enumerate(row):
            a = row[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            out.append((v - pred) & 0xFF)
        candidates.append(out)
    return min(candidates, key=lambda o: sum(v if v < 128 else 256 - v for v in o[1:]))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    raw = bytearray()
    prev = bytes(W * 3)
    for y in range(H):
        row = bytes(v for x in range(W) for v in pixel(x, y))
        raw += filtered(row, prev)
        prev = row
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "picture.png")
