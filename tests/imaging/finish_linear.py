#!/usr/bin/env python3
"""Reference tone finish for a linear 16-bit PPM (as dcraw_emu -4 writes it):
white point = 98th percentile of the samples of every 64th pixel, then the
sRGB transfer to 8 bits. Writes an 8-bit binary PPM.

usage: finish_linear.py IN OUT [X Y W H]   (cut to that rectangle first)"""
import math
import sys


def read_ppm16(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    assert fields[0] == b"P6" and int(fields[3]) == 65535, fields
    w, h = int(fields[1]), int(fields[2])
    raw = data[pos:pos + w * h * 6]
    samples = [(raw[i] << 8) | raw[i + 1] for i in range(0, len(raw), 2)]
    return w, h, samples


def main():
    w, h, s = read_ppm16(sys.argv[1])
    if len(sys.argv) == 7:
        x0, y0, cw, ch = (int(a) for a in sys.argv[3:7])
        s = [v for y in range(y0, y0 + ch) for v in s[3 * (y * w + x0):3 * (y * w + x0 + cw)]]
        w, h = cw, ch
    picked = []
    for p in range(0, w * h, 64):
        picked.extend(s[3 * p:3 * p + 3])
    picked.sort()
    white = picked[len(picked) * 98 // 100] or 1
    lut = []
    for v in range(65536):
        x = min(max(v / white, 0.0), 1.0)
        y = 12.92 * x if x <= 0.0031308 else 1.055 * math.pow(x, 1 / 2.4) - 0.055
        y = min(max(y, 0.0), 1.0)
        lut.append(min(max(math.floor(255 * y + 0.5), 0), 255))
    out = bytes(lut[v] for v in s)
    with open(sys.argv[2], "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + out)


if __name__ == "__main__":
    main()
