#!/usr/bin/env python3
"""Writes the fixture fonts of the SVG text tests into the given folder.

Each face covers a chosen set of characters with its own advances, so a test
can tell from a glyph's advance which face it came from.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "font_db"))
from make_fonts import build, save  # noqa: E402
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString  # noqa: E402


def face(family, chars):
    glyphs = {}
    cmap = {}
    for ch, adv in chars.items():
        name = "u%04X" % ord(ch)
        glyphs[name] = (adv, 600)
        cmap[ord(ch)] = name
    return build(family, glyphs=glyphs, cmap=cmap)


def layout_face():
    """Round advances (10, 20, 30 user units at size 20 for a, b, c), an x of
    height 500, small caps for a, a kerning pair x a, a CJK ideograph and an
    Arabic letter."""
    chars = {"a": (500, 600), "b": (1000, 600), "c": (1500, 600), "x": (500, 500), " ": (250, 0),
             "\u00A0": (250, 0), "\u65E5": (1000, 800), "\u0628": (600, 400)}
    glyphs = {"u%04X" % ord(ch): m for ch, m in chars.items()}
    glyphs["a.sc"] = (450, 450)
    cmap = {ord(ch): "u%04X" % ord(ch) for ch in chars}
    font = build("Vel Layout", glyphs=glyphs, cmap=cmap)
    addOpenTypeFeaturesFromString(font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
feature smcp { sub u0061 by a.sc; } smcp;
feature kern { pos u0078 u0061 -100; } kern;
""")
    return font


def split_face():
    """Draws e-acute and the ideograph U+65E5 with two glyphs each, so that a
    cluster of this face has a different glyph count from the same cluster
    of the layout face."""
    glyphs = {"u0061": (700, 600), "u00E9": (800, 600), "u65E5": (900, 800),
              "e.base": (300, 600), "e.mark": (0, 700), "sun.left": (400, 800), "sun.right": (350, 800)}
    cmap = {0x61: "u0061", 0xE9: "u00E9", 0x65E5: "u65E5"}
    font = build("Vel Split", glyphs=glyphs, cmap=cmap)
    addOpenTypeFeaturesFromString(font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem hani dflt;
feature ccmp { sub u00E9 by e.base e.mark; sub u65E5 by sun.left sun.right; } ccmp;
""")
    return font


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    # Letters only: the snowman and the house are missing.
    save(face("Vel Letters", {"a": 500, "b": 600, " ": 250}), os.path.join(out, "letters.ttf"))
    # Letters and the snowman, with advances of its own.
    save(face("Vel Snow", {"a": 410, "b": 420, "\u2603": 900}), os.path.join(out, "snow.ttf"))
    # Only the house.
    save(face("Vel House", {"\U0001F3E0": 1000}), os.path.join(out, "house.ttf"))
    save(layout_face(), os.path.join(out, "layout.ttf"))
    save(split_face(), os.path.join(out, "split.ttf"))


if __name__ == "__main__":
    main()
