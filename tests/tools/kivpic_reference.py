#!/usr/bin/python3
# Decodes a picture file that kivpic wrote with the reference decoders
# (netpbm's pcxtoppm, Pillow; the "KIV0" file by its documented layout),
# gives each pixel the colour its mode shows, and compares with the source
# image over 8 x 8 blocks (dithering keeps an area's average colour).
# Prints "pixels=WxH agree=yes|no block_error=E" and exits 1 on any failure.
# Usage: kivpic_reference.py SOURCE_IMAGE PICTURE MODE [SCALED_W SCALED_H]
import io
import struct
import subprocess
import sys

from PIL import Image


def rgbi(c):
    i = 0x55 if c & 8 else 0
    r, g, b = (0xAA if c & 4 else 0) + i, (0xAA if c & 2 else 0) + i, (0xAA if c & 1 else 0) + i
    if c & 15 == 6:
        g = 0x55
    return (r, g, b)


def cga_colours(header, mode):
    b16, b19 = header[16], header[19]
    background = ((b19 & 0x20) >> 1) | (b16 >> 4)
    if mode == 6:
        return [(0, 0, 0), rgbi(background & 15)]
    bright = 8 if background & 0x10 else 0
    if mode == 5:
        base = [0, 3, 4, 7]
    elif (b19 & 0x40) >> 6:
        base = [0, 3, 5, 7]
    else:
        base = [0, 2, 4, 6]
    return [rgbi(background & 15)] + [rgbi(c | bright) for c in base[1:]]


def ppm(path, *options):
    out = subprocess.run(["pcxtoppm", *options, path], check=True, capture_output=True).stdout
    return Image.open(io.BytesIO(out)).convert("RGB")


def raw_pcx(width, values):
    # One row of 2-bit pixels, written without runs (every byte below C0h).
    data = bytearray()
    for i in range(0, len(values), 4):
        byte = 0
        for k, v in enumerate(values[i:i + 4]):
            byte |= v << (6 - 2 * k)
        data += bytes([byte]) if byte < 0xC0 else bytes([0xC1, byte])
    data += bytes(1)  # the row is 2 bytes, as the header says
    header = struct.pack("<BBBBhhhhhh", 10, 5, 1, 2, 0, 0, width - 1, 0, 320, 200)
    header += bytes(48) + bytes([0, 1]) + struct.pack("<H", 2) + bytes(60)
    return header + bytes(data)


def std_palette_indices(picture, width, height):
    # pcxtoppm's standard palette, learnt from a file of the four values.
    import os
    import tempfile
    with tempfile.NamedTemporaryFile(suffix=".PCX", delete=False) as f:
        f.write(raw_pcx(4, [0, 1, 2, 3]))
        name = f.name
    try:
        calib = ppm(name, "-stdpalette")
    finally:
        os.unlink(name)
    lookup = {calib.getpixel((v, 0)): v for v in range(4)}
    if len(lookup) != 4:
        sys.exit("pcxtoppm's standard palette does not tell the four values apart")
    decoded = ppm(picture, "-stdpalette")
    return [[lookup[decoded.getpixel((x, y))] for x in range(width)] for y in range(height)]


def decode(picture, mode):
    data = open(picture, "rb").read()
    agree = True
    if mode == 19:
        if data[:4] != b"KIV0":
            sys.exit("no KIV0 magic")
        x0, y0, x1, y1 = struct.unpack("<hhhh", data[4:12])
        w, h = x1 - x0 + 1, y1 - y0 + 1
        dac = data[12:780]
        widen = lambda v: (v << 2) | (v >> 4)
        colours = [tuple(widen(dac[3 * k + j]) for j in range(3)) for k in range(256)]
        if len(data) != 780 + w * h:
            sys.exit("KIV0 file of %d bytes for %d x %d" % (len(data), w, h))
        pixels = data[780:]
        return w, h, [[colours[pixels[y * w + x]] for x in range(w)] for y in range(h)], agree
    header = data[:128]
    x0, y0, x1, y1 = struct.unpack("<hhhh", header[4:12])
    w, h = x1 - x0 + 1, y1 - y0 + 1
    if mode in (13, 14, 16, 18):
        pillow = Image.open(picture).convert("RGB")
        netpbm = ppm(picture)
        agree = pillow.size == (w, h) and list(pillow.getdata()) == list(netpbm.getdata())
        return w, h, [[pillow.getpixel((x, y)) for x in range(w)] for y in range(h)], agree
    colours = cga_colours(header, mode)
    if mode == 6:
        # The file holds the complement of video memory.
        pillow = Image.open(picture)
        netpbm = ppm(picture, "-stdpalette")
        bits = [[1 - (1 if pillow.getpixel((x, y)) else 0) for x in range(w)] for y in range(h)]
        agree = all((netpbm.getpixel((x, y)) != (0, 0, 0)) == (bits[y][x] == 0) for y in range(h) for x in range(w))
        return w, h, [[colours[bits[y][x]] for x in range(w)] for y in range(h)], agree
    values = std_palette_indices(picture, w, h)
    return w, h, [[colours[values[y][x]] for x in range(w)] for y in range(h)], agree


def block_error(source, w, h, pixels):
    src = source.convert("RGB")
    total, blocks = 0.0, 0
    for by in range(0, h - 7, 8):
        for bx in range(0, w - 7, 8):
            for k in range(3):
                a = sum(src.getpixel((bx + i, by + j))[k] for i in range(8) for j in range(8)) / 64
                b = sum(pixels[by + j][bx + i][k] for i in range(8) for j in range(8)) / 64
                total += abs(a - b)
            blocks += 1
    return total / (3 * blocks) if blocks else 0.0


def main():
    source = Image.open(sys.argv[1])
    mode = int(sys.argv[3])
    w, h, pixels, agree = decode(sys.argv[2], mode)
    if len(sys.argv) > 5:
        source = source.convert("RGB").resize((int(sys.argv[4]), int(sys.argv[5])), Image.BILINEAR)
    if source.size != (w, h):
        print("pixels=%dx%d agree=%s size differs from the source %dx%d" % (w, h, "yes" if agree else "no", *source.size))
        return 1
    error = block_error(source, w, h, pixels)
    print("pixels=%dx%d agree=%s block_error=%.1f" % (w, h, "yes" if agree else "no", error))
    return 0 if agree else 1


sys.exit(main())
