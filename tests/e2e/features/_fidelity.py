"""Preview against export: a flat mid-grey 2000 x 1500 drone photo without ICC
profile, six places, the pin with its address badge, a boundary with a block
text and a free text; the canvas shown at a whole number of CSS pixels W, a
screenshot of the overlay layer, and export_images' transparent PNG at long
edge W (the request from the scene module) composited over the same grey.
Compared: the boxes of the label background colour's components (every edge)
and the text masks inside them (plain IoU and IoU with a one-pixel tolerance).
Pure Python: the pictures are read through ImageMagick."""
import base64
import json
import os
import subprocess

from features._photos import photo_set
from features._preview import PHOTO, edits, js, open_photo, patch_edits, place_pois
from features._ui import APP_SHOWN, open_folder, online, reload, set_state, set_storage

GREY = 128
BG = (100, 108, 255)  # #646cff
PLACES = {"p1": ("Lindenhof School", 380, 520), "p2": ("Platzspitz Park", 1000, 380),
          "p3": ("Café Odeon", 1620, 520), "p4": ("Central Station", 420, 1060),
          "p5": ("Bar Rosa", 1000, 1180), "p6": ("Opera House", 1600, 1040)}


def grey_photo(P, folder, size=(2000, 1500), png=False):
    """The flat grey photo with the drone's tags. As a PNG its tags carry no
    size (no ExifImageWidth / Height): the app then works in the picture's own
    pixel size."""
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, "grey.png" if png else "grey.jpg")
    subprocess.run(["convert", "-size", "%dx%d" % size, "xc:#808080", "-strip"] + ([] if png else ["-quality", "100"])
                   + [out], check=True)
    drop = ["--ExifImageWidth", "--ExifImageHeight", "--ImageWidth", "--ImageHeight", "--ThumbnailImage"] if png else []
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-TagsFromFile", os.path.join(P["gps"], PHOTO), "-all:all",
                    "--ICC_Profile:all"] + drop + [out], check=True)
    return out


def rgba(path):
    """(width, height, bytes) of a picture as 8-bit RGBA."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = map(int, size.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    return w, h, data


def over_grey(w, h, data):
    out = bytearray(w * h * 3)
    for i in range(w * h):
        r, g, b, a = data[4 * i:4 * i + 4]
        f = a / 255.0
        out[3 * i] = int(round(r * f + GREY * (1 - f)))
        out[3 * i + 1] = int(round(g * f + GREY * (1 - f)))
        out[3 * i + 2] = int(round(b * f + GREY * (1 - f)))
    return bytes(out)


def rgb_of(w, h, data):
    out = bytearray(w * h * 3)
    for i in range(w * h):
        out[3 * i:3 * i + 3] = data[4 * i:4 * i + 3]
    return bytes(out)


def bg_mask(w, h, rgb, tol=28):
    m = bytearray(w * h)
    for i in range(w * h):
        r, g, b = rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]
        if abs(r - BG[0]) <= tol and abs(g - BG[1]) <= tol and abs(b - BG[2]) <= tol:
            m[i] = 1
    return m


TEXT_BG = (51, 51, 51)  # black at 0.6 over the grey


def colour_mask(w, h, rgb, colour, tol):
    m = bytearray(w * h)
    for i in range(w * h):
        if all(abs(rgb[3 * i + c] - colour[c]) <= tol for c in range(3)):
            m[i] = 1
    return m


def components(w, h, m, min_px=40):
    seen = bytearray(w * h)
    boxes = []
    for start in range(w * h):
        if not m[start] or seen[start]:
            continue
        stack = [start]
        seen[start] = 1
        x0 = x1 = start % w
        y0 = y1 = start // w
        n = 0
        while stack:
            i = stack.pop()
            n += 1
            x, y = i % w, i // w
            x0, x1, y0, y1 = min(x0, x), max(x1, x), min(y0, y), max(y1, y)
            for j in (i - 1 if x > 0 else -1, i + 1 if x < w - 1 else -1, i - w, i + w):
                if 0 <= j < w * h and m[j] and not seen[j]:
                    seen[j] = 1
                    stack.append(j)
        if n >= min_px:
            boxes.append((x0, y0, x1 + 1, y1 + 1))
    return boxes


def text_mask(w, rgb, box):
    """Text-colour (white) pixels of coverage >= 50 % over the label background, inside the box."""
    x0, y0, x1, y1 = box
    out = set()
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = 3 * (y * w + x)
            r = rgb[i]
            if (r - BG[0]) / (255 - BG[0]) >= 0.5 and rgb[i + 1] > 180:
                out.add((x, y))
    return out


def light_mask(w, rgb, box, bg):
    """Light (white) text pixels of coverage >= 50 % over the background colour bg, inside the box."""
    x0, y0, x1, y1 = box
    out = set()
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = 3 * (y * w + x)
            if all(rgb[i + c] - bg[c] >= 0.5 * (255 - bg[c]) for c in range(3) if bg[c] < 255):
                out.add((x, y))
    return out


def ink(w, rgb, box, bg):
    """The white text's ink inside the box: its coverage over the background colour bg, summed (the
    channels bg leaves room in, averaged)."""
    x0, y0, x1, y1 = box
    chans = [c for c in range(3) if bg[c] < 255]
    total = 0.0
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = 3 * (y * w + x)
            total += sum(min(1.0, max(0.0, (rgb[i + c] - bg[c]) / (255.0 - bg[c]))) for c in chans) / len(chans)
    return total


def box_iou(a, b):
    ix = max(0, min(a[2], b[2]) - max(a[0], b[0]))
    iy = max(0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = ix * iy
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union else 0.0


def dilate(s):
    return {(x + dx, y + dy) for (x, y) in s for dx in (-1, 0, 1) for dy in (-1, 0, 1)}


def ious(a, b):
    union = a | b
    if not union:
        return 1.0, 1.0
    plain = len(a & b) / len(union)
    tolerant = len((a & dilate(b)) | (b & dilate(a))) / len(union)
    return plain, tolerant


def fit_window(h, s):
    """A window size at which the photo shows at a whole number of CSS pixels, on whole pixels."""
    s.cmd("POST", "/window/rect", {"width": 1600, "height": 1000})
    h.wait_for(s, "true")
    for _ in range(4):
        sw, sh = s.run("var b = document.querySelector('.canvas-stage').getBoundingClientRect(); done([b.width, b.height]);")
        fitted = int((sh - 32) // 3) * 3
        target_h = fitted + 32
        dw = 0 if (int(sw) - 32 - fitted * 4 // 3) % 2 == 0 else -1
        rect = s.cmd("GET", "/window/rect")
        s.cmd("POST", "/window/rect", {"width": rect["width"] + dw, "height": rect["height"] - int(round(sh - target_h))})
        s.run("requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); });")
        l, t, w, hh = s.run("var b = document.querySelector('[data-testid=preview-layer]').getBoundingClientRect();"
                            " done([b.left, b.top, b.width, b.height]);")
        if w == int(w) and l == int(l) and t == int(t) and abs(w / hh - 4 / 3) < 1e-9:
            return int(l), int(t), int(w), int(hh)
    return l, t, w, hh


def layer_png(s, path, l, t, w, h):
    """The window's screenshot cut to the overlay layer's rectangle (an element
    screenshot would grow by whatever overflows the layer)."""
    data = s.cmd("GET", "/screenshot")
    whole = path + ".window.png"
    with open(whole, "wb") as f:
        f.write(base64.b64decode(data))
    subprocess.run(["convert", whole, "-crop", "%dx%d+%d+%d" % (w, h, l, t), "+repage", path], check=True)
    os.remove(whole)


def run_fidelity(h, P, shots_dir, style_name, label_style, size=(2000, 1500), png=False, crop=None, export=None,
                 env_extra=None, prepare=None, text_font="bundled:inter"):
    """One photo of the folder compared; answers its rows (None when the export failed). `export`
    (h, s, path, W, out_dir), when given, makes "fidelity.png" in out_dir in its own way (the export
    dialog); by default the scene module's request goes straight to export_images. `env_extra` adds
    variables to the app's environment (answer queues); `prepare` (h, s, path), when given, runs once
    the scene is set up and before the window is fitted and shot (libraries, styles). `text_font` is the
    face of the block text and the free text (drawn at weight 600).

    Rows: label rows (boxes, glyph-mask IoU plain and tolerant, ink ratio export / preview), "text" rows
    for the block text and the free text (their backgrounds' edges, and the glyph masks and ink of
    their white text) and the boundary's outline."""
    tmp = h.tmp()
    q = size[0] / 2000.0
    s = h.launch(h.base_env(tmp, **(env_extra or {})), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    folder = os.path.join(tmp, "grey")
    path = grey_photo(P, folder, size, png)
    open_folder(h, s, folder, 1)
    set_state(s, "project", {"shown": path, "selected": [path], "labelStyle": label_style})
    # Labels show distances only from an origin (the house pin below has no position): the drone.
    set_state(s, "folderOrigin", {"origin": {"kind": "drone"}})
    # A PNG without size tags is calibrated from its metadata once the canvas has decoded it (its
    # picture's size stands in for the missing tags).
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration; })()" % js(path), 15000)
    h.wait_for(s, "document.querySelector('[data-testid=preview-layer]')", 10000)
    place_pois(h, s, path, {k: (n, u * q, v * q) for k, (n, u, v) in PLACES.items()})
    cal = edits(s, path).get("calibration")
    patch_edits(s, path, {
        "anchor": {"pixelX": 1000 * q, "pixelY": 900 * q, "lat": 0, "lon": 0, "name": "12 Garden Lane", "address": ""},
        "anchorLabelOffset": -130 * q,
        "blockMarker": {"id": "b", "closed": True, "points": [{"x": 700 * q, "y": 600 * q}, {"x": 1300 * q, "y": 600 * q},
                                                                {"x": 1300 * q, "y": 1000 * q}, {"x": 700 * q, "y": 1000 * q}],
                        "stroke": {"color": "#ffffff", "width": 3}, "fill": {"color": "#ffffff", "opacity": 0},
                        "outside": {"color": "#000000", "opacity": 0},
                        "texts": [{"enabled": True, "content": "Plot 14", "fontSize": 20, "fontId": text_font,
                                   "color": "#ffffff", "showBackground": True, "bgColor": "#000000",
                                   "bgOpacity": 0.6, "offsetX": 0, "offsetY": 150 * q, "rotation": 0}]},
        "freeTexts": [{"id": "f", "x": 1000 * q, "y": 1350 * q, "content": "North", "fontSize": 20,
                       "fontId": text_font, "color": "#ffffff", "showBackground": True, "bgColor": "#000000",
                       "bgOpacity": 0.6, "rotation": 15}],
        "crop": crop,
        **({"calibration": cal} if cal else {})})
    if prepare:
        prepare(h, s, path)
    l, t, W, H = fit_window(h, s)
    s.run("(document.fonts ? document.fonts.ready : Promise.resolve()).then(function () {"
          " setTimeout(function () { done(true); }, 500); });")
    minimal = (label_style or {}).get("shape") == "minimal" and (label_style or {}).get("mode", "standard") == "standard"
    labels = s.run("var o = document.querySelector('[data-testid=preview-layer]').getBoundingClientRect();"
                   " done(Array.prototype.map.call(document.querySelectorAll(arguments[0]),"
                   " function (e) { var b = e.getBoundingClientRect();"
                   " return [b.left - o.left, b.top - o.top, b.right - o.left, b.bottom - o.top]; }));",
                   "[data-testid=poi-label] .pv-minimal" if minimal else "[data-testid=poi-label] .pv-box")
    a_png = os.path.join(shots_dir, "preview-fidelity-%s-preview.png" % style_name)
    layer_png(s, a_png, l, t, W, H)
    out_dir = os.path.join(tmp, "out")
    os.makedirs(out_dir, exist_ok=True)
    req = s.run("done(window.__velmorantTest.preview.exportRequest(arguments[0], arguments[1], arguments[2]));",
                path, W, out_dir)
    if export:
        res = export(h, s, path, W, out_dir)
    else:
        res = s.run("window.__VELMORANT__.invoke('export_images', {params: arguments[0]}).then("
                    "function (e) { done(e); }, function (e) { done({ok: false, error: String(e)}); });", req,
                    timeout=120)
    b_png = os.path.join(out_dir, "fidelity.png")
    if not os.path.exists(b_png):
        h.check("fidelity (%s): the export wrote its PNG" % style_name, False, res)
        return None
    wa, ha, da = rgba(a_png)
    wb, hb, db = rgba(b_png)
    if (wa, ha) != (wb, hb):
        h.check("fidelity (%s): preview and export have the same size" % style_name, False, ((wa, ha), (wb, hb), W, H))
        return None
    A = rgb_of(wa, ha, da)
    B = over_grey(wb, hb, db)
    comp = os.path.join(shots_dir, "preview-fidelity-%s-export.png" % style_name)
    subprocess.run(["convert", "-size", "%dx%d" % (wb, hb), "-depth", "8", "rgb:-", comp], input=B, check=True)
    subprocess.run(["compare", "-metric", "AE", a_png, comp, os.path.join(shots_dir, "preview-fidelity-%s-diff.png"
                                                                          % style_name)], capture_output=True)
    ba = components(wa, ha, bg_mask(wa, ha, A))
    bb = components(wb, hb, bg_mask(wb, hb, B))
    rows = []
    if minimal:
        # Minimal labels have no background: the bounds of their text ink, around each drawn label.
        for r in labels:
            region = (max(0, int(r[0]) - 8), max(0, int(r[1]) - 8), min(wa, int(r[2]) + 9), min(ha, int(r[3]) + 9))
            ma, mb = text_mask(wa, A, region), text_mask(wb, B, region)
            if not ma or not mb:
                print("     minimal label %s: no text ink in %s" % (r, "the export" if ma else "the preview"))
                continue
            bounds = [(min(x for x, _ in m), min(y for _, y in m), max(x for x, _ in m) + 1, max(y for _, y in m) + 1)
                      for m in (ma, mb)]
            plain, tol = ious(ma, mb)
            rows.append({"box": bounds[0], "label": True, "delta": [a - b for a, b in zip(*bounds)],
                         "iou": round(plain, 3), "tolerant": round(tol, 3)})
    for box in ba:
        cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
        other = max(bb, key=lambda o: box_iou(box, o), default=None)
        if other is None or box_iou(box, other) < 0.3:
            print("     box %s has no counterpart in the export" % (box,))
            continue
        deltas = [a - b for a, b in zip(box, other)]
        union = (min(box[0], other[0]), min(box[1], other[1]), max(box[2], other[2]), max(box[3], other[3]))
        plain, tol = ious(text_mask(wa, A, union), text_mask(wb, B, union))
        label = any(box_iou(box, r) > 0.6 for r in labels)
        ia = ink(wa, A, union, BG)
        ratio = ink(wb, B, union, BG) / ia if ia else None
        rows.append({"box": box, "label": label, "delta": deltas, "iou": round(plain, 3), "tolerant": round(tol, 3),
                     "ink": None if ratio is None else round(ratio, 3)})
    # Text backgrounds and the boundary's outline: every edge of their boxes.
    # Minimal labels are white ink that runs into the white outline: no boundary row for them.
    outline = [] if minimal else [("boundary", (255, 255, 255), 40)]
    for kind, colour, tol in [("text", TEXT_BG, 12)] + outline:
        ca = components(wa, ha, colour_mask(wa, ha, A, colour, tol), 200)
        cb = components(wb, hb, colour_mask(wb, hb, B, colour, tol), 200)
        if kind == "boundary":
            area = lambda b: (b[2] - b[0]) * (b[3] - b[1])  # noqa: E731
            ca, cb = sorted(ca, key=area)[-1:], sorted(cb, key=area)[-1:]
        for box in ca:
            other = max(cb, key=lambda o: box_iou(box, o), default=None)
            if other is None or box_iou(box, other) < 0.3:
                print("     %s box %s has no counterpart in the export" % (kind, box))
                continue
            row = {"box": box, "label": False, "kind": kind, "delta": [a - b for a, b in zip(box, other)],
                   "iou": None, "tolerant": None}
            if kind == "text":
                # The white glyphs on the text's background, in the union of both boxes.
                union = (min(box[0], other[0]), min(box[1], other[1]), max(box[2], other[2]), max(box[3], other[3]))
                plain, tol = ious(light_mask(wa, A, union, TEXT_BG), light_mask(wb, B, union, TEXT_BG))
                ia = ink(wa, A, union, TEXT_BG)
                row.update({"iou": round(plain, 3), "tolerant": round(tol, 3),
                            "ink": round(ink(wb, B, union, TEXT_BG) / ia, 3) if ia else None})
            rows.append(row)
    print("   fidelity %s at W=%d (layer at %s,%s): %d preview components, %d export components"
          % (style_name, W, l, t, len(ba), len(bb)))
    for r in rows:
        if r["iou"] is None:
            print("     %-6s %s  edge deltas %s" % (r["kind"], r["box"], r["delta"]))
        else:
            print("     %-6s %s  edge deltas %s  IoU %.3f  tolerant %.3f  ink ratio %s"
                  % ("label" if r["label"] else r.get("kind", "other"), r["box"], r["delta"], r["iou"],
                     r["tolerant"], r.get("ink")))
    with open(os.path.join(shots_dir, "preview-fidelity-%s.json" % style_name), "w") as f:
        json.dump({"W": W, "rows": rows, "request": req}, f, indent=1)
    h.close(s)
    return rows


def photo_off(a_png, b_path, level=40):
    """The share (percent) of pixels with a channel more than `level` apart between the window's shot and
    the export; None when their sizes differ."""
    wa, ha, da = rgba(a_png)
    wb, hb, db = rgba(b_path)
    if (wa, ha) != (wb, hb):
        return None
    off = 0
    for i in range(0, wa * ha * 4, 4):
        if (abs(da[i] - db[i]) > level or abs(da[i + 1] - db[i + 1]) > level
                or abs(da[i + 2] - db[i + 2]) > level):
            off += 1
    return 100.0 * off / (wa * ha)


def crop_after_resize(h, P, shots_dir, angle=-7):
    """The real drone photo with a crop rotated `angle` degrees, shown at a whole number of CSS pixels,
    against the export's JPEG of it at that width: once as opened, then after the window was made
    smaller and fitted again. Answers [(step, W, percent of pixels off)]."""
    s, path = open_photo(h, P)
    pw, ph = map(int, subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                                     text=True).stdout.split())
    w, hh = int(pw * 0.75) // 4 * 4, int(pw * 0.75) // 4 * 3
    patch_edits(s, path, {"crop": {"cx": pw / 2, "cy": ph / 2, "w": w, "h": hh, "angleDeg": angle}})
    h.wait_for(s, "document.querySelector('[data-testid=canvas-crop]')", 10000)
    out_dir = os.path.join(h.tmp(), "out")
    os.makedirs(out_dir, exist_ok=True)
    rows = []
    for step in ("opened", "after a resize"):
        if step != "opened":
            s.cmd("POST", "/window/rect", {"width": 1100, "height": 720})
            s.run("setTimeout(function () { done(true); }, 800);")
        l, t, W, H = fit_window(h, s)
        s.run("requestAnimationFrame(function () { setTimeout(function () { done(true); }, 800); });")
        shot = os.path.join(shots_dir, "preview-crop%d-%s.png" % (angle, step.replace(" ", "-")))
        layer_png(s, shot, l, t, W, H)
        req = s.run("done(window.__velmorantTest.preview.exportRequest(arguments[0], arguments[1], arguments[2]));",
                    path, W, out_dir)
        req["images"][0]["output_filename"] = "crop.jpg"
        req["profile"].update({"format": "jpeg", "transparent": False, "quality": 95})
        res = s.run("window.__VELMORANT__.invoke('export_images', {params: arguments[0]}).then("
                    "function (e) { done(e); }, function (e) { done({ok: false, error: String(e)}); });", req,
                    timeout=120)
        jpg = os.path.join(out_dir, "crop.jpg")
        off = photo_off(shot, jpg) if os.path.exists(jpg) else None
        if off is None:
            print("     crop %d %s: no export of the shot's size (%s)" % (angle, step, res))
        else:
            print("   crop %d° %s at W=%d: %.3f %% of photo pixels more than 40 levels off the export"
                  % (angle, step, W, off))
        rows.append((step, W, off))
        if os.path.exists(jpg):
            os.remove(jpg)
    h.close(s)
    return rows
