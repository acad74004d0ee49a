#!/usr/bin/env python3
"""Writes SoundReference.inc: expected values for the sound library's tests.

Independent of the C++ code: python3's exact rational arithmetic (fractions.Fraction) with an
explicit round-to-nearest-even to IEEE single, and decimal at 60 digits for the logarithms and
exponentials. Loop wraps are done the slow way, one subtraction or addition at a time.

The windowed-sinc routine is defined by single-precision recurrences; its reference replays
them step by step in Python (double arithmetic, singles through struct), and is checked here
against the closed-form weights cos^2(pi*u/2N)*sin(pi*c*u)/(pi*u) to show the recurrences
stay close to them.

Run: python3 tests/sound/sound_reference.py > tests/sound/SoundReference.inc
"""
import math
import struct
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60

# ---------------------------------------------------------------- single-precision rounding


def round_single(x):
    """The IEEE single nearest to x (ties to even), as an exact Fraction."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    quantum = Fraction(2) ** max(e - 23, -149)
    scaled = a / quantum
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    assert n * quantum < Fraction(2) ** 128, "overflow"
    return sign * n * quantum


def single_of_double(x):
    """Python float (double) to the nearest single, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def tie_distance(x):
    """How far x lies from the nearest rounding boundary between two singles, relative to x."""
    x = abs(Fraction(x))
    if x == 0:
        return 1
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    quantum = Fraction(2) ** max(e - 23, -149)
    scaled = x / quantum
    frac = scaled - (scaled.numerator // scaled.denominator)
    return abs(frac - Fraction(1, 2)) * quantum / x


def c_float(x):
    x = float(x)
    if x == 0:
        return "-0.0f" if math.copysign(1, x) < 0 else "0.0f"
    return x.hex() + "f"


# ---------------------------------------------------------------- test sounds


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) % 2**31
        yield state


def int16_sound(frames, channels, seed):
    gen = lcg(seed)
    values = [((next(gen) >> 8) % 65536) - 32768 for _ in range(frames * channels)]
    values[0] = 32767  # full-scale values where the taps reach
    values[channels] = -32768
    return values


def float_sound(frames, channels, seed):
    # Singles with 8 fractional bits up to about 40000: pair sums need rounding to single.
    gen = lcg(seed)
    values = []
    for _ in range(frames * channels):
        v = Fraction(((next(gen) >> 4) % (80000 * 256)) - 40000 * 256, 256)
        values.append(round_single(v))
    return values


SOUNDS = {
    "kSoundStereo16": (int16_sound(40, 2, 7), 2, "int16_t"),
    "kSoundMono16": (int16_sound(40, 1, 11), 1, "int16_t"),
    "kSoundStereoFloat": (float_sound(40, 2, 13), 2, "float"),
    "kSoundMonoFloat": (float_sound(40, 1, 17), 1, "float"),
    "kSoundSinc": (int16_sound(700, 2, 19), 2, "int16_t"),
}

# ---------------------------------------------------------------- the cursor


class Cursor:
    FIELDS = ("LastFrame", "LoopStart", "LoopEnd", "LoopLength", "LoopCount", "Position",
              "PositionFrac", "Step", "StepFrac")

    def __init__(self, **kw):
        for f in self.FIELDS:
            setattr(self, f, kw.get(f, 0))

    def advance(self):
        total = (self.Position << 32) + self.PositionFrac + (self.Step << 32) + self.StepFrac
        self.Position, self.PositionFrac = total >> 32, total & 0xFFFFFFFF

    def copy(self):
        return Cursor(**{f: getattr(self, f) for f in self.FIELDS})


def sample(sound, channels, frame, ch):
    return Fraction(sound[frame * channels + ch])


# ---------------------------------------------------------------- linear


def linear(sound, channels, c, count):
    out = []
    while True:
        nxt = c.Position + 1
        if c.Position > c.LastFrame:
            if c.LoopLength == 0:
                return out
            while c.Position > c.LastFrame:
                c.Position -= c.LoopLength
            nxt = c.Position + 1
        if nxt > c.LastFrame:
            if c.LoopLength == 0:
                nxt = c.Position
            else:
                while nxt > c.LastFrame:
                    nxt -= c.LoopLength
        if len(out) == count * channels:
            return out
        f = c.PositionFrac >> 16
        for ch in range(channels):
            s0 = sample(sound, channels, c.Position, ch)
            s1 = sample(sound, channels, nxt, ch)
            out.append(round_single((s0 * 65536 + (s1 - s0) * f) / Fraction(2) ** 31))
        c.advance()


# ---------------------------------------------------------------- six-point

COEF = {  # name: (outer, middle, inner) weights, as the nearest singles
    "c5": (Fraction(-1, 24), Fraction(5, 24), Fraction(-5, 12)),
    "c4": (Fraction(1, 48), Fraction(-1, 16), Fraction(1, 24)),
    "c3": (Fraction(5, 48), Fraction(-11, 16), Fraction(37, 24)),
    "c2": (Fraction(-5, 96), Fraction(13, 32), Fraction(-17, 48)),
    "c1": (Fraction(-3, 128), Fraction(61, 384), Fraction(-87, 64)),
    "c0": (Fraction(3, 256), Fraction(-25, 256), Fraction(75, 128)),
}
COEF = {k: tuple(round_single(w) for w in v) for k, v in COEF.items()}


def six_point_value(x, t):
    so, do = round_single(x[0] + x[5]), round_single(x[0] - x[5])
    sm, dm = round_single(x[1] + x[4]), round_single(x[1] - x[4])
    si, di = round_single(x[2] + x[3]), round_single(x[2] - x[3])
    c = {}
    for k, (wo, wm, wi) in COEF.items():
        if k in ("c5", "c3", "c1"):
            c[k] = wo * do + wm * dm + wi * di
        else:
            c[k] = wo * so + wm * sm + wi * si
    y = ((((c["c5"] * t + c["c4"]) * t + c["c3"]) * t + c["c2"]) * t + c["c1"]) * t + c["c0"]
    return round_single(y / 32768)


def six_point_tap(c, index):
    """Frame index of a tap, or None for silence. Past either end of the loop a tap is the frame
    one loop size on or back; loops shorter than 3 frames wrap repeatedly instead."""
    size = c.LoopEnd - c.LoopStart + 1
    if index < c.Position:
        if c.LoopCount > 0:
            if size >= 3:
                if index < c.LoopStart:
                    index += size
            else:
                while index < c.LoopStart:
                    index += size
        elif index < 0:
            return None
    elif index > c.LastFrame:
        if c.LoopLength <= 0:
            return None
        if size >= 3:
            index -= size
        else:
            while index > c.LastFrame:
                index -= size
    return index


def end_of_frame(c):
    """Advance and loop wrap after a frame; False when a sound without loop has ended."""
    c.advance()
    while c.Position > c.LastFrame:
        if c.LoopLength <= 0:
            return False
        c.Position -= c.LoopLength
        c.LoopCount += 1
    return True


def six_point(sound, channels, c, count):
    out = []
    for _ in range(count):
        if c.Position > c.LastFrame:
            break
        t = round_single(Fraction(c.PositionFrac, 2**32) - Fraction(1, 2))
        taps = [six_point_tap(c, c.Position - 2 + k) for k in range(6)]
        for ch in range(channels):
            x = [Fraction(0) if i is None else sample(sound, channels, i, ch) for i in taps]
            out.append(six_point_value(x, t))
        if not end_of_frame(c):
            break
    return out


# ---------------------------------------------------------------- windowed sinc

SINC_POINTS = {3: 64, 4: 128, 5: 256}
PI_SINGLE = single_of_double(math.pi)


def sinc(sound, c, count, level, closed_form=False):
    """Replays the routine. With closed_form, the weights come from the formula instead."""
    points = SINC_POINTS[level]
    theta = math.pi / (2 * points)
    wcoef = single_of_double(2 * math.cos(theta))
    step = c.Step + c.StepFrac / 2**32
    cutoff = 1 / step if step > 1 else 1.0
    w = single_of_double(math.pi * cutoff)
    k = single_of_double(2 * math.cos(w))
    size = c.LoopEnd - c.LoopStart + 1
    out = []
    for _ in range(count):
        if c.Position > c.LastFrame:
            break
        d = c.PositionFrac / 2**32 if c.PositionFrac else 2.0**-32
        sides = []
        for u, du in ((d, 1.0), (d - 1.0, -1.0)):
            sides.append({
                "w": single_of_double(math.cos(u * theta)), "w2": single_of_double(math.cos((u + du) * theta)),
                "s": single_of_double(math.sin(u * w)), "s2": single_of_double(math.sin((u + du) * w)),
                "x": single_of_double(u * PI_SINGLE), "dx": PI_SINGLE if du > 0 else -PI_SINGLE,
            })
        acc = [0.0, 0.0]
        on = [True, True]
        for j in range(points):
            for side in (0, 1):
                if not on[side]:
                    continue
                if side == 0:
                    index = c.Position - j
                    if c.LoopCount <= 0 and index < 0:
                        on[side] = False
                        continue
                    if c.LoopCount > 0:
                        while index < c.LoopStart:
                            index += size
                else:
                    index = c.Position + 1 + j
                    if index > c.LastFrame:
                        if c.LoopLength <= 0:
                            on[side] = False
                            continue
                        while index > c.LastFrame:
                            index -= c.LoopLength
                s = sides[side]
                if closed_form:
                    u = c.Position + d - (c.Position - j if side == 0 else c.Position + 1 + j)
                    h = math.cos(math.pi * u / (2 * points)) ** 2 * math.sin(math.pi * cutoff * u) / (math.pi * u)
                else:
                    h = s["w"] * s["w"] * s["s"] / s["x"]
                s["w"], s["w2"] = s["w2"], single_of_double(s["w2"] * wcoef - s["w"])
                s["s"], s["s2"] = s["s2"], single_of_double(s["s2"] * k - s["s"])
                s["x"] = single_of_double(s["x"] + s["dx"])
                for ch in (0, 1):
                    acc[ch] = single_of_double(acc[ch] + sound[index * 2 + ch] * h)
        out += [Fraction(single_of_double(a / 32768)) for a in acc]
        if not end_of_frame(c):
            break
    return out


# ---------------------------------------------------------------- cases

ROUTINES = {  # name: (routine enum in the test, sound, function)
    "LinearStereo16": ("kSoundStereo16", linear),
    "LinearMono16": ("kSoundMono16", linear),
    "SixPointStereo16": ("kSoundStereo16", six_point),
    "SixPointMono16": ("kSoundMono16", six_point),
    "SixPointStereoFloat": ("kSoundStereoFloat", six_point),
    "SixPointMonoFloat": ("kSoundMonoFloat", six_point),
    "SincStereo16": ("kSoundSinc", None),
}

HALF = 1 << 31


def loop(start, end):
    return dict(LastFrame=end, LoopStart=start, LoopEnd=end, LoopLength=end - start + 1)


RESAMPLE_CASES = [
    # (name, routine, level, cursor fields, count)
    ("linear stereo mid-sound", "LinearStereo16", 0, dict(LastFrame=39, Position=3, PositionFrac=0x12345678, Step=1, StepFrac=0x40000000), 12),
    ("linear mono holds the last frame, then ends", "LinearMono16", 0, dict(LastFrame=9, Position=9, PositionFrac=HALF, Step=1), 4),
    ("linear stereo ends exactly at the last frame", "LinearStereo16", 0, dict(LastFrame=39, Position=36, Step=1), 4),
    ("linear stereo through loop wraps", "LinearStereo16", 0, dict(loop(10, 19), Position=15, Step=2, StepFrac=0x9999999A), 20),
    ("linear mono entered past the end of a loop", "LinearMono16", 0, dict(loop(10, 19), Position=47, PositionFrac=0x80000000, Step=0, StepFrac=0x20000000), 5),
    ("linear mono entered past the end without loop", "LinearMono16", 0, dict(LastFrame=19, Position=20, Step=1), 5),
    ("linear count 0 still wraps the position", "LinearStereo16", 0, dict(loop(10, 19), Position=25, Step=1), 0),
    ("linear one-frame loop", "LinearMono16", 0, dict(loop(5, 5), Position=5, PositionFrac=0x40000000, Step=0, StepFrac=0x60000000), 8),
    ("six-point mono inside", "SixPointMono16", 0, dict(LastFrame=39, Position=10, PositionFrac=0x2468ACE0, Step=0, StepFrac=0x3C000000), 16),
    ("six-point stereo from the start of the sound", "SixPointStereo16", 0, dict(LastFrame=39, Position=0, PositionFrac=0x10000000, Step=0, StepFrac=0x70000000), 8),
    ("six-point stereo runs off the end", "SixPointStereo16", 0, dict(LastFrame=39, Position=35, PositionFrac=0x01000000, Step=1, StepFrac=0x30000000), 10),
    ("six-point mono ends on the last requested frame", "SixPointMono16", 0, dict(LastFrame=9, Position=9, PositionFrac=HALF, Step=1), 1),
    ("six-point mono through loop wraps", "SixPointMono16", 0, dict(loop(20, 39), Position=30, PositionFrac=0x55555555, Step=1, StepFrac=0xB3333333), 40),
    ("six-point stereo step longer than the loop", "SixPointStereo16", 0, dict(loop(30, 39), Position=31, Step=23, StepFrac=HALF), 6),
    ("six-point mono one-frame loop after a wrap", "SixPointMono16", 0, dict(loop(5, 5), LoopCount=1, Position=5, Step=0, StepFrac=0x30000000), 10),
    ("six-point stereo two-frame loop from its start", "SixPointStereo16", 0, dict(loop(4, 5), Position=4, PositionFrac=0x0F000000, Step=0, StepFrac=0x90000000), 10),
    ("six-point mono three-frame sound", "SixPointMono16", 0, dict(LastFrame=2, Position=0, PositionFrac=0x80000000, Step=0, StepFrac=0x50000000), 10),
    ("six-point mono after a wrap, before the loop", "SixPointMono16", 0, dict(loop(30, 39), LoopCount=1, Position=0, PositionFrac=0x40000000, Step=1, StepFrac=0x80000000), 5),
    ("six-point stereo float through loop wraps", "SixPointStereoFloat", 0, dict(loop(8, 39), Position=33, PositionFrac=0x9ABCDEF0, Step=1, StepFrac=0x6A000000), 20),
    ("six-point mono float from the start", "SixPointMonoFloat", 0, dict(LastFrame=39, Position=0, Step=0, StepFrac=0xC0000000), 12),
    ("six-point mono float one-frame loop", "SixPointMonoFloat", 0, dict(loop(0, 0), LoopCount=3, Position=0, PositionFrac=0x11111111, Step=0, StepFrac=0x44444444), 6),
    ("sinc level 3 inside, upsampling", "SincStereo16", 3, dict(LastFrame=699, Position=300, PositionFrac=0x3456789A, Step=0, StepFrac=0xC0000000), 6),
    ("sinc level 4 inside, downsampling", "SincStereo16", 4, dict(LastFrame=699, Position=250, PositionFrac=0x89ABCDEF, Step=2, StepFrac=HALF), 5),
    ("sinc level 5 inside, zero fraction", "SincStereo16", 5, dict(LastFrame=699, Position=350, PositionFrac=0, Step=1), 4),
    ("sinc level 4 inside, twenty frames", "SincStereo16", 4, dict(LastFrame=699, Position=320, PositionFrac=0x0C0FFEE0, Step=0, StepFrac=0xEB2A2AD8), 20),
    ("sinc level 3 at the start of the sound", "SincStereo16", 3, dict(LastFrame=699, Position=0, PositionFrac=0x40000000, Step=0, StepFrac=0xA0000000), 6),
    ("sinc level 3 runs off the end", "SincStereo16", 3, dict(LastFrame=699, Position=696, PositionFrac=0x20000000, Step=1, StepFrac=0x10000000), 6),
    ("sinc level 3 looping, after a wrap", "SincStereo16", 3, dict(loop(100, 199), LoopCount=1, Position=101, PositionFrac=0x0ABCDEF0, Step=1, StepFrac=0x30000000), 5),
    ("sinc level 3 looping, across the wrap", "SincStereo16", 3, dict(loop(100, 199), Position=196, PositionFrac=0x70000000, Step=1, StepFrac=0xE0000000), 6),
    ("sinc level 3 two-frame loop", "SincStereo16", 3, dict(loop(10, 11), LoopCount=1, Position=10, PositionFrac=0x30000000, Step=0, StepFrac=0xB0000000), 4),
]


def run_case(routine, level, fields, count):
    sound_name, fn = ROUTINES[routine]
    sound, channels, _ = SOUNDS[sound_name]
    c = Cursor(**fields)
    if fn is None:
        out = sinc(sound, c, count, level)
    else:
        out = fn(sound, channels, c, count)
    return c, out, len(out) // channels


# The outermost taps: a silent sound with one full-scale frame (32767, -32768) at tap
# SincPoints-1 (the last one the filter reads) or SincPoints (the first it does not) of the left
# or the right side. Position SincPoints+2 and LastFrame 2*SincPoints+5 keep every tap inside.
IMPULSE_FRAC = 0x6A09E667


def sinc_impulses():
    cases = []
    for level, points in SINC_POINTS.items():
        for side in (0, 1):
            for tap in (points - 1, points):
                position = points + 2
                last = 2 * points + 5
                frame = position - tap if side == 0 else position + 1 + tap
                sound = [0] * (2 * (last + 1))
                sound[2 * frame], sound[2 * frame + 1] = 32767, -32768
                c = Cursor(LastFrame=last, Position=position, PositionFrac=IMPULSE_FRAC)
                out = sinc(sound, c, 1, level)
                assert (out[0] == 0) == (tap == points), "only the taps the filter reads give a weight"
                cases.append((level, side, tap, last, position, frame, out[0], out[1]))
    return cases


# Single-frame linear cases over the extremes of the product (s1-s0)*f.
LINEAR_FRAMES = [
    (0, 0, 0), (1000, 3000, 0x80000000), (-32768, 32767, 0xFFFFFFFF), (32767, -32768, 0xFFFF0000),
    (-32768, 32767, 0xFFFF0000), (32767, -32768, 0x0000FFFF), (12345, -23456, 0x7FFF8000),
    (-1, 1, 0x00010000), (32767, 32767, 0xABCD0000), (-30000, 30001, 0x55550000),
]

# ---------------------------------------------------------------- constants and gain curve


def dec(fr):
    return Decimal(fr.numerator) / Decimal(fr.denominator)


def frac(d):
    return Fraction(d)


LN2 = Decimal(2).ln()
LN11_SINGLE = round_single(frac(Decimal(11).ln()))
CONSTANTS = [
    ("Ln2Div2", round_single(frac(LN2 / 2))),
    ("Ln2Div1200", round_single(frac(LN2 / 1200))),
    ("Ln601", round_single(frac(Decimal(601).ln()))),
    ("Ln11", LN11_SINGLE),
    ("InvLn11", round_single(1 / LN11_SINGLE)),
    ("Sqrt2", round_single(frac(Decimal(2).sqrt()))),  # 1 / sin(pi/4)
]
TENTH = round_single(Fraction(1, 10))
PER_VOLUME = round_single(Fraction(1, 12800))


def level_to_gain(level):
    level = Fraction(level)
    if level == 1:
        return Fraction(1), 1
    exact = (frac((dec(level) * dec(LN11_SINGLE)).exp()) - 1) * TENTH
    return round_single(exact), tie_distance(exact)


def volume_to_gain(volume):
    return level_to_gain(round_single(Fraction(volume) * PER_VOLUME))


LEVELS = [Fraction(0), Fraction(1, 4), Fraction(1, 2), Fraction(25, 32), round_single(Fraction(999, 1000)),
          Fraction(1), round_single(Fraction(10001, 10000)), Fraction(3, 2), Fraction(2), Fraction(-1)]
VOLUMES = [0, 1, 6400, 10000, 12799, 12800, 12801, 20000]


def main():
    w = sys.stdout.write
    w("// Expected values for the sound tests, written by sound_reference.py (python3, exact\n")
    w("// rational arithmetic with fractions and decimal). Do not edit: run the script.\n\n")

    for name, (values, channels, ctype) in SOUNDS.items():
        w(f"const {ctype} {name}[] = {{\n")
        items = [str(int(v)) if ctype == "int16_t" else c_float(v) for v in values]
        for i in range(0, len(items), 12):
            w("    " + ", ".join(items[i:i + 12]) + ",\n")
        w("};\n")
    w("\n")

    w("// s0, s1, PositionFrac, expected output of a two-frame mono sound at Position 0.\n")
    w("const TLinearFrame kLinearFrames[] = {\n")
    for s0, s1, f in LINEAR_FRAMES:
        v = round_single(Fraction(s0 * 65536 + (s1 - s0) * (f >> 16), 2**31))
        w(f"    {{{s0}, {s1}, 0x{f:08X}u, {c_float(v)}}},\n")
    w("};\n\n")

    outputs = []
    w("const TResampleCase kResampleCases[] = {\n")
    worst_closed_form = 0.0
    for name, routine, level, fields, count in RESAMPLE_CASES:
        start = Cursor(**fields)
        c, out, written = run_case(routine, level, fields, count)
        if routine == "SincStereo16":
            exact = sinc(SOUNDS["kSoundSinc"][0], Cursor(**fields), count, level, closed_form=True)
            worst_closed_form = max([worst_closed_form] + [abs(float(a - b)) for a, b in zip(out, exact)])
        first = len(outputs)
        outputs += out
        cur = ", ".join(str(getattr(start, f)) + ("u" if f.endswith("Frac") else "") for f in Cursor.FIELDS)
        w(f'    {{"{name}", k{routine}, {level}, {{{cur}}}, {count},\n')
        w(f"     {written}, {c.Position}, {c.PositionFrac}u, {c.LoopCount}, {first}}},\n")
    w("};\n\n")
    w("const float kResampleOutputs[] = {\n")
    for i in range(0, len(outputs), 6):
        w("    " + ", ".join(c_float(v) for v in outputs[i:i + 6]) + ",\n")
    w("};\n\n")
    sys.stderr.write(f"sinc recurrences against closed-form weights: largest difference {worst_closed_form:.3g}\n")
    assert worst_closed_form < 2e-5

    w("// Level, side (0 left, 1 right), tap, LastFrame, Position, impulse frame, left and right\n")
    w(f"// outputs, at PositionFrac 0x{IMPULSE_FRAC:08X}.\n")
    w("const TSincImpulse kSincImpulses[] = {\n")
    for level, side, tap, last, position, frame, left, right in sinc_impulses():
        w(f"    {{{level}, {side}, {tap}, {last}, {position}, {frame}, {c_float(left)}, {c_float(right)}}},\n")
    w("};\n")
    w(f"const uint32_t kSincImpulseFrac = 0x{IMPULSE_FRAC:08X}u;\n\n")

    for name, value in CONSTANTS:
        w(f"const float kExpected{name} = {c_float(value)};\n")
    w("\n// Level, LevelToGain(Level).\n")
    w("const float kLevelGains[][2] = {\n")
    for level in LEVELS:
        gain, distance = level_to_gain(level)
        assert distance > 1e-9, f"level {level} lies too close to a rounding tie to be a fair test"
        w(f"    {{{c_float(round_single(level))}, {c_float(gain)}}},\n")
    w("};\n\n// Volume, VolumeToGain(Volume).\n")
    w("const float kVolumeGains[][2] = {\n")
    for volume in VOLUMES:
        gain, distance = volume_to_gain(volume)
        assert distance > 1e-9, f"volume {volume} lies too close to a rounding tie to be a fair test"
        w(f"    {{{c_float(volume)}, {c_float(gain)}}},\n")
    w("};\n\n")
    sqrt2 = dict(CONSTANTS)["Sqrt2"]
    reference, _ = volume_to_gain(10000)
    for mode, mode_gain in ((1, Fraction(1)), (0, sqrt2)):
        w(f"const float kVolumeNormalizerMode{mode} = {c_float(round_single(mode_gain / reference))};\n")

    # Sinc window coefficients of the three levels, as the level table gives them.
    for level, points in SINC_POINTS.items():
        w(f"const float kSincWindowCoefLevel{level} = {c_float(single_of_double(2 * math.cos(math.pi / (2 * points))))};\n")


if __name__ == "__main__":
    main()
