#!/usr/bin/env python3
"""Writes the fixture fonts of the SVG text tests into the given folder.

Each face covers a chosen set of characters with its own advances, so a test
can tell from a glyph's advance which face it came from.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "font_db"))
from make_fonts import build, save  # noqa: E402


def face(family, chars):
    glyphs = {}
    cmap = {}
    for ch, adv in chars.items():
        name = "u%04X" % ord(ch)
        glyphs[name] = (adv, 600)
        cmap[ord(ch)] = name
    return build(family, glyphs=glyphs, cmap=cmap)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    # Letters only: the snowman and the house are missing.
    save(face("Vel Letters", {"a": 500, "b": 600, " ": 250}), os.path.join(out, "letters.ttf"))
    # Letters and the snowman, with advances of its own.
    save(face("Vel Snow", {"a": 410, "b": 420, "\u2603": 900}), os.path.join(out, "snow.ttf"))
    # Only the house.
    save(face("Vel House", {"\U0001F3E0": 1000}), os.path.join(out, "house.ttf"))


if __name__ == "__main__":
    main()
