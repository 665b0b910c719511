#!/usr/bin/env python3
"""Writes the small fixture fonts of the label text tests into the given folder.

Deterministic: fixed timestamps, no randomness. Glyphs are rectangles whose
sizes make each metric rule visible.
"""
import logging
import os
import sys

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
