"""A photo that is itself an earlier export, on the canvas: a four-colour photo
is cropped (turned 10°) and exported through the app, then the export's folder
is opened. Its picture must sit in the original frame where it was cut from:
boundary points placed at original-frame pixels show over the colour the
original has there (shown as its cut, in crop mode, and with a crop of its
own), and in crop mode the frame's corners sit on the picture's corners with
the rest of the original frame dark. Colours are read from window screenshots
with the overlays hidden."""
import base64
import json
import math
import os
import subprocess

from features._ui import APP_SHOWN, click, exists, online, open_folder, reload, set_storage
from features.edit_image import QUADS, centre_of, crop_of, export_current, exif_of, frame, near, pixel, quad_photo, show, start_crop

RED, BLUE, GREEN, YELLOW = QUADS
BLACK = (0, 0, 0)
# The crop the export is cut with, in the 1600 × 1200 photo: the four colours meet inside it.
CUT = {"cx": 900, "cy": 700, "w": 600, "h": 400, "angleDeg": -10}
# A crop of the exported photo's own, inside the cut.
OWN = {"cx": 820, "cy": 640, "w": 240, "h": 200, "angleDeg": 0}
# Original-frame pixels 40 px or more from where the colours meet, inside both crops.
POINTS = [((750, 560), RED), ((880, 560), BLUE), ((750, 700), GREEN), ((880, 700), YELLOW)]
# The cut's corners and the colour each lies in (north-west, north-east, south-east, south-west).
CORNERS = [("nw", RED), ("ne", BLUE), ("se", YELLOW), ("sw", GREEN)]


def js(v):
    return json.dumps(v)


def patch_edits(s, path, patch):
    s.run("var st = window.__velmorantTest.stores.project; var p = arguments[0];"
          " var e = Object.assign({}, st.getState().edits); e[p] = Object.assign({}, e[p] || {}, arguments[1]);"
          " st.setState({edits: e}); done(true);", path, patch)


def window_png(s, path):
    """The window as drawn with the overlay layer hidden: the picture alone."""
    s.run("document.querySelector('[data-testid=canvas-overlays]').style.visibility = 'hidden';"
          " requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); });")
    data = s.cmd("GET", "/screenshot")
    s.run("document.querySelector('[data-testid=canvas-overlays]').style.visibility = ''; done(true);")
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))
    return path


def boundary_points(s):
    """The boundary points' centres on screen, in their order."""
    return s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=boundary-layer] circle'),"
                 " function (e) { var b = e.getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; }));")


def colours_under_points(s, png):
    at = boundary_points(s)
    window_png(s, png)
    got = [pixel(png, int(round(x)), int(round(y))) for x, y in at]
    return at, got, len(at) == len(POINTS) and all(near(g, want) for g, (_, want) in zip(got, POINTS))


def settled(h, s):
    h.wait_for(s, "false", 300)
    s.run("requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); });")


def make_export(h, s, tmp, jpg):
    """Crops the photo to CUT through crop mode and exports it; answers the exported file."""
    show(h, s, jpg)
    start_crop(h, s)
    s.run("window.__velmorantTest.editImage.cropMode.setState({rect: arguments[0]}); done(true);", CUT)
    click(s, "[data-testid=crop-apply]")
    c = crop_of(s, jpg)
    out = os.path.join(tmp, "exported")
    os.makedirs(out)
    export_current(h, s, out, "jpeg")
    got = os.path.join(out, "cropped.jpg")
    e = exif_of(got, "File:ImageWidth", "File:ImageHeight", "XMP-velmorant:all") if os.path.exists(got) else {}
    props = {k.split(":")[1]: v for k, v in e.items() if k.startswith("XMP-velmorant:")}
    h.check("the cut is exported as a 600 × 400 picture recording its crop in the 1600 × 1200 frame",
            c == CUT and e.get("File:ImageWidth") == 600 and e.get("File:ImageHeight") == 400
            and all(abs((props.get(k) if isinstance(props.get(k), (int, float)) else 1e9) - v) < 0.01
                    for k, v in (("CropCX", 900), ("CropCY", 700), ("CropW", 600), ("CropH", 400), ("CropAngleDeg", -10),
                                 ("OriginalWidth", 1600), ("OriginalHeight", 1200))), [c, e])
    return out, got


def run(h):
    tmp = h.tmp()
    folder = os.path.join(tmp, "photos")
    os.makedirs(folder)
    jpg = quad_photo(folder, "quad.jpg", 1600, 1200, True)
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    open_folder(h, s, folder, 1)
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready"
                  " && window.__velmorantTest.sidecars.state().restored", 30000)
    out, exported = make_export(h, s, tmp, jpg)

    open_folder(h, s, out, 1)
    h.wait_for(s, "document.querySelector(%s)" % js('#tour-filmstrip [data-path="%s"]' % exported), 30000)
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready"
                  " && window.__velmorantTest.sidecars.state().restored", 30000)
    show(h, s, exported)
    source = s.run("var path = arguments[0]; var p = window.__velmorantTest.stores.photos.getState().photos.find("
                   "function (x) { return x.path === path; }); done(p && p.exif ? [p.exif.image_width, p.exif.image_height,"
                   " p.exif.source_crop] : null);", exported)
    h.check("the exported photo reads as 1600 × 1200 with its recorded cut",
            source and source[0] == 1600 and source[1] == 1200 and source[2]
            and all(abs(source[2][k] - v) < 0.01 for k, v in (("cx", 900), ("cy", 700), ("w", 600), ("h", 400), ("angle_deg", -10))),
            source)

    marker = {"id": "block-1", "points": [{"x": x, "y": y} for (x, y), _ in POINTS], "closed": False,
              "stroke": {"color": "#FFFFFF", "width": 3}, "fill": {"color": "#FFFFFF", "opacity": 0},
              "outside": {"color": "#000000", "opacity": 0.4}, "texts": []}
    patch_edits(s, exported, {"blockMarker": marker})
    h.wait_for(s, "document.querySelectorAll('[data-testid=boundary-layer] circle').length === 4", 5000)
    settled(h, s)

    # Without a crop of its own the photo shows as its cut, upright, filling the shown rectangle.
    size = s.run("var b = document.querySelector('[data-testid=canvas-overlays]').getBoundingClientRect(); done([b.width, b.height]);")
    at, got, ok = colours_under_points(s, os.path.join(tmp, "as-cut.png"))
    h.check("shown as its cut (3:2): each boundary point lies over the colour of its original-frame pixel",
            exists(s, "[data-testid=canvas-crop][data-cut]") and abs(size[0] / size[1] - 1.5) < 0.01 and ok, [size, at, got])
    h.screenshot(s, "as-cut")

    # Crop mode: the whole original frame, the picture in its place, the frame on the picture.
    start_crop(h, s)
    settled(h, s)
    f = frame(s)
    h.check("crop mode starts from the recorded cut",
            f and all(abs(f[k] - CUT["angleDeg" if k == "angle" else k]) < 0.01 for k in ("cx", "cy", "w", "h", "angle")), f)
    size = s.run("var b = document.querySelector('[data-testid=canvas-overlays]').getBoundingClientRect(); done([b.left, b.top, b.width, b.height]);")
    corners = [(hd, centre_of(s, "[data-testid=crop-handle-%s]" % hd), colour) for hd, colour in CORNERS]
    middle = centre_of(s, "[data-testid=crop-frame]")
    at, got, ok = colours_under_points(s, os.path.join(tmp, "crop-mode.png"))
    h.check("crop mode shows the original frame (4:3); the boundary points still lie over their colours",
            abs(size[2] / size[3] - 4 / 3) < 0.01 and ok, [size, at, got])
    png = os.path.join(tmp, "crop-mode.png")
    rows = []
    for hd, (x, y), colour in corners:
        dx, dy = middle[0] - x, middle[1] - y
        n = math.hypot(dx, dy)
        inside = pixel(png, int(round(x + dx / n * 8)), int(round(y + dy / n * 8)))
        outside = pixel(png, int(round(x - dx / n * 8)), int(round(y - dy / n * 8)))
        rows.append((hd, inside, outside, near(inside, colour) and near(outside, BLACK, 40)))
    # A corner of the original frame, far from the cut.
    dark = pixel(png, int(size[0] + size[2] * 0.04), int(size[1] + size[3] * 0.04))
    h.check("in crop mode each frame corner sits on the picture's corner: its colour 8 px inside, dark 8 px outside;"
            " the frame's far corner is dark", all(r[3] for r in rows) and near(dark, BLACK, 40), [rows, dark])
    h.screenshot(s, "crop-mode")

    # A crop of its own, inside the cut.
    s.run("window.__velmorantTest.editImage.cropMode.setState({rect: arguments[0]}); done(true);", OWN)
    click(s, "[data-testid=crop-apply]")
    h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000)
    settled(h, s)
    size = s.run("var b = document.querySelector('[data-testid=canvas-overlays]').getBoundingClientRect(); done([b.width, b.height]);")
    at, got, ok = colours_under_points(s, os.path.join(tmp, "own-crop.png"))
    h.check("with a crop of its own (240 × 200): the crop shows and the points still lie over their colours",
            crop_of(s, exported) == OWN and abs(size[0] / size[1] - 1.2) < 0.01 and ok, [crop_of(s, exported), size, at, got])
    h.screenshot(s, "own-crop")
    h.close(s)
