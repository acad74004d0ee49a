#!/usr/bin/env python3
"""Makes the bitmap graphic's test fixtures and their expected pixels.

Every image file comes with NAME.rgba: width and height (32-bit little-endian) and then the
pixels top row first as red, green, blue, alpha bytes. The expected pixels are the source
pixels that this script encodes, never the output of the reader under test. Files are
written by this script's own encoders (python3 struct and zlib) or by ImageMagick's convert
from a source image that this script made; manifest.txt lists each file with its kind.

Run: python3 make_fixtures.py [output folder]   (default: fixtures/ beside this script)
"""
import os
import struct
import subprocess
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
manifest = []


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def expect(name, w, h, rgba):
    assert len(rgba) == w * h, name
    data = struct.pack("<II", w, h) + b"".join(bytes(p) for p in rgba)
    write(name + ".rgba", data)


def add(kind, name, *info):
    manifest.append(" ".join([kind, name] + [str(i) for i in info]))


# ---------------------------------------------------------------- source images

def sample(x, y, c, bits):
    return (x * 37 + y * 91 + c * 53 + x * y * 7 + 11) % (1 << bits)


def rgb_image(w, h):
    return [[(sample(x, y, 0, 8), sample(x, y, 1, 8), sample(x, y, 2, 8)) for x in range(w)] for y in range(h)]


def palette_colors(n):
    return [((i * 67 + 13) % 256, (i * 149 + 7) % 256, (i * 29 + 101) % 256) for i in range(n)]


def expand5(v):
    return (v << 3) | (v >> 2)


def expand6(v):
    return (v << 2) | (v >> 4)


# ---------------------------------------------------------------- BMP writer

def pack_row(values, bits):
    out = bytearray()
    if bits >= 8:
        for v in values:
            out += int(v).to_bytes(bits // 8, "little")
    else:
        acc, n = 0, 0
        for v in values:
            acc = (acc << bits) | v
            n += bits
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
        if n:
            out.append(acc << (8 - n))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def bmp(header_size, w, h, bits, rows, compression=0, palette=None, clr_used=0, masks=None, data=None,
        size_image=None, top_down=False):
    """rows: top row first, each a list of pixel values; data replaces the packed rows."""
    if data is None:
        ordered = rows if top_down else list(reversed(rows))
        data = b"".join(pack_row(r, bits) for r in ordered)
    if header_size == 12:
        head = struct.pack("<IHHHH", 12, w, h, 1, bits)
        table = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in (palette or []))
    else:
        head = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, bits, compression,
                           len(data) if size_image is None else size_image, 2835, 2835, clr_used, 0)
        table = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in (palette or []))
    if masks:
        head += struct.pack("<III", *masks)
    off = 14 + len(head) + len(table)
    return b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off) + head + table + data


def indexed_fixture(name, header_size, bits, w, h, clr_used=0, top_down=False):
    n = 1 << bits
    colors = palette_colors(n)
    idx = [[sample(x, y, 0, bits) for x in range(w)] for y in range(h)]
    table = colors if not clr_used else colors[:clr_used]
    if clr_used:
        idx = [[v % clr_used for v in row] for row in idx]
    write(name, bmp(header_size, w, h, bits, idx, palette=table, clr_used=clr_used, top_down=top_down))
    expect(name, w, h, [colors[v] + (255,) for row in idx for v in row])
    add("bmp", name, bits)


def rgb_fixture(name, header_size, bits, w, h, top_down=False, clr_used=0):
    img = rgb_image(w, h)
    if bits == 24:
        rows = [[b | (g << 8) | (r << 16) for (r, g, b) in row] for row in img]
    else:
        rows = [[b | (g << 8) | (r << 16) | (255 << 24) for (r, g, b) in row] for row in img]
    palette = palette_colors(clr_used) if clr_used else None
    write(name, bmp(header_size, w, h, bits, rows, top_down=top_down, palette=palette, clr_used=clr_used))
    expect(name, w, h, [p + (255,) for row in img for p in row])
    add("bmp", name, bits)


def sixteen_fixture(name, w, h, rgb565, bitfields):
    rows, exp = [], []
    for y in range(h):
        row = []
        for x in range(w):
            r, g, b = sample(x, y, 0, 5), sample(x, y, 1, 6 if rgb565 else 5), sample(x, y, 2, 5)
            if rgb565:
                row.append((r << 11) | (g << 5) | b)
                exp.append((expand5(r), expand6(g), expand5(b), 255))
            else:
                row.append((r << 10) | (g << 5) | b)
                exp.append((expand5(r), expand5(g), expand5(b), 255))
        rows.append(row)
    masks = ((0xF800, 0x07E0, 0x001F) if rgb565 else (0x7C00, 0x03E0, 0x001F)) if bitfields else None
    write(name, bmp(40, w, h, 16, rows, compression=3 if bitfields else 0, masks=masks))
    expect(name, w, h, exp)
    add("bmp", name, 16)


def bitfields32_fixture(name, w, h):
    img = rgb_image(w, h)
    rows = [[b | (g << 8) | (r << 16) for (r, g, b) in row] for row in img]
    write(name, bmp(40, w, h, 32, rows, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
    expect(name, w, h, [p + (255,) for row in img for p in row])
    add("bmp", name, 32)


# Run-length encoders. The target images hold stretches of index 0 that the data skips with
# deltas and an early end of bitmap; those pixels are expected as palette entry 0.

def rle8_encode(rows):
    """rows: bottom row first. Uses encoded runs, absolute runs (odd and even), deltas, end of bitmap."""
    out = bytearray()
    h = len(rows)
    last_named = max((i for i, r in enumerate(rows) if any(r)), default=-1)
    for y, row in enumerate(rows):
        if y > last_named:
            break
        x, w = 0, len(row)
        while x < w:
            # Skip a stretch of zeros of 4 or more with a delta.
            z = x
            while z < w and row[z] == 0:
                z += 1
            if z - x >= 4 and z < w:
                out += bytes([0, 2, z - x, 0])
                x = z
                continue
            run = 1
            while x + run < w and row[x + run] == row[x] and run < 255:
                run += 1
            if run >= 2:
                out += bytes([run, row[x]])
                x += run
                continue
            # Absolute stretch of differing pixels.
            end = x
            while end < w and end - x < 255 and (end + 1 >= w or row[end + 1] != row[end]):
                end += 1
            n = end - x
            if n >= 3:
                out += bytes([0, n]) + bytes(row[x:end]) + (b"\0" if n % 2 else b"")
                x = end
            else:
                out += bytes([1, row[x]])
                x += 1
        out += bytes([0, 0]) if y < last_named else b""
    out += bytes([0, 1])
    return bytes(out)


def rle4_encode(rows):
    out = bytearray()
    last_named = max((i for i, r in enumerate(rows) if any(r)), default=-1)
    for y, row in enumerate(rows):
        if y > last_named:
            break
        x, w = 0, len(row)
        while x < w:
            z = x
            while z < w and row[z] == 0:
                z += 1
            if z - x >= 5 and z < w:
                out += bytes([0, 2, z - x, 0])
                x = z
                continue
            # Encoded run of two alternating nibbles (or one repeated).
            a = row[x]
            b = row[x + 1] if x + 1 < w else a
            run = 0
            while x + run < w and run < 255 and row[x + run] == (a if run % 2 == 0 else b):
                run += 1
            if run >= 4:
                out += bytes([run, (a << 4) | b])
                x += run
                continue
            n = min(w - x, 9 if (x + y) % 2 else 6)
            if n >= 3:
                vals = row[x:x + n]
                packed = bytearray()
                for i in range(0, n, 2):
                    packed.append((vals[i] << 4) | (vals[i + 1] if i + 1 < n else 0))
                out += bytes([0, n]) + packed + (b"\0" if len(packed) % 2 else b"")
                x += n
            else:
                out += bytes([1, row[x] << 4])
                x += 1
        out += bytes([0, 0]) if y < last_named else b""
    out += bytes([0, 1])
    return bytes(out)


def rle_fixture(name, bits, w, h):
    n = 1 << bits
    colors = palette_colors(n)
    idx = []
    for y in range(h):
        row = []
        for x in range(w):
            if y == h - 1 or y == h - 2:
                v = 0                      # top rows skipped by the end of bitmap
            elif 3 <= x < 9 and y % 3 == 1:
                v = 0                      # skipped by a delta
            elif x >= 12:
                v = (y % (n - 1)) + 1      # long encoded run
            elif y % 2:
                v = sample(x, y, 0, bits) or 1
            else:
                v = ((x // 2) % 3) + 1     # short runs
            row.append(v)
        idx.append(row)
    bottom_up = list(reversed(idx))
    data = rle8_encode(bottom_up) if bits == 8 else rle4_encode(bottom_up)
    write(name, bmp(40, w, h, bits, None, compression=1 if bits == 8 else 2, palette=colors, data=data))
    expect(name, w, h, [colors[v] + (255,) for row in idx for v in row])
    add("bmp", name, bits)


# ---------------------------------------------------------------- TGA writer

def tga(w, h, bpp, pixels_bottom_up, image_type=2, descriptor=0, ident=b"", color_map=None):
    """color_map: (entries, bits per entry) of a colour map that lies between the identification
    and the pixels; each entry takes whole bytes (15 bits in 2)."""
    entries, entry_bits = color_map or (0, 0)
    head = struct.pack("<BBBHHBHHHHBB", len(ident), 1 if color_map else 0, image_type, 0, entries, entry_bits, 0, 0,
                       w, h, bpp, descriptor)
    table = bytes((i * 41 + 3) % 256 for i in range(entries * ((entry_bits + 7) // 8)))
    return head + ident + table + pixels_bottom_up


def tga_fixture(name, bpp, w, h, top_down=False, ident=b"", color_map=None):
    exp, rows = [], []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            if bpp in (15, 16):
                r, g, b = sample(x, y, 0, 5), sample(x, y, 1, 5), sample(x, y, 2, 5)
                v = (r << 10) | (g << 5) | b | ((x & 1) << 15)   # the top bit is kept, not a colour
                row += struct.pack("<H", v)
                exp.append((expand5(r), expand5(g), expand5(b), 255))
            else:
                r, g, b = sample(x, y, 0, 8), sample(x, y, 1, 8), sample(x, y, 2, 8)
                a = sample(x, y, 3, 8)
                row += bytes([b, g, r]) + (bytes([a]) if bpp == 32 else b"")
                exp.append((r, g, b, a if bpp == 32 else 255))
        rows.append(bytes(row))
    data = b"".join(rows if top_down else reversed(rows))
    write(name, tga(w, h, bpp, data, descriptor=(0x20 if top_down else 0) | (8 if bpp == 32 else 0), ident=ident,
                    color_map=color_map))
    expect(name, w, h, exp)
    add("tga", name, 16 if bpp == 15 else bpp)


# ---------------------------------------------------------------- PNG writer

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_png_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filter_rows(rows, bpp):
    out, prev = bytearray(), bytes(len(rows[0])) if rows else b""
    for i, row in enumerate(rows):
        f = i % 5
        line = bytearray([f])
        for j, v in enumerate(row):
            a = row[j - bpp] if j >= bpp else 0
            b = prev[j]
            c = prev[j - bpp] if j >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            line.append((v - pred) & 0xFF)
        out += line
        prev = row
    return bytes(out)


def png(w, h, depth, ctype, pixels, interlace=0, plte=None, trns=None, idat_split=1, extra=b""):
    """pixels[y][x]: tuple of samples at the bit depth."""
    ch = CHANNELS[ctype]
    bpp = max(1, ch * depth // 8)
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for (x0, y0, dx, dy) in passes:
        xs, ys = list(range(x0, w, dx)), list(range(y0, h, dy))
        if not xs or not ys:
            continue
        rows = [pack_png_row([s for x in xs for s in pixels[y][x]], depth) for y in ys]
        raw += filter_rows(rows, bpp)
    comp = zlib.compress(bytes(raw), 9)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    out += extra
    if plte is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    step = (len(comp) + idat_split - 1) // idat_split
    for i in range(0, len(comp), step):
        out += chunk(b"IDAT", comp[i:i + step])
    return out + chunk(b"IEND", b"")


def scale(v, depth):
    if depth == 16:
        return v >> 8
    if depth == 8:
        return v
    return v * 255 // ((1 << depth) - 1)


def png_fixture(name, ctype, depth, interlace, w=13, h=11, trns=False, idat_split=1):
    ch = CHANNELS[ctype]
    pixels = [[tuple(sample(x, y, c, depth) for c in range(ch)) for x in range(w)] for y in range(h)]
    plte = trns_data = None
    exp = []
    if ctype == 3:
        n = min(1 << depth, 200)
        plte = palette_colors(n)
        pixels = [[(p[0] % n,) for p in row] for row in pixels]
        alphas = [(i * 41) % 256 for i in range(n // 2)] if trns else []
        trns_data = bytes(alphas) if trns else None
    elif ctype == 0 and trns:
        key = pixels[1][2][0]
        trns_data = struct.pack(">H", key)
    elif ctype == 2 and trns:
        key = pixels[1][2]
        trns_data = struct.pack(">HHH", *key)
    for row in pixels:
        for p in row:
            if ctype == 0:
                g = scale(p[0], depth)
                exp.append((g, g, g, 0 if trns and p[0] == key else 255))
            elif ctype == 2:
                exp.append(tuple(scale(s, depth) for s in p) + ((0 if trns and p == key else 255),))
            elif ctype == 3:
                a = alphas[p[0]] if trns and p[0] < len(alphas) else 255
                exp.append(tuple(plte[p[0]]) + (a,))
            elif ctype == 4:
                g = scale(p[0], depth)
                exp.append((g, g, g, scale(p[1], depth)))
            else:
                exp.append(tuple(scale(s, depth) for s in p))
    write(name, png(w, h, depth, ctype, pixels, interlace, plte, trns_data, idat_split))
    expect(name, w, h, exp)
    add("png", name, depth, ctype, interlace)


# ---------------------------------------------------------------- ImageMagick

def magick(name, src_rgba, w, h, target, args, kind, *info):
    """Converts a source image made here (raw RGBA) with ImageMagick; expected = the source."""
    raw = os.path.join(OUT, "_source.rgba")
    with open(raw, "wb") as f:
        f.write(b"".join(bytes(p) for p in src_rgba))
    subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", f"rgba:{raw}", *args, f"{target}{os.path.join(OUT, name)}"],
                   check=True)
    os.remove(raw)
    expect(name, w, h, src_rgba)
    add(kind, name, *info)


def main():
    os.makedirs(OUT, exist_ok=True)
    for f in os.listdir(OUT):
        os.remove(os.path.join(OUT, f))

    for bits in (1, 4, 8):
        indexed_fixture(f"bmp_core_{bits}.bmp", 12, bits, 7, 5)
        indexed_fixture(f"bmp_info_{bits}.bmp", 40, bits, 9, 6)
    indexed_fixture("bmp_info_8_clrused16.bmp", 40, 8, 5, 3, clr_used=16)
    indexed_fixture("bmp_info_4_topdown.bmp", 40, 4, 11, 4, top_down=True)
    rgb_fixture("bmp_core_24.bmp", 12, 24, 5, 4)
    rgb_fixture("bmp_info_24.bmp", 40, 24, 7, 5)
    rgb_fixture("bmp_info_24_topdown.bmp", 40, 24, 7, 5, top_down=True)
    rgb_fixture("bmp_info_24_clrused2.bmp", 40, 24, 3, 2, clr_used=2)
    rgb_fixture("bmp_info_32.bmp", 40, 32, 6, 3)
    sixteen_fixture("bmp_16_555_rgb.bmp", 7, 4, rgb565=False, bitfields=False)
    sixteen_fixture("bmp_16_555_bitfields.bmp", 6, 3, rgb565=False, bitfields=True)
    sixteen_fixture("bmp_16_565_bitfields.bmp", 5, 4, rgb565=True, bitfields=True)
    bitfields32_fixture("bmp_32_bitfields.bmp", 5, 3)
    rle_fixture("bmp_rle8.bmp", 8, 19, 9)
    rle_fixture("bmp_rle4.bmp", 4, 21, 9)

    tga_fixture("tga_15.tga", 15, 5, 3)
    tga_fixture("tga_16.tga", 16, 6, 4)
    tga_fixture("tga_24.tga", 24, 7, 3)
    tga_fixture("tga_32.tga", 32, 5, 4)
    tga_fixture("tga_32_topdown_id.tga", 32, 4, 3, top_down=True, ident=b"vesk")
    # A true-colour file may still carry a colour map: 9 entries of 15 bits take 18 bytes, skipped.
    tga_fixture("tga_24_colormap.tga", 24, 5, 3, ident=b"id", color_map=(9, 15))

    for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            for interlace in (0, 1):
                png_fixture(f"png_t{ctype}_d{depth}_i{interlace}.png", ctype, depth, interlace)
    png_fixture("png_t0_d4_trns.png", 0, 4, 0, trns=True)
    png_fixture("png_t0_d16_trns.png", 0, 16, 1, trns=True)
    png_fixture("png_t2_d8_trns.png", 2, 8, 0, trns=True)
    png_fixture("png_t2_d16_trns.png", 2, 16, 0, trns=True)
    png_fixture("png_t3_d8_trns.png", 3, 8, 1, trns=True)
    png_fixture("png_t3_d2_trns.png", 3, 2, 0, trns=True)
    png_fixture("png_t6_d8_split.png", 6, 8, 0, idat_split=5)
    png_fixture("png_t2_d8_1x1_i1.png", 2, 8, 1, w=1, h=1)
    png_fixture("png_t6_d8_3x2_i1.png", 6, 8, 1, w=3, h=2)

    # ImageMagick: independent encoders for BMP (40- and 12-byte headers), TGA and PNG.
    w, h = 9, 5
    opaque = [(sample(x, y, 0, 8), sample(x, y, 1, 8), sample(x, y, 2, 8), 255) for y in range(h) for x in range(w)]
    alpha = [(sample(x, y, 0, 8), sample(x, y, 1, 8), sample(x, y, 2, 8), sample(x, y, 3, 8))
             for y in range(h) for x in range(w)]
    few = [((x // 3) * 80 % 256, (y * 60) % 256, 200 if (x + y) % 2 else 40, 255) for y in range(h) for x in range(w)]
    magick("im_bmp3_24.bmp", opaque, w, h, "BMP3:", ("-type", "TrueColor"), "bmp", 24)
    magick("im_bmp3_8.bmp", few, w, h, "BMP3:", ("-type", "Palette"), "bmp", 8)
    magick("im_bmp2_24.bmp", opaque, w, h, "BMP2:", ("-type", "TrueColor"), "bmp", 24)
    # ImageMagick writes raw input rows as they come and labels them by the -orient given:
    # flipped and labelled bottom-left, or as they are and labelled top-left.
    magick("im_tga_24.tga", opaque, w, h, "TGA:", ("-alpha", "off", "-compress", "none", "-flip", "-orient",
                                                   "BottomLeft"), "tga", 24)
    magick("im_tga_32.tga", alpha, w, h, "TGA:", ("-compress", "none", "-orient", "TopLeft"), "tga", 32)
    magick("im_png24.png", opaque, w, h, "PNG24:", ("-strip",), "png", 8, 2, 0)
    magick("im_png32.png", alpha, w, h, "PNG32:", ("-strip",), "png", 8, 6, 0)
    magick("im_png8.png", few, w, h, "PNG8:", ("-strip",), "png", 8, 3, 0)
    magick("im_png48_interlaced.png", opaque, w, h, "PNG48:", ("-strip", "-interlace", "PNG"), "png", 16, 2, 1)

    # A run-length TGA (type 10): the reader gives the size and bit count, its pixels not read.
    raw = os.path.join(OUT, "_source.rgba")
    with open(raw, "wb") as f:
        f.write(b"".join(bytes(p) for p in opaque))
    subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", f"rgba:{raw}", "-alpha", "off", "-compress", "RLE",
                    "TGA:" + os.path.join(OUT, "im_tga_rle.tga")], check=True)
    os.remove(raw)
    expect("im_tga_rle.tga", w, h, [(0, 0, 0, 255)] * (w * h))
    add("tga_unread", "im_tga_rle.tga", 24)

    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
