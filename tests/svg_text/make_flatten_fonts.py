#!/usr/bin/env python3
"""Writes the colour-glyph fixture fonts of the glyph flattening tests.

colr0.ttf   COLR version 0: 'A' = red square + foreground half
colr1.ttf   COLR version 1: 'A' linear, 'B' radial, 'C' solid + sweep,
            'D' paints itself, 'E' gradients under transforms, 'F' composite
            multiply with a clip box, 'G' composite xor, 'H' reaches itself
            through a transform and a layer list
svg.ttf     SVG table: 'A' plain document, 'B' gzip-compressed, 'C' external
            references, 'D'/'E' one document for two glyphs, 'F' use cycle
sbix.ttf    sbix: 'A' strikes at 20 and 40 ppem, 'B' a dupe of 'A', 'C' JPEG
cbdt.ttf    CBLC/CBDT: 'A' a 20x20 PNG, 'B' a PNG claiming 100000 px width
Deterministic: fixed timestamps, images written byte by byte.
"""
import logging
import os
import struct
import sys
import zlib

from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables.otTables import CompositeMode, ExtendMode, PaintFormat
from fontTools.ttLib.tables.S_V_G_ import SVGDocument
from fontTools.ttLib.tables.sbixGlyph import Glyph as SbixGlyph
from fontTools.ttLib.tables.sbixStrike import Strike

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fontgen import FIXED_TIME, rect, save, variable_font  # noqa: E402

LETTERS = "ABCDEFGH"


def base_font(family, extra):
    """Letters A..H (rectangles 200..800 x 200..600, advance 1000) and the
    extra glyphs given as name -> outline."""
    order = [".notdef"] + list(LETTERS) + list(extra)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in LETTERS})
    outlines = {".notdef": rect(50, 0, 450, 700)}
    metrics = {".notdef": (500, 50)}
    for c in LETTERS:
        outlines[c] = rect(200, 200, 800, 600)
        metrics[c] = (1000, 200)
    for name, glyph in extra.items():
        outlines[name] = glyph
        # The left side bearing must be the outline's xMin: HarfBuzz places
        # outlines by it.
        metrics[name] = (1000, min(x for x, _ in glyph.coordinates))
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    ps = family.replace(" ", "") + "-Regular"
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": ps,
                       "uniqueFontIdentifier": ps, "fullName": family})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    return fb.font


def png(width, height, rgba):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgba) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


PALETTE = [(1, 0, 0, 1), (0, 0.5, 0, 1), (0, 0, 1, 1), (1, 1, 0, 1), (1, 1, 1, 0.5)]
RED, GREEN, BLUE, YELLOW, HALF_WHITE = range(5)


def solid(index, alpha=1.0):
    return {"Format": PaintFormat.PaintSolid, "PaletteIndex": index, "Alpha": alpha}


def glyph(name, paint):
    return {"Format": PaintFormat.PaintGlyph, "Glyph": name, "Paint": paint}


def line(stops, extend=ExtendMode.PAD):
    return {"Extend": extend, "ColorStop": [{"StopOffset": o, "PaletteIndex": i, "Alpha": 1.0} for o, i in stops]}


def colr1(cycles=True):
    font = base_font("Vel Colr One", {"sq": rect(100, 0, 900, 800), "left": rect(100, 0, 500, 800),
                                      "right": rect(500, 0, 900, 800), "rotrad": rect(200, 200, 800, 600)})
    linear = {"Format": PaintFormat.PaintLinearGradient, "ColorLine": line([(0, RED), (1, BLUE)]),
              "x0": 100, "y0": 0, "x1": 900, "y1": 0, "x2": 100, "y2": 800}
    radial = {"Format": PaintFormat.PaintRadialGradient, "ColorLine": line([(0, YELLOW), (1, BLUE)]),
              "x0": 500, "y0": 400, "r0": 0, "x1": 500, "y1": 400, "r1": 400}
    sweep = {"Format": PaintFormat.PaintSweepGradient, "ColorLine": line([(0, RED), (1, GREEN)]),
             "centerX": 500, "centerY": 400, "startAngle": 0.0, "endAngle": 360.0}
    glyphs = {
        "A": glyph("sq", linear),
        "B": glyph("sq", radial),
        "C": {"Format": PaintFormat.PaintColrLayers,
              "Layers": [glyph("left", solid(GREEN)), glyph("right", sweep)]},
        "D": {"Format": PaintFormat.PaintColrGlyph, "Glyph": "D"},
        "E": {"Format": PaintFormat.PaintColrLayers, "Layers": [
            # The outline is taken under the rotation: gradient and path share it.
            {"Format": PaintFormat.PaintRotateAroundCenter, "angle": 45, "centerX": 500, "centerY": 400,
             "Paint": glyph("left", linear)},
            # The outline is taken first; only the gradient is scaled.
            glyph("right", {"Format": PaintFormat.PaintScaleAroundCenter, "scaleX": 0.5, "scaleY": 1.0,
                            "centerX": 700, "centerY": 400, "Paint": radial}),
        ]},
        "F": {"Format": PaintFormat.PaintComposite, "CompositeMode": CompositeMode.MULTIPLY,
              "SourcePaint": glyph("left", solid(BLUE)), "BackdropPaint": glyph("sq", solid(YELLOW))},
        "G": {"Format": PaintFormat.PaintComposite, "CompositeMode": CompositeMode.XOR,
              "SourcePaint": glyph("left", solid(RED)), "BackdropPaint": glyph("sq", solid(GREEN))},
        # A radial gradient whose outline is taken under the same rotation.
        "rotrad": {"Format": PaintFormat.PaintRotateAroundCenter, "angle": 45, "centerX": 500, "centerY": 400,
                   "Paint": glyph("right", radial)},
        "H": {"Format": PaintFormat.PaintColrLayers, "Layers": [
            glyph("left", solid(RED)),
            {"Format": PaintFormat.PaintTranslate, "dx": 10, "dy": 0,
             "Paint": {"Format": PaintFormat.PaintColrGlyph, "Glyph": "H"}},
        ]},
    }
    if not cycles:
        # Browsers refuse fonts whose paint graph has cycles.
        del glyphs["D"], glyphs["H"]
    font["COLR"] = buildCOLR(glyphs, version=1, glyphMap=font.getReverseGlyphMap(),
                             clipBoxes={"F": (100, 0, 700, 800)}, allowLayerReuse=False)
    font["CPAL"] = buildCPAL([PALETTE])
    return font


def colr_var():
    masters = []
    for wght, alpha, dx in ((400, 1.0, 0), (900, 0.5, 100)):
        top = 800 if wght == 400 else 1000  # 'left' grows with the weight
        f = base_font("Vel Colr Var", {"sq": rect(100, 0, 900, 800), "left": rect(100, 0, 500, top)})
        f["COLR"] = buildCOLR({"A": glyph("sq", solid(RED, alpha)),
                              "B": {"Format": PaintFormat.PaintTranslate, "dx": dx, "dy": 0,
                                    "Paint": glyph("left", solid(BLUE))}},
                             version=1, glyphMap=f.getReverseGlyphMap(), allowLayerReuse=False)
        f["CPAL"] = buildCPAL([PALETTE])
        masters.append((wght, f))
    return variable_font(("wght", "Weight", 400, 400, 900), masters)


def colr0():
    font = base_font("Vel Colr Zero", {"sq": rect(100, 0, 900, 800), "left": rect(100, 0, 500, 800)})
    font["COLR"] = buildCOLR({"A": [("sq", RED), ("left", 0xFFFF)]}, version=0)
    font["CPAL"] = buildCPAL([PALETTE])
    return font


SVG_NS = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'


def svg_font():
    font = base_font("Vel Svg Glyphs", {})
    gid = font.getReverseGlyphMap()
    plain = ('<svg %s><defs><linearGradient id="grad" x1="0" x2="1"><stop offset="0" stop-color="red"/>'
             '<stop offset="1" stop-color="blue"/></linearGradient></defs>'
             '<g id="glyph%d"><rect id="box" x="100" y="-800" width="800" height="800" fill="url(#grad)"/>'
             '<use xlink:href="#box" x="0" y="0" fill="green"/></g></svg>') % (SVG_NS, gid["A"])
    packed = '<svg %s><rect id="glyph%d" x="100" y="-800" width="800" height="800" fill="#00ff00"/></svg>' % (
        SVG_NS, gid["B"])
    external = ('<svg %s><style>@import url(http://example.invalid/a.css);</style>'
                '<g id="glyph%d"><image xlink:href="http://example.invalid/x.png" width="10" height="10"/>'
                '<use xlink:href="other.svg#x"/><rect x="0" y="-500" width="500" height="500" '
                'fill="url(http://example.invalid/p.svg#g)" style="stroke: url(#local)"/>'
                '<image href="data:image/png;base64,AAAA" width="1" height="1"/></g></svg>') % (SVG_NS, gid["C"])
    shared = ('<svg %s><g id="glyph%d"><rect x="0" y="-800" width="400" height="800" fill="red"/></g>'
              '<g id="glyph%d"><rect x="500" y="-800" width="400" height="800" fill="blue"/></g></svg>') % (
        SVG_NS, gid["D"], gid["E"])
    cycle = ('<svg %s><g id="glyph%d"><g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g>'
             '</g></svg>') % (SVG_NS, gid["F"])
    table = newTable("SVG ")
    table.docList = [
        SVGDocument(plain, gid["A"], gid["A"], False),
        SVGDocument(packed, gid["B"], gid["B"], True),
        SVGDocument(external, gid["C"], gid["C"], False),
        SVGDocument(shared, gid["D"], gid["E"], False),
        SVGDocument(cycle, gid["F"], gid["F"], False),
    ]
    font["SVG "] = table
    return font


def sbix_font():
    font = base_font("Vel Sbix", {})
    table = newTable("sbix")
    for ppem, colour in ((20, (255, 0, 0, 255)), (40, (0, 0, 255, 255))):
        strike = Strike(ppem=ppem, resolution=72)
        strike.glyphs["A"] = SbixGlyph(glyphName="A", graphicType="png ", originOffsetX=2, originOffsetY=-3,
                                       imageData=png(ppem, ppem, colour))
        strike.glyphs["B"] = SbixGlyph(glyphName="B", graphicType="dupe",
                                       imageData=struct.pack(">H", font.getGlyphID("A")))
        strike.glyphs["C"] = SbixGlyph(glyphName="C", graphicType="jpg ", imageData=b"\xff\xd8\xff\xd9")
        table.strikes[ppem] = strike
    font["sbix"] = table
    return font


def raw(tag, data):
    t = DefaultTable(tag)
    t.data = data
    return t


def cbdt_font():
    font = base_font("Vel Cbdt", {})
    gid = font.getReverseGlyphMap()
    first, last = gid["A"], gid["B"]
    assert last == first + 1
    good = png(20, 20, (0, 160, 0, 255))
    huge = bytearray(png(1, 1, (0, 0, 0, 255)))
    huge[16:20] = struct.pack(">I", 100000)  # IHDR width
    images = []
    for data in (good, bytes(huge)):
        # small metrics: height, width, bearingX, bearingY, advance
        images.append(struct.pack(">BBbbB", 20, 20, 1, 16, 20) + struct.pack(">I", len(data)) + data)
    cbdt = struct.pack(">HH", 3, 0)
    offsets = [0]
    for img in images:
        cbdt += img
        offsets.append(offsets[-1] + len(img))
    hori = struct.pack(">bbBbbbbbbbbb", 16, -4, 20, 0, 0, 0, 0, 0, 16, -4, 0, 0)
    array_offset = 8 + 48
    subtable = struct.pack(">HHI", 1, 17, 4) + b"".join(struct.pack(">I", o) for o in offsets)
    array = struct.pack(">HHI", first, last, 8)
    size = (struct.pack(">IIII", array_offset, len(array) + len(subtable), 1, 0) + hori + hori +
            struct.pack(">HHBBBb", first, last, 20, 20, 32, 1))
    cblc = struct.pack(">HHI", 3, 0, 1) + size + array + subtable
    font["CBDT"] = raw("CBDT", cbdt)
    font["CBLC"] = raw("CBLC", cblc)
    return font


def main():
    logging.disable(logging.WARNING)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    save(colr0(), os.path.join(out, "colr0.ttf"))
    save(colr1(), os.path.join(out, "colr1.ttf"))
    save(colr1(cycles=False), os.path.join(out, "colr1_acyclic.ttf"))
    save(colr_var(), os.path.join(out, "colr_var.ttf"))
    save(svg_font(), os.path.join(out, "svg.ttf"))
    save(sbix_font(), os.path.join(out, "sbix.ttf"))
    save(cbdt_font(), os.path.join(out, "cbdt.ttf"))


if __name__ == "__main__":
    main()
