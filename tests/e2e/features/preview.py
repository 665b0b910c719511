"""The canvas overlays in the real window: places drawn at their projections
as standard, minimal and icon labels; what the arrangement measures is what
is drawn (label boxes against the drawn elements); the anchor's modes and the
unreadable-logo line; the boundary with its outside effects, an open boundary
with "Click to close" and the edit handles; a photo with a crop shown upright;
the drags (the 3-pixel start, label offsets in photo pixels, Shift, dots, the
badge's vertical drag, the house pin in flight-data mode); the measuring
cache emptied when the page reports fonts loaded, and labels measured again
when a face registered after start loads late. Offsets are read from the
in-memory project: writing them to the sidecar belongs to the persistence
work."""
import math
import os
import time

from harness import SHOTS

from features._fidelity import crop_after_resize, run_fidelity
from features._photos import photo_set
from features._preview import (PHOTO, W, centre, drag, edits, js, label_css, layer, linked_copy, open_folder,
                               open_photo, patch_edits, per_screen_px, place_pois, rect, screen, shot, show_photo,
                               sidecar_pois, write_sidecar)
from features._ui import set_state, state

SPREAD = {"school": ("Lindenhof School", 450, 700), "park": ("Platzspitz Park", 1000, 520),
          "cafe": ("Café Odeon", 1550, 760), "bus": ("Central Station", 700, 1100)}
ANCHOR = {"pixelX": 1250, "pixelY": 1180, "lat": 47.37, "lon": 8.54, "name": "12 Garden Lane",
          "address": "12 Garden Lane, Zurich"}


# How far labelBox (worked at the photo's size, then scaled to the screen) may sit from the drawn label, per edge
# (left, top, right, bottom). The drawing follows the export at the shown size, which puts the label on its
# point exactly but rounds to whole pixels there: the arrow is trunc(8k) rows and the pill's height whole
# (together up to 1.12 px off the scaled box's top at 708 px), the icon's radius is truncated (twice that at
# its top), and small text advances by whole pixels (a minimal label's name at 15.6 px: up to 1.19 px a side).
EDGE_LIMITS = (1.25, 1.25, 1.25, 0.5)


def boxes_agree(rows):
    return all(abs(e) <= lim for edges in rows.values() for e, lim in zip(edges, EDGE_LIMITS))


def arranged_boxes_match(h, s, path):
    """labelBox (photo pixels) mapped to the screen against the drawn label's rectangle, measured
    again (up to 4 times) while a notice or banner appearing meanwhile moves the layer."""
    for _ in range(4):
        before = layer(s)
        rows = boxes_against_drawn(s, path, before)
        if layer(s) == before and boxes_agree(rows):
            break
        time.sleep(0.5)
    return boxes_agree(rows), rows


def boxes_against_drawn(s, path, at):
    inp = s.run("done(window.__velmorantTest.preview.input(arguments[0]));", path)
    l, t, w, hh = at
    f = w / W
    rows = {}
    for lab in inp["input"]["labels"]:
        off = lab["offset"] or {"x": 0, "y": 0}
        # The canvas puts the label point on whole pixels: the dot's, plus the offset's whole part.
        ax = math.trunc(lab["dot"]["x"] * f) + math.trunc(off["x"] * f)
        ay = math.trunc(lab["dot"]["y"] * f) + math.trunc(off["y"] * f)
        want = [l + ax + lab["box"][0] * f, t + ay + lab["box"][1] * f,
                l + ax + lab["box"][2] * f, t + ay + lab["box"][3] * f]
        got = s.run("var root = document.querySelector(arguments[0]); var r = null;"
                    " root.querySelectorAll('.pv-box, .pv-arrow, .pv-minimal').forEach(function (e) {"
                    " var b = e.getBoundingClientRect(); r = r ? [Math.min(r[0], b.left), Math.min(r[1], b.top),"
                    " Math.max(r[2], b.right), Math.max(r[3], b.bottom)] : [b.left, b.top, b.right, b.bottom]; });"
                    " done(r);", label_css(lab["id"]))
        rows[lab["id"]] = [round(b - a, 2) for a, b in zip(want, got)]
    return rows


def drawing(h, s, path):
    # Labels show distances only from an origin: the user chose the drone ("Skip"), so
    # the labels and their boxes keep the projection's distances throughout.
    set_state(s, "folderOrigin", {"origin": {"kind": "drone"}})
    ok = place_pois(h, s, path, SPREAD, {"school": "schools", "park": "parks", "cafe": "lifestyle"})
    h.check("four places placed at chosen pixels show four labels, dots at their projections", ok)
    e = edits(s, path)

    def dots_off():
        l, t, w, hh = layer(s)
        worst = 0
        for p in e["projectedPois"]:
            cx, cy = centre(rect(s, "[data-testid=poi-dot][data-id=%s]" % js(p["id"])))
            # On the whole-pixel part of the projection, where the export draws it.
            worst = max(worst, abs(cx - (l + math.trunc(p["x"] * w / W))),
                        abs(cy - (t + math.trunc(p["y"] * hh / 1500))))
        return worst, (l, t, w, hh) == layer(s)

    # A notice or banner appearing meanwhile moves the whole layer; measure again on a settled layout.
    for _ in range(4):
        worst, settled = dots_off()
        if settled and worst <= 0.5:
            break
        time.sleep(0.5)
    h.check("each dot is centred on the whole pixel of its projection (within 0.5 px)", worst <= 0.5, worst)
    names = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=poi-label]'),"
                  " function (e) { return e.textContent; }));")
    h.check("standard labels: bold name and the distance line as DOM text",
            any(n.startswith("Lindenhof School") and n.endswith("m") for n in names), names)
    ok, rows = arranged_boxes_match(h, s, path)
    w = layer(s)[2]
    print("   standard label boxes vs drawn (drawn less labelBox per edge: left, top, right, bottom, px): %s" % rows)
    h.check("standard: labelBox on screen agrees with the drawn label, its point within 0.5 px and every edge within"
            " 1.25 px (photo 2000 px shown at %d px)" % round(w), ok, rows)
    # The drone origin set above keeps the drone's distances with a house pin too.
    patch_edits(s, path, {"anchor": ANCHOR, "anchorLabelOffset": -90})
    h.wait_for(s, "document.querySelector('[data-testid=anchor-badge]')")
    h.check("the pin with its address badge and stem",
            s.run("done(!!document.querySelector('[data-testid=anchor-marker][data-mode=pin]')"
                  " && document.querySelector('[data-testid=anchor-badge]').textContent === '12 Garden Lane'"
                  " && !!document.querySelector('[data-testid=anchor-stem]'));"))
    shot(h, s, "standard-pin")

    set_state(s, "project", {"labelStyle": {"mode": "standard", "shape": "minimal"}, "anchorStyle": {"mode": "house"}})
    h.wait_for(s, "document.querySelector('[data-testid=poi-label][data-kind=minimal]')")
    ok, rows = arranged_boxes_match(h, s, path)
    print("   minimal label boxes vs drawn: %s" % rows)
    h.check("minimal: labelBox on screen agrees with the drawn text (point 0.5 px, edges 1.25 px)", ok, rows)
    h.check("the house marker", s.run("done(!!document.querySelector('[data-testid=anchor-marker][data-mode=house]'));"))
    shot(h, s, "minimal-house")

    set_state(s, "project", {"labelStyle": {"mode": "icon"}, "anchorStyle": {"mode": "label"}})
    h.wait_for(s, "document.querySelector('[data-testid=poi-label][data-kind=icon]')")
    icons = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=poi-label] .pv-icon'),"
                  " function (e) { return [e.getAttribute('title'), e.dataset.icon]; }));")
    h.check("icon labels: the name as tooltip, the category's icon (unknown: the map pin)",
            sorted(map(tuple, icons)) == sorted([("Lindenhof School", "graduation"), ("Platzspitz Park", "trees"),
                                                  ("Café Odeon", "coffee"), ("Central Station", "mappin")]), icons)
    ok, rows = arranged_boxes_match(h, s, path)
    print("   icon label boxes vs drawn: %s" % rows)
    h.check("icon: labelBox on screen agrees with the drawn circle (point 0.5 px, edges 1.25 px)", ok, rows)
    h.check("anchor mode label: the name pill and the base dot",
            s.run("done(document.querySelector('[data-testid=anchor-label]').textContent === '12 Garden Lane'"
                  " && !!document.querySelector('[data-testid=anchor-dot]'));"))
    shot(h, s, "icon-label-anchor")

    # A default logo whose file the library could not read.
    s.run("var l = window.__velmorantTest.library; l.setDefaultLogo('00000000000000aa');"
          " l.markLogoUnreadable('00000000000000aa'); done(1);")
    set_state(s, "project", {"labelStyle": {"mode": "standard", "bgColor": "not a colour", "textColor": " 0F0 "},
                             "anchorStyle": {"mode": "logo"}})
    h.wait_for(s, "document.querySelector('[data-testid=anchor-logo-missing]')")
    h.check("logo mode without a readable logo: the line to add it again",
            s.run("done(document.querySelector('[data-testid=anchor-logo-missing]').textContent);")
            == "This logo file can't be read. Add it again in Manage logos.")
    colours = s.run("var b = document.querySelector('[data-testid=poi-label] .pv-box'); var c = getComputedStyle(b);"
                    " done([c.backgroundColor, c.color]);")
    h.check("an unreadable label colour draws in #646cff, a colour with spaces and no # is read",
            colours == ["rgb(100, 108, 255)", "rgb(0, 255, 0)"], colours)
    shot(h, s, "logo-unreadable")
    s.run("window.__velmorantTest.library.setDefaultLogo(null); done(1);")
    set_state(s, "project", {"labelStyle": None, "anchorStyle": None})

    # Fonts finishing loading empty the measuring cache; the labels are measured again.
    before = s.run("done(window.__velmorantTest.preview.measureCache());")
    after = s.run("document.fonts.dispatchEvent(new Event('loadingdone'));"
                  " done(window.__velmorantTest.preview.measureCache());")
    s.run("setTimeout(function () { done(true); }, 300);")
    again = s.run("done(window.__velmorantTest.preview.measureCache());")
    h.check("the page's fonts-loaded event empties the measuring cache, and the labels are measured again",
            before["size"] > 0 and after["generation"] == before["generation"] + 1 and after["size"] < before["size"]
            and again["size"] > 0, (before, after, again))
    late_face(h, s, path)


def late_face(h, s, path):
    """A face registered after start that loads late (bold "Label Inter" replaced by JetBrains Mono's bold file,
    far wider): the page reports no fonts loaded for it, yet the labels and the arrangement are measured again,
    to the widths a measuring from scratch gives."""
    box = label_css("park") + " .pv-box"

    def park_box():
        return [lab for lab in s.run("done(window.__velmorantTest.preview.input(arguments[0]));", path)["input"]["labels"]
                if lab["id"] == "park"][0]["box"]

    def from_scratch():
        s.run("window.__velmorantTest.preview.fontsLoaded(); requestAnimationFrame(function () {"
              " requestAnimationFrame(function () { done(true); }); });")
        return rect(s, box), park_box()

    w0, b0 = rect(s, box), park_box()
    added = s.run("var src = null;"
                  " Array.prototype.forEach.call(document.styleSheets, function (sheet) { var rules;"
                  "  try { rules = sheet.cssRules; } catch (e) { return; }"
                  "  Array.prototype.forEach.call(rules, function (r) {"
                  "   if (r.type === CSSRule.FONT_FACE_RULE && /JetBrains/.test(r.style.getPropertyValue('font-family'))"
                  "       && /^501/.test(r.style.getPropertyValue('font-weight'))) src = r.style.getPropertyValue('src'); }); });"
                  " if (!src) { done(null); return; }"
                  " var face = new FontFace('Label Inter', src, {weight: '501 900'}); window.__lateFace = face;"
                  " document.fonts.add(face); setTimeout(function () { face.load(); }, 200);"
                  " done({src: src, status: face.status});")
    grown = h.wait_for(s, "(function () { var b = document.querySelector(%s).getBoundingClientRect();"
                          " return window.__lateFace.status === 'loaded' && b.width > %f + 8 && b.width; })()"
                       % (js(box), w0[2] - w0[0]), 10000)
    s.run("setTimeout(function () { done(true); }, 300);")
    w1, b1 = rect(s, box), park_box()
    h.check("a face loaded late: the label's measured width follows it (%.1f px -> %s px)" % (w0[2] - w0[0], grown),
            added is not None and grown, (added, w0))
    shot(h, s, "late-face")
    w2, b2 = from_scratch()
    h.check("... the drawn label and the arrangement's box are what measuring from scratch gives"
            " (box %.0f -> %.0f photo px)" % (b0[2] - b0[0], b1[2] - b1[0]),
            w1 == w2 and b1 == b2 and b1[2] - b1[0] > b0[2] - b0[0] + 20, (w0, w1, w2, b0, b1, b2))
    s.run("document.fonts.delete(window.__lateFace); window.__velmorantTest.preview.fontsLoaded(); done(true);")
    h.wait_for(s, "Math.abs(document.querySelector(%s).getBoundingClientRect().width - %f) < 0.5"
               % (js(box), w0[2] - w0[0]), 5000)


def boundary(h, s, path):
    pts = [{"x": 300, "y": 300}, {"x": 1700, "y": 260, "smooth": True}, {"x": 1750, "y": 1250}, {"x": 350, "y": 1300}]
    marker = {"id": "b", "points": pts, "closed": True, "stroke": {"color": "#ffcc00", "width": 4},
              "fill": {"color": "#ffffff", "opacity": 0.12},
              "outside": {"color": "#000000", "opacity": 0.35, "effectBlur": True, "effectBw": False, "blurAmount": 24},
              "texts": [{"enabled": True, "content": "Plot 14", "fontSize": 28, "fontId": "bundled:inter",
                         "color": "#ffffff", "showBackground": True, "bgColor": "#000000", "bgOpacity": 0.6,
                         "offsetX": 0, "offsetY": -120, "rotation": 0}]}
    free = [{"id": "f1", "x": 1500, "y": 420, "content": "North", "fontSize": 24, "fontId": "unknown:font",
             "color": "#ffffff", "showBackground": True, "bgColor": "#1e293b", "bgOpacity": 0.8, "rotation": 15}]
    patch_edits(s, path, {"blockMarker": marker, "freeTexts": free})
    h.wait_for(s, "document.querySelector('[data-testid=boundary-effects]')")
    std = s.run("done(+document.querySelector('[data-testid=boundary-layer] feGaussianBlur')"
                ".getAttribute('stdDeviation'));")
    h.check("blur outside the boundary: standard deviation = blurAmount x display scale",
            abs(std - 24 * layer(s)[2] / W) < 1e-6, std)
    shot(h, s, "boundary-blur")
    marker["outside"] = {"color": "#000000", "opacity": 0.2, "effect": "bw"}
    patch_edits(s, path, {"blockMarker": marker})
    h.check("the older single effect \"bw\" desaturates without blur",
            h.wait_for(s, "document.querySelector('[data-testid=boundary-layer][data-bw=true][data-blur=false]')"))
    shot(h, s, "boundary-bw")
    marker["outside"] = {"color": "#000000", "opacity": 0.2, "effectBlur": True, "effectBw": True, "blurAmount": 12}
    patch_edits(s, path, {"blockMarker": marker})
    h.wait_for(s, "document.querySelector('[data-testid=boundary-layer][data-bw=true][data-blur=true]')")
    texts = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=block-text], [data-testid=free-text]'),"
                  " function (e) { return [e.dataset.id, e.textContent, e.getAttribute('transform')]; }));")
    h.check("the block text and the free text (rotated 15 degrees), as text", [t[:2] for t in texts] ==
            [["text-0", "Plot 14"], ["free-text-f1", "North"]] and "rotate(15)" in texts[1][2], texts)
    shot(h, s, "boundary-both")

    set_state(s, "canvasModes", {"boundaryEdit": True, "selectedPoint": 2})
    h.wait_for(s, "document.querySelectorAll('[data-testid=boundary-handle]').length === 4")
    tips = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=boundary-handle]'),"
                 " function (e) { return [e.tagName, e.querySelector('title').textContent, e.getAttribute('fill')]; }));")
    h.check("edit mode: smooth points as circles, corners as squares, the selected one amber, both tooltips",
            tips[1] == ["circle", "Smooth point — double-click for a sharp corner", "#22c55e"]
            and tips[0] == ["rect", "Corner point — double-click for a smooth curve", "#22c55e"]
            and tips[2][2] == "#fbbf24", tips)
    shot(h, s, "boundary-handles")
    set_state(s, "canvasModes", {"boundaryEdit": False, "selectedPoint": None, "boundaryMode": True})
    patch_edits(s, path, {"blockMarker": dict(marker, closed=False, points=pts[:3]), "freeTexts": []})
    h.wait_for(s, "document.querySelector('[data-testid=boundary-close-hint]')")
    h.check("an open boundary in boundary mode: the first point green with \"Click to close\"",
            s.run("done(document.querySelector('[data-testid=boundary-close-hint]').textContent === 'Click to close'"
                  " && document.querySelector('[data-testid=boundary-close-point]').getAttribute('fill') === '#22c55e'"
                  " && !document.querySelector('[data-testid=boundary-outside]'));"))
    shot(h, s, "boundary-open")
    set_state(s, "canvasModes", {"boundaryMode": False})
    patch_edits(s, path, {"blockMarker": None})


def drags(h, s, path):
    f = per_screen_px(s)
    x, y = centre(rect(s, label_css("park") + " .pv-box"))
    before = (edits(s, path).get("poiOffsets") or {}).get("park")
    drag(s, x, y, 2, 0)
    h.check("a 2-pixel drag leaves the label where it was",
            (edits(s, path).get("poiOffsets") or {}).get("park") == before, edits(s, path).get("poiOffsets"))
    drag(s, x, y, 10, 0)
    off = (edits(s, path).get("poiOffsets") or {}).get("park") or {}
    h.check("a 10-pixel drag moves the label by 10 x photo width / displayed width (%.3f)" % (10 * f),
            abs(off.get("x", 0) - 10 * f) < 0.02 and abs(off.get("y", 0)) < 0.02, off)
    x, y = centre(rect(s, label_css("park") + " .pv-box"))
    drag(s, x, y, 6, -24, shift=True)
    off2 = edits(s, path)["poiOffsets"]["park"]
    h.check("with Shift only the larger component moves it (up, not across)",
            abs(off2["x"] - off["x"]) < 0.02 and abs(off2["y"] - (off["y"] - 24 * f)) < 0.05, (off, off2))
    # Escape while the label is held: it goes back to where the drag started.
    x, y = centre(rect(s, label_css("park") + " .pv-box"))
    pause = {"type": "pause", "duration": 0}
    s.cmd("POST", "/actions", {"actions": [
        {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
            {"type": "pointerDown", "button": 0},
            {"type": "pointerMove", "duration": 50, "x": int(round(x + 20)), "y": int(round(y + 10))},
            {"type": "pointerMove", "duration": 50, "x": int(round(x + 40)), "y": int(round(y + 20))},
            pause, pause, {"type": "pointerUp", "button": 0}]},
        {"type": "key", "id": "kb", "actions": [pause, pause, pause, pause,
                                                {"type": "keyDown", "value": "\ue00c"},
                                                {"type": "keyUp", "value": "\ue00c"}, pause]}]})
    s.cmd("DELETE", "/actions", None)
    back = (edits(s, path).get("poiOffsets") or {}).get("park")
    h.check("Escape during a label drag puts the label back where the drag started", back == off2, (back, off2))
    # Dots move alone while Correct all POIs is off.
    x, y = centre(rect(s, "[data-testid=poi-dot][data-id=school]"))
    drag(s, x, y, -12, 8)
    base = (edits(s, path).get("poiBaseOffsets") or {}).get("school") or {}
    h.check("with Correct all POIs off a dot drag sets its base offset",
            abs(base.get("x", 0) + 12 * f) < 0.05 and abs(base.get("y", 0) - 8 * f) < 0.05, base)
    # The badge moves vertically only.
    patch_edits(s, path, {"anchor": ANCHOR, "anchorLabelOffset": -90})
    h.wait_for(s, "document.querySelector('[data-testid=anchor-badge]')")
    x, y = centre(rect(s, "[data-testid=anchor-badge]"))
    drag(s, x, y, 15, -20)
    e = edits(s, path)
    h.check("the address badge drags vertically only, into anchorLabelOffset",
            abs(e["anchorLabelOffset"] - (-90 - 20 * f)) < 0.05 and e["anchor"]["pixelX"] == 1250, e["anchorLabelOffset"])
    # The house pin in flight-data mode.
    patch_edits(s, path, {"anchor": dict(ANCHOR, fromAddress=True), "anchorLabelOffset": None})
    px, py = screen(s, ANCHOR["pixelX"], ANCHOR["pixelY"])
    drag(s, px, py - 6, 20, 10)
    a = edits(s, path)
    h.check("flight-data mode: the house pin drags, stops counting as placed from the address and keeps its label offset",
            abs(a["anchor"]["pixelX"] - (1250 + 20 * f)) < 0.05 and abs(a["anchor"]["pixelY"] - (1180 + 10 * f)) < 0.05
            and "fromAddress" not in a["anchor"] and a["anchorLabelOffset"] == 0, a.get("anchor"))
    shot(h, s, "after-drags")


def cropped(h, s, path):
    patch_edits(s, path, {"crop": {"cx": 1000, "cy": 760, "w": 1400, "h": 900, "angleDeg": 5},
                          "poiOffsets": {}, "poiBaseOffsets": {}})
    h.wait_for(s, "document.querySelector('[data-testid=canvas-crop]')")
    l, t, w, hh = layer(s)
    h.check("a photo with a crop is shown as its crop (aspect 1400 : 900)", abs(w / hh - 1400 / 900) < 0.01, (w, hh))
    p = [q for q in edits(s, path)["projectedPois"] if q["id"] == "park"][0]
    a = math.radians(5)
    dx, dy = p["x"] - 1000, p["y"] - 760
    u = math.cos(a) * dx + math.sin(a) * dy + 700
    v = -math.sin(a) * dx + math.cos(a) * dy + 450
    cx, cy = centre(rect(s, "[data-testid=poi-dot][data-id=park]"))
    err = max(abs(cx - (l + math.trunc(u * w / 1400))), abs(cy - (t + math.trunc(v * hh / 900))))
    h.check("a dot lands on the whole pixel of its projection through the crop's centre, scale and rotation"
            " (within 0.5 px)", err <= 0.5, err)
    x, y = centre(rect(s, label_css("park") + " .pv-box"))
    drag(s, x, y, 20, 0)
    off = edits(s, path)["poiOffsets"]["park"]
    k = 1400 / w
    h.check("a drag across the upright crop moves the label along the crop's own axis in photo pixels",
            abs(off["x"] - 20 * k * math.cos(a)) < 0.05 and abs(off["y"] - 20 * k * math.sin(a)) < 0.05, off)
    shot(h, s, "crop-upright")
    patch_edits(s, path, {"crop": None, "poiOffsets": {}})


def bad_sidecar(h, s, path):
    """A hand-written sidecar with faults: a non-finite label offset, a place
    listed twice under one id, unreadable label colours and an unknown font id."""
    pois = sidecar_pois(s, path, SPREAD)
    twin = dict(pois[1], name="Second Park", lat=pois[0]["lat"], lon=pois[0]["lon"])
    folder = linked_copy(os.path.dirname(path), os.path.join(h.tmp(), "bad"), {"bad.jpg": PHOTO})
    bad = os.path.join(folder, "bad.jpg")
    write_sidecar(bad, {"pois": pois + [twin], "enabledPoiIds": list(SPREAD),
                        "poiOffsets": {"park": {"x": "INF", "y": 0}, "cafe": {"x": 30, "y": -40}},
                        "labelStyle": {"mode": "standard", "bgColor": "rgb(1, 2, 3)", "textColor": "#fff",
                                       "borderColor": "#12", "borderWidth": 2, "fontId": "bundled:no-such-face",
                                       "fontSize": 12}},
                  raw={"INF": "1e999"})
    open_folder(h, s, folder, 1)
    h.wait_for(s, "window.__velmorantTest.sidecars.state().restored", 15000)
    drawn = show_photo(h, s, bad, labels=4)
    ids = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=poi-label]'),"
                " function (e) { return e.dataset.id + ':' + e.textContent; }));")
    e = edits(s, bad)
    h.check("a sidecar with a non-finite offset and an id listed twice: four labels, each id once, the offset left out",
            drawn and sorted(i.split(":")[0] for i in ids) == sorted(SPREAD)
            and not any("Second Park" in i for i in ids)
            and e.get("poiOffsets") == {"cafe": {"x": 30, "y": -40}}, (ids, e.get("poiOffsets")))
    probe = s.run("var r = window.__velmorantTest.preview.result(arguments[0]);"
                  " done({ok: !!r, ui: window.__velmorantTest.preview.ui(arguments[0]),"
                  " labels: window.__velmorantTest.preview.input(arguments[0]).input.labels.length});", bad)
    h.check("the arrangement runs on it (four labels, not failed)",
            probe["ok"] and probe["labels"] == 4 and not probe["ui"]["failed"], probe)
    look = s.run("var b = document.querySelector('[data-testid=poi-label] .pv-box'); var c = getComputedStyle(b);"
                 " var fam = []; document.querySelectorAll('[data-testid=poi-label] *').forEach(function (e) {"
                 " var f = getComputedStyle(e).fontFamily; if (f.indexOf('Label') >= 0 && fam.indexOf(f) < 0) fam.push(f); });"
                 " done({bg: c.backgroundColor, text: c.color, border: c.borderTopColor, families: fam});")
    h.check("unreadable restored label colours draw in #646cff; a readable one is kept",
            look["bg"] == "rgb(100, 108, 255)" and look["border"] == "rgb(100, 108, 255)"
            and look["text"] == "rgb(255, 255, 255)", look)
    h.check("an unknown font id draws in Inter",
            look["families"] and all("Label Inter" in f for f in look["families"]), look["families"])
    shot(h, s, "bad-sidecar")


def run(h):
    P = photo_set()
    s, path = open_photo(h, P, {"velmorant_correct_all_pois": "off"})
    drawing(h, s, path)
    boundary(h, s, path)
    drags(h, s, path)
    cropped(h, s, path)
    bad_sidecar(h, s, path)
    errors = [c for c in h.console(s) if "error" in str(c).lower() and "[Arrange]" not in str(c)
              and "Update check failed" not in str(c)]
    h.check("no errors on the page's console", not errors, errors[:5])
    h.close(s)
    fidelity(h, P)


FOLDERS = (
    # name, label style, photo size, PNG without size tags, crop, gated
    ("standard-22", {"fontSize": 22}, (2000, 1500), False, None, True),
    ("standard-11", {}, (2000, 1500), False, None, False),
    ("crop5-22", {"fontSize": 22}, (2000, 1500), False, {"cx": 1000, "cy": 760, "w": 1600, "h": 1200, "angleDeg": 5},
     True),
    ("icon-22", {"fontSize": 22, "mode": "icon"}, (2000, 1500), False, None, True),
    ("minimal-22", {"fontSize": 22, "shape": "minimal"}, (2000, 1500), False, None, True),
    ("png-untagged-22", {"fontSize": 22}, (1600, 1200), True, None, True),
    # Lora ships 400 and 700 only: the texts' 600 and the labels' names (700) and distances (400).
    ("lora-22", {"fontSize": 22, "fontId": "bundled:lora"}, (2000, 1500), False, None, True),
)
# The face of the block text and the free text, per folder (Inter otherwise).
TEXT_FONTS = {"lora-22": "bundled:lora"}


def fidelity(h, P):
    """Preview against export at label size 22 (gated) and the default 11 (reported)."""
    os.makedirs(SHOTS, exist_ok=True)
    only = os.environ.get("VELMORANT_FIDELITY_ONLY")
    for name, style, size, png, crop, gated in FOLDERS:
        if only and name not in only.split(","):
            continue
        rows = run_fidelity(h, P, SHOTS, name, style, size=size, png=png, crop=crop,
                            text_font=TEXT_FONTS.get(name, "bundled:inter"))
        if rows is None:
            continue
        labels = [r for r in rows if r["label"]]
        others = [r for r in rows if r.get("kind") in ("text", "boundary")]
        worst = max((max(abs(d) for d in r["delta"]) for r in labels), default=None)
        worst_other = max((max(abs(d) for d in r["delta"]) for r in others), default=None)
        low = min((r["tolerant"] for r in labels), default=None)
        plain = min((r["iou"] for r in labels), default=None)
        inks = [r["ink"] for r in labels if r.get("ink") is not None]
        texts = [r for r in others if r["kind"] == "text"]
        print("   fidelity %s: %d labels, worst edge delta %s px, lowest tolerant IoU %s, lowest plain IoU %s,"
              " ink ratio (export / preview) %s..%s; %d text/boundary boxes, worst edge delta %s px"
              % (name, len(labels), worst, low, plain, min(inks, default=None), max(inks, default=None),
                 len(others), worst_other))
        for r in texts:
            print("   fidelity %s: text (weight 600, %s) at %s: glyph IoU %s, tolerant %s, ink ratio %s"
                  % (name, TEXT_FONTS.get(name, "bundled:inter"), r["box"], r["iou"], r["tolerant"], r["ink"]))
        if not gated:
            continue
        if gated is True:
            h.check("fidelity %s: the six labels' boxes within 1 px of the export's" % name,
                    len(labels) == 6 and worst is not None and worst <= 1, labels)
            h.check("fidelity %s: text masks agree (IoU with a one-pixel tolerance >= 0.9)" % name,
                    len(labels) == 6 and low >= 0.9, labels)
        minimal = style.get("shape") == "minimal"
        if gated is True and not minimal:
            h.check("fidelity %s: the labels' ink within 0.9-1.1 of the preview's" % name,
                    len(inks) == 6 and all(0.9 <= i <= 1.1 for i in inks), inks)
        h.check("fidelity %s: the block text's and the free text's glyphs agree (IoU with a one-pixel"
                " tolerance >= 0.9)" % name,
                len(texts) == 2 and all(r["tolerant"] is not None and r["tolerant"] >= 0.9 for r in texts), texts)
        h.check("fidelity %s: the block text's and the free text's ink within 0.9-1.1 of the preview's" % name,
                len(texts) == 2 and all(r.get("ink") is not None and 0.9 <= r["ink"] <= 1.1 for r in texts),
                [r.get("ink") for r in texts])
        h.check("fidelity %s: both text backgrounds%s within 1 px of the export's"
                % (name, "" if minimal else " and the boundary"),
                len([r for r in others if r["kind"] == "text"]) == 2
                and (minimal or any(r["kind"] == "boundary" for r in others)) and worst_other <= 1, others)
    if not only or "crop-7-resize" in only.split(","):
        rows = crop_after_resize(h, P, SHOTS)
        h.check("a crop rotated -7 degrees: at most 0.3 % of the photo's pixels more than 40 levels off the export's"
                " JPEG, as opened and after a window resize", len(rows) == 2
                and all(r[2] is not None and r[2] <= 0.3 for r in rows), rows)
