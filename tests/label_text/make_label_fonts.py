#!/usr/bin/env python3
"""Writes the small fixture fonts of the label text tests into the given folder.

Deterministic: fixed timestamps, no randomness. Glyphs are rectangles whose
sizes make each metric rule visible.
"""
import logging
import os
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._t_r_a_k import TrackData, TrackTableEntry

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fontgen import FIXED_TIME, rect, save, variable_font  # noqa: E402


def build(family, hhea=(800, -200), typo=(800, -200), win=(800, 200), fs_selection=0x40, adv=500,
          weight=400, os2_version=4):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "a", "space"])
    fb.setupCharacterMap({ord("a"): "a", ord(" "): "space"})
    fb.setupGlyf({".notdef": rect(50, 0, 450, 700), "a": rect(50, 0, adv - 50, 600),
                  "space": TTGlyphPen(None).glyph()})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "a": (adv, 50), "space": (250, 0)})
    fb.setupHorizontalHeader(ascent=hhea[0], descent=hhea[1])
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": family.replace(" ", "") + "-Regular"})
    fb.setupOS2(version=os2_version, usWeightClass=weight, sTypoAscender=typo[0], sTypoDescender=typo[1],
                usWinAscent=win[0], usWinDescent=win[1], fsSelection=fs_selection)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    return fb.font


def bitmap_strike_font(ppem):
    """Glyphs for the bitmap strike rules, on three symbols no other test font
    has (WebKit never substitutes for private-use characters): U+23BA has
    only a strike image (empty outline), U+23BB only an outline, U+23BC both.
    The outline is a floating box, the image a bar of three rows at the top of
    the em, so a snapshot shows which of the two was drawn. One strike at
    `ppem`."""
    names = ["bitmap_only", "outline_only", "both"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef"] + names)
    fb.setupCharacterMap({0x23BA + i: n for i, n in enumerate(names)})
    fb.setupGlyf({".notdef": rect(50, 0, 450, 700), "bitmap_only": TTGlyphPen(None).glyph(),
                  "outline_only": rect(100, 100, 400, 500), "both": rect(100, 100, 400, 500)})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "bitmap_only": (500, 0), "outline_only": (500, 100),
                               "both": (500, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Vel Bitmap", "styleName": "Regular", "psName": "VelBitmap-Regular"})
    fb.setupOS2(usWeightClass=400, sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    font = fb.font
    width = ppem // 2
    row = "ff" * ((width + 7) // 8)
    image = row * 3
    metrics = "".join('<%s value="%d"/>' % kv for kv in
                      (("height", 3), ("width", width), ("BearingX", 1), ("BearingY", ppem * 4 // 5),
                       ("Advance", ppem // 2)))
    line = "".join('<%s value="%d"/>' % (k, v) for k, v in
                   (("ascender", ppem * 4 // 5), ("descender", -(ppem // 5)), ("widthMax", ppem),
                    ("caretSlopeNumerator", 1), ("caretSlopeDenominator", 0), ("caretOffset", 0),
                    ("minOriginSB", 0), ("minAdvanceSB", 0), ("maxBeforeBL", 0), ("minAfterBL", 0),
                    ("pad1", 0), ("pad2", 0)))
    with_image = ["bitmap_only", "both"]
    glyphs = "".join('<ebdt_bitmap_format_1 name="%s"><SmallGlyphMetrics>%s</SmallGlyphMetrics>'
                     '<rawimagedata>%s</rawimagedata></ebdt_bitmap_format_1>' % (n, metrics, image)
                     for n in with_image)
    locs = "".join('<glyphLoc name="%s"/>' % n for n in with_image)
    first, last = font.getGlyphID(with_image[0]), font.getGlyphID(with_image[-1])
    ttx = ('<?xml version="1.0" encoding="UTF-8"?><ttFont>'
           '<EBDT><header version="2.0"/><strikedata index="0">%s</strikedata></EBDT>'
           '<EBLC><header version="2.0"/><strike index="0"><bitmapSizeTable>'
           '<sbitLineMetrics direction="hori">%s</sbitLineMetrics>'
           '<sbitLineMetrics direction="vert">%s</sbitLineMetrics>'
           '<colorRef value="0"/><startGlyphIndex value="%d"/><endGlyphIndex value="%d"/>'
           '<ppemX value="%d"/><ppemY value="%d"/><bitDepth value="1"/><flags value="1"/>'
           '</bitmapSizeTable><eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="%d" lastGlyphIndex="%d">'
           '%s</eblc_index_sub_table_1></strike></EBLC></ttFont>'
           % (glyphs, line, line, first, last, ppem, ppem, first, last, locs))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "strike.ttx")
        with open(path, "w") as f:
            f.write(ttx)
        font.importXML(path)
    return font


def variable(family, tag, lo, default, hi, masters, with_stat, **kw):
    fonts = [(value, build(family, adv=adv, typo=(typo_asc, -200), **kw)) for value, adv, typo_asc in masters]
    return variable_font((tag, tag, lo, default, hi), fonts, "keep" if with_stat else "drop")


def main():
    logging.disable(logging.WARNING)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    # Metric cascade: each face makes one rule of the cascade visible.
    save(build("Vel Typo", hhea=(800, -200), typo=(900, -300), win=(1000, 400), fs_selection=0xC0),
         os.path.join(out, "metrics_typo.ttf"))
    save(build("Vel Hhea", hhea=(800, -200), typo=(900, -300), win=(1000, 400)),
         os.path.join(out, "metrics_hhea.ttf"))
    save(build("Vel NoHhea", hhea=(0, 0), typo=(900, -300), win=(1000, 400)),
         os.path.join(out, "metrics_no_hhea.ttf"))
    save(build("Vel Win", hhea=(0, 0), typo=(0, 0), win=(1000, 400)),
         os.path.join(out, "metrics_win.ttf"))
    # Typo metrics flagged, but OS/2 version 3: the flag does not count.
    save(build("Vel TypoV3", hhea=(800, -200), typo=(900, -300), win=(1000, 400), fs_selection=0xC0,
               os2_version=3), os.path.join(out, "metrics_typo_v3.ttf"))

    # Variable weight 100..900 without STAT: 'a' advances 300/500/1000 and the
    # typo ascender (flagged) moves 700/800/950, which gives MVAR deltas.
    masters = [(100, 300, 700), (400, 500, 800), (900, 1000, 950)]
    save(variable("Vel Var", "wght", 100, 400, 900, masters, False, fs_selection=0xC0),
         os.path.join(out, "var_no_stat.ttf"))
    save(variable("Vel Var Stat", "wght", 100, 400, 900, masters, True, fs_selection=0xC0),
         os.path.join(out, "var_stat.ttf"))

    # A 24 ppem strike: the harness compares it at that size and at others.
    save(bitmap_strike_font(24), os.path.join(out, "bitmap_strike_24.ttf"))

    # Optical size axis plus a trak table: normal track -12 at 17 pt.
    vf = variable("Vel Trak", "opsz", 8, 17, 72, [(8, 500, 800), (17, 510, 800), (72, 520, 800)], True)
    trak = newTable("trak")
    trak.version = 1.0
    trak.format = 0
    trak.horizData = TrackData({-1.0: TrackTableEntry({12.0: -30, 24.0: -40}, nameIndex=256),
                                0.0: TrackTableEntry({12.0: -8, 24.0: -20}, nameIndex=257),
                                1.0: TrackTableEntry({12.0: 10, 24.0: 4}, nameIndex=258)})
    trak.vertData = TrackData()
    vf["trak"] = trak
    save(vf, os.path.join(out, "trak_opsz.ttf"))
    # The same tracking with a positive normal track.
    vf = variable("Vel Trak Loose", "opsz", 8, 17, 72, [(8, 500, 800), (17, 510, 800), (72, 520, 800)], True)
    trak = newTable("trak")
    trak.version = 1.0
    trak.format = 0
    trak.horizData = TrackData({0.0: TrackTableEntry({12.0: 30, 24.0: 10}, nameIndex=256)})
    trak.vertData = TrackData()
    vf["trak"] = trak
    save(vf, os.path.join(out, "trak_loose.ttf"))
    # trak without an opsz axis: no class.
    f = build("Vel Trak Static")
    trak = newTable("trak")
    trak.version = 1.0
    trak.format = 0
    trak.horizData = TrackData({0.0: TrackTableEntry({12.0: -30, 24.0: -40}, nameIndex=256)})
    trak.vertData = TrackData()
    f["trak"] = trak
    save(f, os.path.join(out, "trak_static.ttf"))


if __name__ == "__main__":
    main()
