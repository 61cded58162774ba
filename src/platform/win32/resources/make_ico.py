#!/usr/bin/env python3
"""Builds the program's multi-size icon from the 256-pixel application PNG.

make_ico.py INPUT.png OUTPUT.ico: writes an icon file with images of 256,
128, 64, 48, 40, 32, 24, 20 and 16 pixels, all 32 bits per pixel: the
small and large icon sizes of 100 % to 250 % display scale among them. The 256-pixel image
is the PNG itself (the icon format stores large images PNG-compressed);
the smaller ones are box-filtered down from it and stored as bitmaps with
their alpha channel and an AND mask. Only the standard library is used.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "cmake"))
from png_to_rgba import decode  # noqa: E402  (shared PNG decoder of the build)

SIZES = (256, 128, 64, 48, 40, 32, 24, 20, 16)


def fail(message: str) -> None:
    sys.stderr.write(f"make_ico: {message}\n")
    sys.exit(1)


def weights(source: int, target: int):
    """For each target pixel, the source pixels it covers and by how much."""
    scale = source / target
    spans = []
    for t in range(target):
        start, end = t * scale, (t + 1) * scale
        span = []
        s = int(start)
        while s < end and s < source:
            cover = min(end, s + 1) - max(start, s)
            if cover > 0:
                span.append((s, cover / scale))
            s += 1
        spans.append(span)
    return spans


def downscale(width: int, height: int, rgba: bytes, size: int) -> bytes:
    """Area-averages in premultiplied alpha, so transparent pixels lend no colour."""
    pre = []
    for i in range(0, len(rgba), 4):
        a = rgba[i + 3] / 255.0
        pre.append((rgba[i] * a, rgba[i + 1] * a, rgba[i + 2] * a, float(rgba[i + 3])))
    xs, ys = weights(width, size), weights(height, size)
    rows = []  # horizontal pass: height rows of `size` pixels
    for y in range(height):
        base = y * width
        row = []
        for span in xs:
            r = g = b = a = 0.0
            for s, w in span:
                pr, pg, pb, pa = pre[base + s]
                r += pr * w
                g += pg * w
                b += pb * w
                a += pa * w
            row.append((r, g, b, a))
        rows.append(row)
    out = bytearray()
    for span in ys:
        for x in range(size):
            r = g = b = a = 0.0
            for s, w in span:
                pr, pg, pb, pa = rows[s][x]
                r += pr * w
                g += pg * w
                b += pb * w
                a += pa * w
            if a <= 0.0:
                out += b"\0\0\0\0"
                continue
            k = 255.0 / a
            out += bytes(min(255, round(v)) for v in (r * k, g * k, b * k, a))
    return bytes(out)


def bitmap_entry(size: int, rgba: bytes) -> bytes:
    """BITMAPINFOHEADER (double height: colour plus mask), BGRA rows bottom-up, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    stride = size * 4
    pixels = bytearray()
    for y in range(size - 1, -1, -1):
        line = rgba[y * stride:(y + 1) * stride]
        for i in range(0, stride, 4):
            pixels += bytes((line[i + 2], line[i + 1], line[i], line[i + 3]))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_stride)
        for x in range(size):
            if rgba[(y * size + x) * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def main() -> int:
    source, output = sys.argv[1:3]
    png = open(source, "rb").read()
    width, height, rgba = decode(png)
    if (width, height) != (256, 256):
        fail(f"the application icon must be 256 x 256 pixels, not {width} x {height}")
    images = []
    for size in SIZES:
        images.append(png if size == 256 else bitmap_entry(size, downscale(width, height, rgba, size)))
    directory = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = len(directory) + 16 * len(SIZES)
    entries = b""
    for size, data in zip(SIZES, images):
        dimension = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    tmp = output + ".tmp"
    with open(tmp, "wb") as handle:
        handle.write(directory + entries + b"".join(images))
    os.replace(tmp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
