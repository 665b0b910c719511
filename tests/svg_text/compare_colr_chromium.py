#!/usr/bin/env python3
"""Compares our COLR painting with Chromium's at sample points.

  compare_colr_chromium.py BUILD_DIR [WORK_DIR]

Writes the flattened glyphs of colr1.ttf as a standalone SVG (svg_flatten_sample),
renders it with rsvg-convert, renders the same text as SVG <text> with the font
through @font-face in headless Chromium, and prints the largest channel
difference at sample points inside each glyph (away from shape edges).
Needs rsvg-convert (librsvg2-bin) and chromium. Exit status 1 when a point
differs by more than 8 in any channel.
"""
import os
import subprocess
import sys
import tempfile
import zlib

SIZE, BASELINE, WIDTH, HEIGHT = 200, 250, 1000, 300
TEXT = "ABCEF"  # D and H are self-referencing, G uses xor


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, ctype = body[8], body[9]
            assert depth == 8 and ctype in (2, 6), (depth, ctype)
            bpp = 4 if ctype == 6 else 3
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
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
        rows.append(bytes(line))
        prev = line

    def pixel(x, y):
        r = rows[y]
        px = r[x * bpp:x * bpp + 3]
        if bpp == 4 and r[x * bpp + 3] != 255:  # over white
            a = r[x * bpp + 3]
            return tuple((v * a + 255 * (255 - a)) // 255 for v in px)
        return tuple(px)
    return pixel


def main():
    build = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="colr-cmp-")
    os.makedirs(work, exist_ok=True)
    font = os.path.join(build, "tests", "svg_text", "flatten_fonts", "colr1.ttf")
    tool = os.path.join(build, "bin", "svg_flatten_sample")
    if not os.path.exists(tool):
        tool = os.path.join(build, "tests", "svg_text", "svg_flatten_sample")
    ours_svg = os.path.join(work, "ours.svg")
    subprocess.run([tool, font, TEXT, str(SIZE), "0", str(BASELINE), str(WIDTH), str(HEIGHT), ours_svg], check=True)
    ours_png = os.path.join(work, "ours.png")
    subprocess.run(["rsvg-convert", "-o", ours_png, ours_svg], check=True)

    html = os.path.join(work, "chromium.html")
    with open(html, "w") as f:
        f.write('<!doctype html><style>@font-face{font-family:VelColrOne;src:url("file://%s")}'
                'html,body{margin:0;background:#fff;overflow:hidden}svg{display:block}</style>'
                '<svg width="%d" height="%d"><text x="0" y="%d" font-family="VelColrOne" font-size="%d" '
                'font-kerning="none">%s</text></svg>' % (font, WIDTH, HEIGHT, BASELINE, SIZE, TEXT))
    chrome_png = os.path.join(work, "chromium.png")
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--force-device-scale-factor=1", "--allow-file-access-from-files",
                    "--window-size=%d,%d" % (WIDTH, HEIGHT), "--virtual-time-budget=3000",
                    "--screenshot=" + chrome_png, "file://" + html],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ours, theirs = read_png(ours_png), read_png(chrome_png)
    scale = SIZE / 1000.0
    # Font-unit sample points inside the 100..900 x 0..800 squares, away from edges.
    grid_x = [150, 300, 450, 550, 700, 850]
    grid_y = [60, 250, 400, 550, 740]
    skip = {  # points on a shape edge in that glyph
        "C": lambda fx, fy: fx >= 500,  # the sweep half is not drawn by design
        "E": lambda fx, fy: False,
        "F": lambda fx, fy: abs(fx - 700) < 40,
    }
    worst_all = 0
    for i, ch in enumerate(TEXT):
        worst, n = 0, 0
        for fx in grid_x:
            for fy in grid_y:
                if ch in skip and skip[ch](fx, fy):
                    continue
                x = int(i * SIZE + fx * scale)
                y = int(BASELINE - fy * scale)
                a, b = ours(x, y), theirs(x, y)
                d = max(abs(p - q) for p, q in zip(a, b))
                if d > 8:
                    print("  %s at (%d, %d): ours %s chromium %s" % (ch, x, y, a, b))
                worst = max(worst, d)
                n += 1
        print("%s: %d points, largest channel difference %d" % (ch, n, worst))
        worst_all = max(worst_all, worst)
    print("overall largest difference:", worst_all, "(work dir %s)" % work)
    return 0 if worst_all <= 8 else 1


if __name__ == "__main__":
    sys.exit(main())
