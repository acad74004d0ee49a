#!/usr/bin/env python3
# Expected values of the hue/luminance/saturation tests in ColorsTest.cpp, computed with
# exact rational arithmetic (python3 fractions): every extended-precision operation is
# rounded to a 64-bit significand and every stored value to a 24-bit one, half to even.
from fractions import Fraction as F
import struct


def rnd(x, bits):
    if x == 0:
        return F(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while F(2) ** e > x:
        e -= 1
    while F(2) ** (e + 1) <= x:
        e += 1
    scale = F(2) ** (bits - 1 - e)
    m = x * scale
    n = m.numerator // m.denominator
    rest = m - n
    if rest > F(1, 2) or (rest == F(1, 2) and n % 2 == 1):
        n += 1
    return sign * F(n) / scale


def ext(x):
    return rnd(x, 64)


def single(x):
    return rnd(x, 24)


INV255 = ext(F(1, 255))
THIRD = ext(F(1, 3))
TWO_THIRDS = ext(F(2, 3))
HUE = ext(F(71, 425))


def rgb_to_hls(c):
    r = single(ext((c & 0xFF) * INV255))
    g = single(ext(((c >> 8) & 0xFF) * INV255))
    b = single(ext(((c >> 16) & 0xFF) * INV255))
    mn, mx = min(r, g, b), max(r, g, b)
    l = single(ext(ext(mx + mn) * F(1, 2)))
    d = single(ext(mx - mn))
    if d == 0:
        return F(0), l, F(0)
    if l < F(1, 2):
        s = single(ext(d / ext(mx + mn)))
    else:
        s = single(ext(d / ext(ext(2 - mx) - mn)))
    if r == mx:
        h = single(ext(ext(g - b) / d))
    elif g == mx:
        h = single(ext(ext(ext(b - r) / d) + 2))
    else:
        h = single(ext(ext(ext(r - g) / d) + 4))
    return single(ext(h * HUE)), l, s


def hue_to_value(p, q, t):
    if t < 0:
        t = single(ext(t + 1))
    elif t > 1:
        t = single(ext(t - 1))
    if 6 * t < 1:
        return single(ext(p + ext(ext(ext(q - p) * t) * 6)))
    if 2 * t < 1:
        return q
    if 3 * t < 2:
        return single(ext(p + ext(ext(ext(q - p) * ext(TWO_THIRDS - t)) * 6)))
    return p


def round_byte(x):
    n = x.numerator // x.denominator
    rest = x - n
    if rest > F(1, 2) or (rest == F(1, 2) and n % 2 == 1):
        n += 1
    return n & 0xFF


def hls_to_rgb(s, l, h):
    if s == 0:
        rgb = (l, l, l)
    else:
        q = single(ext(l * ext(1 + s))) if l <= F(1, 2) else single(ext(ext(l + s) - ext(l * s)))
        p = single(ext(ext(2 * l) - q))
        rgb = (hue_to_value(p, q, single(ext(h + THIRD))), hue_to_value(p, q, h),
               hue_to_value(p, q, single(ext(h - THIRD))))
    r, g, b = (round_byte(ext(v * 255)) for v in rgb)
    return r | g << 8 | b << 16


def hexfloat(x):
    return float(x).hex()  # a single is exact in a double


print("RGBToHLS cases {color, H, L, S}:")
for c in [0x00336699, 0x00400080, 0x00FF0000, 0x0000FF00, 0x00C0C0C0, 0x000080FF, 0x00F0E0D0]:
    h, l, s = rgb_to_hls(c)
    print(f"  {{0x{c:08X}, {hexfloat(h)}f, {hexfloat(l)}f, {hexfloat(s)}f}},")

print("HLSToRGB of RGBToHLS {color, result}:")
for c in [0x00336699, 0x00400080, 0x00FF0000, 0x0000FF00, 0x000080FF, 0x00F0E0D0]:
    h, l, s = rgb_to_hls(c)
    print(f"  {{0x{c:08X}, 0x{hls_to_rgb(s, l, h):08X}}},")

print("ColorizeColor {base, tint, result}:")
for base, tint in [(0x00F0F0F0, 0x00FF8000), (0x00336699, 0x000000FF), (0x00202020, 0x0000C0FF),
                   (0x00FFFFFF, 0x00FF0000), (0x00808080, 0x00336699)]:
    bh, bl, bs = rgb_to_hls(base)
    th, tl, ts = rgb_to_hls(tint)
    print(f"  {{0x{base:08X}, 0x{tint:08X}, 0x{hls_to_rgb(ts, bl, th):08X}}},")
