#!/usr/bin/env python3
"""Draws the project's icons as 8-bit RGB PNG files (no alpha), with the standard library only.

The splatting icon is a small density field: a few Gaussian bumps mapped through the panel's
default five-colour scale over a light background. The host's generic interactor icon is a
plain cursor-like arrow.
"""
import math
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


SCALE = [(0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 0), (79, 0, 0)]


def scale_color(p):
    p = min(max(p, 0.0), 1.0) * (len(SCALE) - 1)
    i = min(int(p), len(SCALE) - 2)
    t = p - i
    return tuple(round(a + t * (b - a)) for a, b in zip(SCALE[i], SCALE[i + 1]))


def splat_pixel(x, y):
    bumps = [(40, 48, 14, 1.0), (86, 70, 18, 0.8), (62, 96, 10, 0.6), (92, 30, 9, 0.5)]
    d = sum(w * math.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s)) for cx, cy, s, w in bumps)
    if d < 0.02:
        return (245, 245, 245)
    return scale_color((d / 1.1) ** (1 / 3))


def arrow_pixel(x, y):
    inside = x >= 8 and y >= 8 and (x - 8) <= (y - 8) * 0.6 and y <= 44
    return (40, 40, 40) if inside else (235, 235, 235)


if __name__ == "__main__":
    write_png(sys.argv[1], 128, 128, splat_pixel)
    write_png(sys.argv[2], 48, 48, arrow_pixel)
