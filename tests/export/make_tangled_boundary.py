#!/usr/bin/env python3
"""Boundaries that cross themselves everywhere, for timing the export and the
window against the boundary point limit.

    make_tangled_boundary.py DIR [--points N] [--pattern lattice|random]
                             [--style opaque|translucent|zero-width|none]

writes into DIR a 640 x 480 photo `tangle.png`, the export request
`params.json` for `velmorant-invoke export_images -` (output in DIR/out) and
the sidecar `tangle.png.velmor` holding the same boundary, for the app.

The lattice walk's point i is ((i * 7919) mod 640, (i * 104729) mod 480):
consecutive points jump across the whole photo, so every edge crosses most
others. The random pattern takes uniform points (seeded, so runs repeat).
"""
import argparse
import json
import random
import struct
import zlib
from pathlib import Path

W, H = 640, 480

STYLES = {
    # stroke colour, stroke width
    "opaque": ("#FFFFFF", 3),
    "translucent": ("rgba(255,255,255,0.5)", 3),
    "zero-width": ("#FFFFFF", 0),
    "none": ("none", 3),
}


def points(n, pattern):
    if pattern == "lattice":
        return [((i * 7919) % W, (i * 104729) % H) for i in range(n)]
    rng = random.Random(46)
    return [(rng.randrange(W), rng.randrange(H)) for _ in range(n)]


def write_png(path):
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows += bytes(((x * 3) % 256, (y * 5) % 256, ((x + y) * 2) % 256))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    path.write_bytes(png)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--points", type=int, default=1_000_000)
    ap.add_argument("--pattern", choices=["lattice", "random"], default="lattice")
    ap.add_argument("--style", choices=sorted(STYLES), default="opaque")
    a = ap.parse_args()
    d = Path(a.dir)
    d.mkdir(parents=True, exist_ok=True)
    photo = d / "tangle.png"
    write_png(photo)
    pts = points(a.points, a.pattern)
    colour, width = STYLES[a.style]

    marker = {
        "points": [{"x": x, "y": y, "smooth": False} for x, y in pts],
        "stroke_color": colour,
        "stroke_width": width,
        "fill_color": "#FFFFFF",
        "fill_opacity": 0.2,
        "outside_color": "#000000",
        "outside_opacity": 0.4,
        "outside_bw_on": True,
    }
    params = {
        "images": [{"source_path": str(photo), "output_filename": "tangle.jpg", "pois": [], "block_marker": marker}],
        "profile": {"name": "t", "format": "jpeg", "quality": 90, "size_mode": "original", "dont_enlarge": True},
        "style": {"mode": "boxed", "bg_color": "#000000", "text_color": "#FFFFFF", "font_size": 14, "shape": "rounded",
                  "opacity": 1, "border_color": "#FFFFFF", "border_width": 0, "line_width": 2,
                  "show_distance": False, "show_arrow": False},
        "anchor_style": {"mode": "off", "show_address": False},
        "output_dir": str(d / "out"),
        "existing_files": "overwrite",
        "preview_width": 640,
    }
    (d / "params.json").write_text(json.dumps({"params": params}, separators=(",", ":")))

    sidecar = {
        "meta": {"schemaVersion": 2, "appVersion": "desktop/unknown", "createdAt": "", "updatedAt": ""},
        "source": {"fileName": photo.name},
        "edit": {
            "anchor": None, "calibration": None, "fineTune": None, "pois": [], "poiOffsets": {}, "poiBaseOffsets": {},
            "enabledPoiIds": [], "anchorLabelOffset": None,
            "boundary": {
                "id": "block-1", "points": [{"x": x, "y": y} for x, y in pts], "closed": True,
                "stroke": {"color": colour, "width": width}, "fill": {"color": "#FFFFFF", "opacity": 0.2},
                "outside": {"color": "#000000", "opacity": 0.4, "effectBw": True},
            },
            "adjustments": None, "crop": None, "labelStyle": None, "anchorStyle": None,
        },
    }
    (d / "tangle.png.velmor").write_text(json.dumps(sidecar, separators=(",", ":")))


if __name__ == "__main__":
    main()
