#!/usr/bin/env python3
"""Writes the small fixture fonts of the font tests into the given folder.

Deterministic: fixed timestamps, no randomness. Glyphs are rectangles whose
sizes make each metric rule visible.
"""
import logging
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fontgen import FIXED_TIME, rect, save, variable_font  # noqa: E402


def empty():
    return TTGlyphPen(None).glyph()


def build(family, style="Regular", upem=1000, glyphs=None, cmap=None, ascent=800, descent=-200,
          weight=400, os2_version=4, x_height=500, fs_selection=0x40, post=True, underline=(-100, 50),
          italic_angle=0, fixed_pitch=0):
    glyphs = glyphs or {}
    order = [".notdef"] + sorted(glyphs)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap or {})
    outlines = {".notdef": rect(50, 0, 450, 700)}
    metrics = {".notdef": (500, 50)}
    for name, (adv, top) in glyphs.items():
        outlines[name] = rect(50, 0, adv - 50, top) if top else empty()
        metrics[name] = (adv, 50 if top else 0)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    ps = (family + "-" + style).replace(" ", "")
    fb.setupNameTable({"familyName": family, "styleName": style, "psName": ps,
                       "uniqueFontIdentifier": ps, "fullName": family + " " + style})
    fb.setupOS2(version=os2_version, usWeightClass=weight, sTypoAscender=ascent, sTypoDescender=descent,
                usWinAscent=ascent, usWinDescent=-descent, sxHeight=x_height, sCapHeight=700,
                fsSelection=fs_selection, yStrikeoutPosition=260, yStrikeoutSize=50,
                ySubscriptYOffset=140, ySuperscriptYOffset=480)
    fb.setupPost(underlinePosition=underline[0], underlineThickness=underline[1], italicAngle=italic_angle,
                 isFixedPitch=fixed_pitch)
    fb.setupHead(unitsPerEm=upem, created=FIXED_TIME, modified=FIXED_TIME)
    font = fb.font
    if os2_version < 2:
        # fontBuilder always writes the version-2 fields; cut the table back.
        font["OS/2"].version = os2_version
        for attr in ("sxHeight", "sCapHeight", "usDefaultChar", "usBreakChar", "usMaxContext"):
            if hasattr(font["OS/2"], attr):
                delattr(font["OS/2"], attr)
    if not post:
        del font["post"]
    return font


def variable(family, with_stat):
    """A wght axis 100..900 (default 400). 'a' advances 300/500/1000 and 'x'
    reaches 400/500/700 at the three masters; sxHeight 450/480/600 (MVAR)."""
    masters = []
    for wght, adv, top, xh in ((100, 300, 400, 450), (400, 500, 500, 480), (900, 1000, 700, 600)):
        masters.append((wght, build(family, glyphs={"a": (adv, 600), "x": (600, top), "space": (250, 0)},
                                    cmap={ord("a"): "a", ord("x"): "x", ord(" "): "space"}, x_height=xh,
                                    weight=400)))
    return variable_font(("wght", "Weight", 100, 400, 900), masters, "keep" if with_stat else "exclude")


def main():
    logging.disable(logging.WARNING)  # fontTools notes on style bits are expected here
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    save(variable("Vel Var", with_stat=False), os.path.join(out, "var_no_stat.ttf"))
    save(variable("Vel Var Stat", with_stat=True), os.path.join(out, "var_stat.ttf"))

    # 'x' reaches 520 while OS/2 says 500.
    save(build("Vel Xh", glyphs={"x": (600, 520)}, cmap={ord("x"): "x"}, x_height=500),
         os.path.join(out, "x_outline_520.ttf"))
    # The same 'x' with sxHeight 0.
    save(build("Vel XhZero", glyphs={"x": (600, 520)}, cmap={ord("x"): "x"}, x_height=0),
         os.path.join(out, "x_os2_zero.ttf"))
    # No 'x', OS/2 version 1: no preview x-height; ascent 800, descent -200.
    save(build("Vel NoX", glyphs={"a": (500, 600)}, cmap={ord("a"): "a"}, os2_version=1),
         os.path.join(out, "no_x_os2_v1.ttf"))
    # 2048 units per em and no post table.
    save(build("Vel NoPost", upem=2048, glyphs={"a": (1000, 1200)}, cmap={ord("a"): "a"}, post=False,
               ascent=1600, descent=-400), os.path.join(out, "no_post_2048.ttf"))
    # A post table whose underline thickness is 0.
    save(build("Vel ThinLine", glyphs={"a": (500, 600)}, cmap={ord("a"): "a"}, underline=(-75, 0)),
         os.path.join(out, "underline_zero.ttf"))
    # No OS/2 table at all.
    f = build("Vel NoOS2", glyphs={"x": (600, 500)}, cmap={ord("x"): "x"})
    del f["OS/2"]
    save(f, os.path.join(out, "no_os2.ttf"))

    # A family with several weights and styles for the matching rules.
    for style, weight, fs in (("Light", 300, 0x40), ("Regular", 400, 0x40), ("Medium", 500, 0x40),
                              ("Bold", 700, 0x20), ("Italic", 400, 0x01), ("Black", 900, 0x40)):
        f = build("Vel Match", style=style, weight=weight, fs_selection=fs,
                  glyphs={"a": (500, 600)}, cmap={ord("a"): "a"}, fixed_pitch=1 if style == "Medium" else 0)
        save(f, os.path.join(out, "match_%s.ttf" % style.lower()))

    # A two-face collection.
    c = TTCollection()
    c.fonts = [build("Vel Coll", style=s, weight=w, glyphs={"a": (500, 600)}, cmap={ord("a"): "a"})
               for s, w in (("Regular", 400), ("Bold", 700))]
    for f in c.fonts:
        f["head"].created = FIXED_TIME
        f["head"].modified = FIXED_TIME
    c.save(os.path.join(out, "collection.ttc"))


if __name__ == "__main__":
    main()
