"""Pieces shared by the fixture-font generators of the tests (fontTools).

Fonts are written with a fixed head timestamp so every build makes the same
bytes.
"""
import os
import tempfile

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.pens.ttGlyphPen import TTGlyphPen

FIXED_TIME = 0x7C259DC0  # a constant head timestamp


def rect(x0, y0, x1, y1):
    """A rectangle glyph for glyf-flavoured fonts."""
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def save(font, path):
    font.recalcTimestamp = False
    font["head"].created = FIXED_TIME
    font["head"].modified = FIXED_TIME
    font.save(path, reorderTables=True)


def variable_font(axis, masters, stat="keep"):
    """A variable font over one axis from master fonts.

    axis: (tag, name, minimum, default, maximum); masters: [(axis value, font)].
    stat: "keep" (varLib's STAT), "exclude" (never built) or "drop" (built,
    then removed; the names it added stay).
    """
    tag, name, lo, default, hi = axis
    ds = DesignSpaceDocument()
    a = AxisDescriptor()
    a.tag, a.name, a.minimum, a.default, a.maximum = tag, name, lo, default, hi
    ds.addAxis(a)
    with tempfile.TemporaryDirectory() as tmp:
        for i, (value, font) in enumerate(masters):
            path = os.path.join(tmp, "master%d.ttf" % i)
            save(font, path)
            src = SourceDescriptor()
            src.path = path
            src.location = {name: value}
            ds.addSource(src)
        vf, _, _ = varLib.build(ds, exclude=["STAT"] if stat == "exclude" else [])
    if stat != "keep" and "STAT" in vf:
        del vf["STAT"]
    return vf
