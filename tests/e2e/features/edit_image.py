"""The Edit image tab in the real window: Crop & Rotate (aspect buttons,
Straighten, Apply writing `crop` to the sidecar, a whole-photo Apply removing
it, Reset, Cancel, a double-click in the frame, leaving the tab, the keys R /
Enter / Escape), the frame on the canvas (move, turning stopped at ±45°,
resizing stopped at 200 px, the aspect followed), the export of a cropped
photo (its size and crop properties read with ExifTool), a PNG without size
tags cropped and exported, and the tone sliders (typing a value, a
non-number ignored, resets, all zero writing nothing)."""
import json
import os
import subprocess

from features._photos import shot
from features._ui import APP_SHOWN, click, exists, online, open_folder, real_key, reload, set_state, set_storage, text, texts, tooltip

ENTER, ESCAPE = "\ue007", "\ue00c"
QUADS = [(220, 40, 40), (40, 60, 220), (40, 180, 60), (230, 210, 40)]
HINT = "Drag inside the frame to move the photo · drag handles to resize · slider rotates. Non-destructive."
ASPECT_LABELS = ["Free", "Original", "1:1", "4:3", "3:2", "16:9", "4:5", "9:16"]
TOAST = "(document.querySelector('.toast-text') || {}).textContent || null"


def js(v):
    return json.dumps(v)


def quad_photo(folder, name, w, h, size_tags):
    """Four flat quadrants (red, blue / green, yellow). A JPEG carries its size in
    EXIF; a PNG is stripped of every tag, so the app takes the picture's own size."""
    path = os.path.join(folder, name)
    mx, my = w // 2, h // 2
    boxes = ["0,0 %d,%d" % (mx - 1, my - 1), "%d,0 %d,%d" % (mx, w - 1, my - 1), "0,%d %d,%d" % (my, mx - 1, h - 1),
             "%d,%d %d,%d" % (mx, my, w - 1, h - 1)]
    cmd = ["convert", "-size", "%dx%d" % (w, h), "xc:black"]
    for rgb, box in zip(QUADS, boxes):
        cmd += ["-fill", "rgb(%d,%d,%d)" % rgb, "-draw", "rectangle " + box]
    cmd += ["-strip"] + (["-quality", "97"] if name.endswith(".jpg") else []) + [path]
    subprocess.run(cmd, check=True)
    if size_tags:
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ExifImageWidth=%d" % w, "-ExifImageHeight=%d" % h,
                        "-Model=Test Camera", path], check=True)
    return path


def jq(filter_, path):
    p = subprocess.run(["jq", "-c", filter_, path], capture_output=True, text=True)
    return json.loads(p.stdout) if p.returncode == 0 and p.stdout.strip() else None


def exif_of(path, *tags):
    out = subprocess.run(["exiftool", "-n", "-j", "-G1"] + ["-" + t for t in tags] + [path],
                         capture_output=True, text=True).stdout
    return json.loads(out)[0] if out.strip() else {}


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                          "-crop", "1x1+%d+%d" % (x, y), "info:"], capture_output=True, text=True).stdout
    return tuple(int(v) for v in out.split(",")) if out else None


def near(a, b, tol=24):
    return a is not None and all(abs(p - q) <= tol for p, q in zip(a, b))


def crop_mode(s):
    return s.run("done(JSON.parse(JSON.stringify(window.__velmorantTest.editImage.cropMode.getState())));")


def frame(s):
    """The frame's rectangle as drawn (photo pixels), or None outside crop mode."""
    return s.run("var f = document.querySelector('[data-testid=crop-frame]'); if (!f) { done(null); return; }"
                 " var d = f.dataset; done({cx: +d.cx, cy: +d.cy, w: +d.w, h: +d.h, angle: +d.angle});")


def crop_of(s, path):
    return s.run("var e = window.__velmorantTest.stores.project.getState().edits[arguments[0]] || {};"
                 " done(e.crop === undefined ? 'unset' : e.crop);", path)


def flush(s):
    return s.run("window.__velmorantTest.sidecars.flushAll().then(function (ok) { done(ok); });")


def centre_of(s, css):
    return s.run("var e = document.querySelector(arguments[0]); if (!e) { done(null); return; }"
                 " var b = e.getBoundingClientRect(); done([b.left + b.width / 2, b.top + b.height / 2]);", css)


def screen_scale(s, photo_w):
    """Screen pixels per photo pixel while the whole photo shows."""
    w = s.run("done(document.querySelector('[data-testid=canvas-overlays]').getBoundingClientRect().width);")
    return w / photo_w


def pointer(s, moves):
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": moves}]})


def window_size(s):
    return s.run("done([window.innerWidth, window.innerHeight]);")


def drag(s, x, y, dx, dy, steps=6, release=True):
    """A real drag; targets past the window stop at its edge."""
    ww, wh = window_size(s)
    moves = [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
             {"type": "pointerDown", "button": 0}]
    for i in range(1, steps + 1):
        moves.append({"type": "pointerMove", "duration": 25, "x": int(min(ww - 2, max(2, round(x + dx * i / steps)))),
                      "y": int(min(wh - 2, max(2, round(y + dy * i / steps))))})
    finish(s, moves, release)


def finish(s, moves, release):
    """Runs the moves; with `release`, lets the last one land before the button goes up, then waits
    until the frame stops changing (pointer events reach the page after the actions answer)."""
    if release:
        moves += [{"type": "pause", "duration": 80}, {"type": "pointerUp", "button": 0}]
    pointer(s, moves)
    if release:
        s.cmd("DELETE", "/actions", None)
    settle(s)


def settle(s):
    last = None
    for _ in range(20):
        now = s.run("requestAnimationFrame(function () { setTimeout(function () {"
                    " var f = document.querySelector('[data-testid=crop-frame]');"
                    " done(f ? [f.dataset.cx, f.dataset.cy, f.dataset.w, f.dataset.h, f.dataset.angle] : null); }, 60); });")
        if now == last:
            return
        last = now


def turn(s, handle, degrees, steps=12, release=True):
    """Drags a rotate handle along an arc about the frame's centre."""
    import math
    x, y = centre_of(s, "[data-testid=crop-rotate-%s]" % handle)
    cx, cy = centre_of(s, "[data-testid=crop-frame]")
    moves = [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
             {"type": "pointerDown", "button": 0}]
    for i in range(1, steps + 1):
        a = math.radians(degrees * i / steps)
        dx, dy = x - cx, y - cy
        moves.append({"type": "pointerMove", "duration": 25, "x": int(round(cx + dx * math.cos(a) - dy * math.sin(a))),
                      "y": int(round(cy + dx * math.sin(a) + dy * math.cos(a)))})
    finish(s, moves, release)


def release(s):
    pointer(s, [{"type": "pointerUp", "button": 0}])
    s.cmd("DELETE", "/actions", None)
    settle(s)


def double_click(s, x, y):
    pointer(s, [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])
    s.cmd("DELETE", "/actions", None)


def blur(s):
    s.run("if (document.activeElement) document.activeElement.blur(); done(true);")


def close(a, b, tol=0.6):
    return a is not None and abs(a - b) <= tol


def square(c):
    """The 1:1 crop of the whole 1600 × 1200 photo (its sides within the half-pixel the edge allows)."""
    return (isinstance(c, dict) and c["cx"] == 800 and c["cy"] == 600 and c["w"] == c["h"] and 1200 <= c["w"] <= 1201
            and c["angleDeg"] == 0)


def start_crop(h, s):
    click(s, "[data-testid=crop-start]")
    return h.wait_for(s, "document.querySelector('[data-testid=crop-frame]')", 5000)


def setup(h):
    tmp = h.tmp()
    folder = os.path.join(tmp, "photos")
    os.makedirs(folder)
    jpg = quad_photo(folder, "quad.jpg", 1600, 1200, True)
    png = quad_photo(folder, "quad.png", 1200, 900, False)
    env = h.base_env(tmp)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    open_folder(h, s, folder, 2)
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready"
                  " && window.__velmorantTest.sidecars.state().restored", 30000)
    return s, tmp, jpg, png


def show(h, s, path):
    set_state(s, "project", {"shown": path, "selected": [path]})
    click(s, "#tour-tab-edit")
    return h.wait_for(s, "document.querySelector('[data-testid=edit-image-tab]')"
                         " && !document.querySelector('[data-testid=crop-start]').disabled", 15000)


def tab_and_buttons(h, s, jpg):
    h.check("the Edit image tab: Crop & Rotate, Tone, Color, Reset All dimmed, the before hint; \"Crop / Rotate\" enabled once the picture loaded",
            show(h, s, jpg)
            and texts(s, "[data-testid=edit-image-tab] .panel-heading") == ["Crop & Rotate", "Tone", "Color"]
            and text(s, "[data-testid=crop-start]") == "Crop / Rotate"
            and texts(s, "[data-testid^=adj-][data-testid$=-label]") == ["Exposure", "Contrast", "Highlights", "Shadows",
                                                                         "Temp", "Tint", "Vibrance", "Saturation"]
            and texts(s, "[data-testid^=adj-][data-testid$=-value]") == ["0.0 EV"] + ["0"] * 7
            and exists(s, "[data-testid=reset-all].edit-dimmed")
            and text(s, "[data-testid=before-hint]") == "Hold \\ for before",
            texts(s, "[data-testid=edit-image-tab] .panel-heading"))
    shot(h, s, "normal")
    h.check("the section resets' tooltips", tooltip(h, s, "[data-testid=tone-reset]") == "Reset Tone section"
            and tooltip(h, s, "[data-testid=color-reset]") == "Reset Color section")

    h.check("Crop / Rotate: the frame over the whole photo (1600 × 1200), no cropped view, the controls and hint",
            start_crop(h, s) and frame(s) == {"cx": 800, "cy": 600, "w": 1600, "h": 1200, "angle": 0}
            and not exists(s, "[data-testid=canvas-crop]")
            and texts(s, "[data-testid^=aspect-]") == ASPECT_LABELS
            and text(s, "[data-testid=crop-hint]") == HINT and text(s, "[data-testid=straighten-value]") == "0.0°"
            and texts(s, "[data-testid=crop-controls] .crop-actions button") == ["Apply", "Reset", "Cancel"],
            [frame(s), texts(s, "[data-testid^=aspect-]")])
    rows = []
    for aid, ratio in (("1:1", 1), ("16:9", 16 / 9), ("9:16", 9 / 16), ("4:5", 0.8), ("3:2", 1.5), ("original", 4 / 3)):
        click(s, "[data-testid='aspect-%s']" % aid)
        f = frame(s)
        rows.append((aid, round(f["w"], 2), round(f["h"], 2)))
        # Corners may pass the edge by half a pixel: a side may reach the photo's + 1.
        if not (abs(f["w"] / f["h"] - ratio) < 1e-6 and f["w"] <= 1601 and f["h"] <= 1201):
            rows.append("bad")
    h.check("aspect buttons: h = w / ratio, kept inside the photo (%s)" % rows, "bad" not in rows, rows)
    click(s, "[data-testid=crop-reset]")
    h.check("Reset: the whole photo again, aspect Free",
            frame(s) == {"cx": 800, "cy": 600, "w": 1600, "h": 1200, "angle": 0}
            and crop_mode(s)["aspect"] == "free", [frame(s), crop_mode(s)["aspect"]])

    # Straighten: five steps right on the slider = 0.5, the crop turned by -0.5°.
    s.run("document.querySelector('[data-testid=straighten-thumb]').focus(); done(true);")
    for _ in range(5):
        real_key(s, "\ue014")
    f = frame(s)
    h.check("Straighten 0.5 shows \"0.5°\" and turns the crop by -0.5°, shrunk to stay inside",
            text(s, "[data-testid=straighten-value]") == "0.5°" and close(f["angle"], -0.5, 1e-9) and f["w"] < 1600,
            [text(s, "[data-testid=straighten-value]"), f])
    for _ in range(10):
        real_key(s, "\ue012")
    h.check("Straighten -0.5 shows \"-0.5°\" (the crop +0.5°)",
            text(s, "[data-testid=straighten-value]") == "-0.5°" and close(frame(s)["angle"], 0.5, 1e-9),
            text(s, "[data-testid=straighten-value]"))
    click(s, "[data-testid=crop-cancel]")
    h.check("Cancel: crop mode ends, nothing stored",
            h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000) and crop_of(s, jpg) == "unset",
            crop_of(s, jpg))

    start_crop(h, s)
    click(s, "[data-testid='aspect-1:1']")
    click(s, "[data-testid=crop-apply]")
    flush(s)
    on_disk = jq(".edit.crop", jpg + ".velmor")
    h.check("Apply stores the 1:1 crop; jq reads it from the sidecar", square(crop_of(s, jpg)) and on_disk == crop_of(s, jpg),
            [crop_of(s, jpg), on_disk])
    h.check("with a crop: the tag \"active\", \"Edit crop\" and \"Remove\" with its tooltip",
            text(s, "[data-testid=crop-active]") == "active" and text(s, "[data-testid=crop-start]") == "Edit crop"
            and tooltip(h, s, "[data-testid=crop-remove]") == "Remove crop (non-destructive — original untouched)")
    h.check("the canvas shows the crop again after Apply",
            h.wait_for(s, "document.querySelector('[data-testid=canvas-crop]')", 3000))
    h.check("Edit crop starts from the stored crop", start_crop(h, s) and square(dict(frame(s), angleDeg=frame(s)["angle"])),
            frame(s))
    click(s, "[data-testid=crop-reset]")
    click(s, "[data-testid=crop-apply]")
    flush(s)
    h.check("a whole-photo Apply removes the crop (memory and jq)",
            crop_of(s, jpg) is None and jq(".edit.crop", jpg + ".velmor") is None and not exists(s, "[data-testid=crop-active]"),
            [crop_of(s, jpg), jq(".edit.crop", jpg + ".velmor")])

    start_crop(h, s)
    click(s, "[data-testid='aspect-1:1']")
    x, y = centre_of(s, "[data-testid=crop-frame]")
    double_click(s, x, y)
    h.check("a double-click in the frame applies", h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000)
            and square(crop_of(s, jpg)), crop_of(s, jpg))
    start_crop(h, s)
    tip = s.run("done(document.querySelector('[data-testid=crop-frame]').getAttribute('title'));")
    h.check("the frame's tooltip: \"Double-click to apply\"", tip == "Double-click to apply", tip)
    click(s, "[data-testid='aspect-16:9']")
    click(s, "#tour-tab-info")
    c = crop_of(s, jpg)
    h.check("leaving the tab applies (16:9)", h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000)
            and c and abs(c["w"] / c["h"] - 16 / 9) < 1e-6, c)

    # Keys, from the Info tab.
    blur(s)
    real_key(s, "r")
    h.check("R starts crop mode from another tab, on the Edit image tab",
            h.wait_for(s, "document.querySelector('[data-testid=crop-frame]')", 3000)
            and s.run("done(window.__velmorantTest.stores.project.getState().activeTab);") == "edit")
    click(s, "[data-testid='aspect-1:1']")
    real_key(s, ENTER)
    h.check("Enter applies", h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000)
            and square(crop_of(s, jpg)), crop_of(s, jpg))
    real_key(s, "r")
    click(s, "[data-testid=crop-reset]")
    s.run("document.querySelector('#tour-tab-edit').focus(); done(true);")
    real_key(s, ESCAPE)
    held = exists(s, "[data-testid=crop-frame]")
    blur(s)
    real_key(s, ESCAPE)
    h.check("Escape cancels (not while a button has the focus)", held
            and h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000) and square(crop_of(s, jpg)),
            [held, crop_of(s, jpg)])
    real_key(s, "r")
    click(s, "[data-testid='aspect-16:9']")
    real_key(s, "r")
    c = crop_of(s, jpg)
    h.check("R applies in crop mode", h.wait_for(s, "!document.querySelector('[data-testid=crop-frame]')", 3000)
            and c and abs(c["w"] / c["h"] - 16 / 9) < 1e-6, c)


def frame_gestures(h, s, jpg):
    set_state(s, "project", {"edits": dict(s.run("done(window.__velmorantTest.stores.project.getState().edits);"),
                                           **{jpg: {"crop": {"cx": 800, "cy": 600, "w": 800, "h": 600, "angleDeg": 0}}})})
    start_crop(h, s)
    k = screen_scale(s, 1600)
    x, y = centre_of(s, "[data-testid=crop-frame]")
    drag(s, x + 10, y + 10, 100, -50)
    f = frame(s)
    h.check("dragging inside moves the frame (%.1f, %.1f photo px)" % (100 / k, -50 / k),
            close(f["cx"], 800 + 100 / k, 1.5) and close(f["cy"], 600 - 50 / k, 1.5) and f["w"] == 800, f)
    shot(h, s, "crop-guides")
    h.check("guides in thirds", s.run("done(document.querySelector('[data-testid=crop-guides]').dataset.lines);") == "3")

    # A quarter turn about the centre: the angle stops at 45°.
    turn(s, "se", 90, release=False)
    settle(s)
    mid = frame(s)
    lines = s.run("done(document.querySelector('[data-testid=crop-guides]').dataset.lines);")
    shot(h, s, "rotating")
    release(s)
    h.check("a corner handle turns the frame and stops at 45°; tenths while turning",
            mid["angle"] == 45 and lines == "10" and frame(s)["angle"] == 45, [mid, lines])
    turn(s, "se", -120)
    h.check("turned the other way it stops at -45°", frame(s)["angle"] == -45, frame(s))
    click(s, "[data-testid=crop-reset]")
    click(s, "[data-testid='aspect-1:1']")

    ex, ey = centre_of(s, "[data-testid=crop-handle-e]")
    drag(s, ex, ey, -2000 * k, 0)
    f = frame(s)
    h.check("a side handle stops at 200 px, the other side following 1:1", close(f["w"], 200, 1e-6) and close(f["h"], 200, 1e-6), f)
    click(s, "[data-testid='aspect-free']")
    sx, sy = centre_of(s, "[data-testid=crop-handle-s]")
    drag(s, sx, sy, 0, -2000 * k)
    h.check("free: the bottom handle stops at 200 px, the width kept", close(frame(s)["h"], 200, 1e-6)
            and close(frame(s)["w"], 200, 1e-6), frame(s))
    click(s, "[data-testid='aspect-16:9']")
    ex, ey = centre_of(s, "[data-testid=crop-handle-se]")
    drag(s, ex, ey, 300 * k, 40 * k)
    f = frame(s)
    h.check("a corner handle with 16:9 keeps the aspect", abs(f["w"] / f["h"] - 16 / 9) < 1e-6 and f["w"] > 300, f)
    ex, ey = centre_of(s, "[data-testid=crop-handle-e]")
    drag(s, ex, ey, 3000 * k, 0)
    f = frame(s)
    h.check("a resize past the photo's edge is scaled back to it (right edge %.2f)" % (f["cx"] + f["w"] / 2),
            abs(f["w"] / f["h"] - 16 / 9) < 1e-6 and 1599 <= f["cx"] + f["w"] / 2 <= 1600.5, f)
    click(s, "[data-testid=crop-cancel]")


def export_current(h, s, out_dir, fmt):
    """The shown photo through "Export Images" at its original resolution into out_dir as "cropped"."""
    click(s, "#tour-export-btn")
    h.wait_for(s, "document.querySelector('[data-testid=export-dialog] [data-testid=export-run]')", 5000)
    s.run("document.querySelector('[data-testid=export-scope-current] input').click(); done(true);")
    s.run("var t = arguments[0]; var el = Array.prototype.find.call(document.querySelectorAll("
          "'[data-testid=export-dialog] .segmented-item'), function (e) { return e.textContent.trim() === t; });"
          " el.click(); done(true);", "JPEG" if fmt == "jpeg" else "PNG")
    s.run("document.querySelector('[data-testid=export-size-original] input').click(); done(true);")
    s.run("var st = window.__velmorantTest.export.store; st.setState({settings: Object.assign({},"
          " st.getState().settings, {outputDir: arguments[0]})}); done(true);", out_dir)
    s.run("var el = document.querySelector('[data-testid=export-pattern]');"
          " var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
          " set.call(el, 'cropped'); el.dispatchEvent(new Event('input', {bubbles: true})); done(true);")
    s.run("document.querySelector('[data-testid=export-existing-overwrite] input').click(); done(true);")
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 120000)
    s.run("var b = document.querySelectorAll('[data-testid=toast] button[aria-label=Dismiss]');"
          " Array.prototype.forEach.call(b, function (x) { x.click(); }); done(true);")
    # The progress line leaves 2 s after the run; the canvas grows back then.
    h.wait_for(s, "!document.querySelector('[data-testid=export-progress]')", 8000)
    return toast


def exports(h, s, tmp, jpg, png):
    show(h, s, jpg)
    start_crop(h, s)
    click(s, "[data-testid='aspect-3:2']")
    s.run("document.querySelector('[data-testid=straighten-thumb]').focus(); done(true);")
    for _ in range(30):
        real_key(s, "\ue014")
    click(s, "[data-testid=crop-apply]")
    c = crop_of(s, jpg)
    out = os.path.join(tmp, "out-jpg")
    os.makedirs(out)
    toast = export_current(h, s, out, "jpeg")
    got = os.path.join(out, "cropped.jpg")
    e = exif_of(got, "File:ImageWidth", "File:ImageHeight", "XMP-velmorant:all")
    props = {k.split(":")[1]: v for k, v in e.items() if k.startswith("XMP-velmorant:")}
    h.check("the exported JPEG has the crop's size (%s) and crop properties (ExifTool)" % (c and "%.1f × %.1f, %.1f°" % (c["w"], c["h"], c["angleDeg"])),
            c and e.get("File:ImageWidth") == round(c["w"]) and e.get("File:ImageHeight") == round(c["h"])
            and close(props.get("CropCX"), c["cx"], 0.01) and close(props.get("CropW"), c["w"], 0.01)
            and close(props.get("CropH"), c["h"], 0.01) and close(props.get("CropAngleDeg"), c["angleDeg"], 0.01)
            and props.get("OriginalWidth") == 1600 and props.get("OriginalHeight") == 1200, [toast, c, e])

    # A PNG without size tags: the frame starts as the whole picture; the region shown is exported.
    show(h, s, png)
    start_crop(h, s)
    h.check("a PNG without size tags: the crop starts as the whole picture (1200 × 900)",
            frame(s) == {"cx": 600, "cy": 450, "w": 1200, "h": 900, "angle": 0}, frame(s))
    k = screen_scale(s, 1200)
    x, y = centre_of(s, "[data-testid=crop-handle-nw]")
    drag(s, x, y, 300 * k, 225 * k)
    x, y = centre_of(s, "[data-testid=crop-handle-se]")
    drag(s, x, y, -300 * k, -225 * k)
    click(s, "[data-testid=crop-apply]")
    c = crop_of(s, png)
    out = os.path.join(tmp, "out-png")
    os.makedirs(out)
    export_current(h, s, out, "png")
    got = os.path.join(out, "cropped.png")
    size = subprocess.run(["identify", "-format", "%w %h", got], capture_output=True, text=True).stdout.split()
    w, hh = (int(v) for v in size) if len(size) == 2 else (0, 0)
    # The crop holds the four quadrants' inner corners: each quarter of the export shows one colour.
    probes = [pixel(got, w // 4, hh // 4), pixel(got, 3 * w // 4, hh // 4), pixel(got, w // 4, 3 * hh // 4),
              pixel(got, 3 * w // 4, 3 * hh // 4)]
    h.check("the PNG's export has the crop's size (%s) and shows the region framed" % (c and "%.1f × %.1f" % (c["w"], c["h"])),
            c and abs(c["w"] - 600) < 3 and abs(c["h"] - 450) < 3 and w == round(c["w"]) and hh == round(c["h"])
            and all(near(p, q) for p, q in zip(probes, QUADS)), [c, w, hh, probes])


def sliders(h, s, png):
    show(h, s, png)
    # The PNG's crop is removed first, so adjustments are its only edit.
    had = jq(".edit.crop.w", png + ".velmor")
    click(s, "[data-testid=crop-remove]")
    flush(s)
    h.check("Remove deletes the crop and the save writes it (jq: crop null)",
            had and crop_of(s, png) is None and jq(".edit.crop", png + ".velmor") is None
            and text(s, "[data-testid=crop-start]") == "Crop / Rotate", [had, crop_of(s, png)])
    s.run("var e = document.querySelector('[data-testid=adj-contrast-value]');"
          " e.dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); done(true);")
    field = "[data-testid=adj-contrast-field]"
    h.check("a double-click on the value turns it into a field",
            h.wait_for(s, "document.activeElement === document.querySelector(%s)" % js(field), 3000))
    h.check("its tooltip", tooltip(h, s, "[data-testid=adj-exposure-value]") == "Double-click to type value")
    s.run("var el = document.querySelector(arguments[0]); var set = Object.getOwnPropertyDescriptor("
          "HTMLInputElement.prototype, 'value').set; set.call(el, 'abc'); el.dispatchEvent(new Event('input', {bubbles: true}));"
          " done(true);", field)
    real_key(s, ENTER)
    h.check("a typed non-number is ignored", text(s, "[data-testid=adj-contrast-value]") == "0"
            and not s.run("done(!!(window.__velmorantTest.stores.project.getState().edits[arguments[0]] || {}).adjustments);", png))
    s.run("document.querySelector('[data-testid=adj-contrast-value]').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); done(true);")
    h.wait_for(s, "document.querySelector(%s)" % js(field), 3000)
    s.run("var el = document.querySelector(arguments[0]); var set = Object.getOwnPropertyDescriptor("
          "HTMLInputElement.prototype, 'value').set; set.call(el, '250'); el.dispatchEvent(new Event('input', {bubbles: true}));"
          " done(true);", field)
    real_key(s, ENTER)
    adj = s.run("done((window.__velmorantTest.stores.project.getState().edits[arguments[0]] || {}).adjustments || null);", png)
    h.check("250 typed is clamped to +100; the first change makes the default adjustments",
            text(s, "[data-testid=adj-contrast-value]") == "+100" and adj == {
                "version": 1, "enabled": True, "exposure": 0, "contrast": 100, "highlights": 0, "shadows": 0,
                "temperature": 0, "tint": 0, "saturation": 0, "vibrance": 0}
            and exists(s, "[data-testid=adj-contrast-label] .adj-dot") and not exists(s, "[data-testid=reset-all].edit-dimmed"),
            adj)
    s.run("document.querySelector('[data-testid=adj-exposure-value]').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); done(true);")
    h.wait_for(s, "document.querySelector('[data-testid=adj-exposure-field]')", 3000)
    s.run("var el = document.querySelector('[data-testid=adj-exposure-field]'); var set = Object.getOwnPropertyDescriptor("
          "HTMLInputElement.prototype, 'value').set; set.call(el, '1.26'); el.dispatchEvent(new Event('input', {bubbles: true}));"
          " done(true);")
    real_key(s, ESCAPE)
    h.check("Escape in the field cancels", text(s, "[data-testid=adj-exposure-value]") == "0.0 EV"
            and not exists(s, "[data-testid=adj-exposure-field]"))
    s.run("document.querySelector('[data-testid=adj-exposure-value]').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); done(true);")
    h.wait_for(s, "document.querySelector('[data-testid=adj-exposure-field]')", 3000)
    s.run("var el = document.querySelector('[data-testid=adj-exposure-field]'); var set = Object.getOwnPropertyDescriptor("
          "HTMLInputElement.prototype, 'value').set; set.call(el, '1.26'); el.dispatchEvent(new Event('input', {bubbles: true}));"
          " el.blur(); done(true);")
    flush(s)
    h.check("leaving the field applies 1.26 as +1.3 EV; jq reads the adjustments",
            text(s, "[data-testid=adj-exposure-value]") == "+1.3 EV"
            and jq(".edit.adjustments | [.exposure, .contrast]", png + ".velmor") == [1.3, 100],
            [text(s, "[data-testid=adj-exposure-value]"), jq(".edit.adjustments", png + ".velmor")])
    h.check("the label's tooltip", tooltip(h, s, "[data-testid=adj-exposure-label]") == "Double-click to reset")
    s.run("document.querySelector('[data-testid=adj-exposure-label]').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); done(true);")
    h.check("a double-click on the label resets it", text(s, "[data-testid=adj-exposure-value]") == "0.0 EV"
            and not exists(s, "[data-testid=adj-exposure-label] .adj-dot"))
    click(s, "[data-testid=tone-reset]")
    flush(s)
    h.check("all eight at 0: Reset All dimmed, nothing written for them (jq: adjustments null)",
            exists(s, "[data-testid=reset-all].edit-dimmed") and jq(".edit.adjustments", png + ".velmor") is None,
            jq(".edit", png + ".velmor"))


def slider_drag(h, s, path):
    """A real drag across the Exposure track: the value follows; the longest gap between frames meanwhile."""
    show(h, s, path)
    l, t, r, b = s.run("var e = document.querySelector('[data-testid=adj-exposure] .adj-track').getBoundingClientRect();"
                       " done([e.left, e.top, e.right, e.bottom]);")
    s.run("var w = {max: 0, last: performance.now(), on: true, log: []}; window.__e2eFrames = w;"
          " (function tick(t) { if (!w.on) return; if (t - w.last > 50) w.log.push([Math.round(t - w.last),"
          " (document.querySelector('[data-testid=adj-exposure-value]') || {}).textContent]);"
          " w.max = Math.max(w.max, t - w.last); w.last = t;"
          " requestAnimationFrame(tick); })(performance.now()); done(true);")
    x0, y = (l + r) / 2, (t + b) / 2
    moves = [{"type": "pointerMove", "duration": 0, "x": int(x0), "y": int(y)}, {"type": "pointerDown", "button": 0}]
    for i in range(1, 41):
        moves.append({"type": "pointerMove", "duration": 16, "x": int(x0 + (r + 30 - x0) * i / 40), "y": int(y)})
    moves += [{"type": "pause", "duration": 80}, {"type": "pointerUp", "button": 0}]
    pointer(s, moves)
    s.cmd("DELETE", "/actions", None)
    h.wait_for(s, "false", 300)
    gap = s.run("var w = window.__e2eFrames; w.on = false; done(Math.round(w.max));")
    value = text(s, "[data-testid=adj-exposure-value]")
    adj = s.run("done((window.__velmorantTest.stores.project.getState().edits[arguments[0]] || {}).adjustments || null);", path)
    slow = s.run("done(window.__e2eFrames.log.map(function (g) { return g[0]; }));")
    print("   (dragging Exposure: longest gap between frames %s ms; gaps over 50 ms: %s)" % (gap, slow), flush=True)
    h.check("dragging the Exposure thumb to the end gives +4.0 EV, written to the photo (%s)" % value,
            value == "+4.0 EV" and adj and adj["exposure"] == 4, [value, adj])
    shot(h, s, "slider-dragged")
    click(s, "[data-testid=reset-all]")
    h.check("Reset All restores the defaults",
            s.run("done((window.__velmorantTest.stores.project.getState().edits[arguments[0]] || {}).adjustments);", path)
            == {"version": 1, "enabled": True, "exposure": 0, "contrast": 0, "highlights": 0, "shadows": 0,
                "temperature": 0, "tint": 0, "saturation": 0, "vibrance": 0})


def awaiting(h):
    """While the folder's saved edits cannot be listed, the tab shows the listing text and nothing is written."""
    tmp = h.tmp()
    folder = os.path.join(tmp, "photos")
    os.makedirs(folder)
    jpg = quad_photo(folder, "quad.jpg", 1600, 1200, True)
    s = h.launch(h.base_env(tmp, VELMORANT_TEST_FAIL_SCAN="1000"), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    open_folder(h, s, folder, 1)
    set_state(s, "project", {"shown": jpg, "selected": [jpg]})
    click(s, "#tour-tab-edit")
    line = h.wait_for(s, "(document.querySelector('[data-testid=tab-empty] .panel-line') || {}).textContent", 15000)
    blur(s)
    real_key(s, "r")
    h.wait_for(s, "false", 500)
    h.check("saved edits not listed: the tab shows the listing text, R starts no crop, no sidecar is written",
            line == "This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each attempt."
            and not exists(s, "[data-testid=crop-frame]") and not exists(s, "[data-testid=edit-image-tab]")
            and not os.path.exists(jpg + ".velmor"), [line, os.listdir(folder)])
    h.close(s)


def run(h):
    s, tmp, jpg, png = setup(h)
    tab_and_buttons(h, s, jpg)
    frame_gestures(h, s, jpg)
    exports(h, s, tmp, jpg, png)
    sliders(h, s, png)
    slider_drag(h, s, png)
    h.close(s)
    awaiting(h)
