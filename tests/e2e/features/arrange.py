"""Arrange labels in the real window: the control at the top of "POIs in image"
with its tooltip, disabled while nothing is in conflict; an overlapping pair
arranged with the exact result line, the moved ids in both poiOffsets and
autoLabelOffsets; Undo counting a label dragged meanwhile; the automatic
arrangement after a Correct-all-POIs drag (no line); and the time per call in
the app on a 40-label cluster. With hand-written sidecars: restored labels
drawn at once with nothing in conflict, the arrangement and its undo reaching
the written file (jq) through the auto-save, a 10-pixel drag in the file."""
import os
import time

from features._photos import photo_set
from features._preview import (PHOTO, centre, drag, edits, goto_pois_tab, jq, js, label_css, linked_copy, open_folder,
                               open_photo, patch_edits, per_screen_px, place_pois, rect, shot, show_photo,
                               sidecar_pois, unproject, wait_jq, write_sidecar)
from features._ui import click, set_state, text, tooltip

APART = {"school": ("Lindenhof School", 450, 700), "park": ("Platzspitz Park", 1550, 640),
         "bus": ("Central Station", 700, 1150)}
PAIR = {"cafe": ("Café Odeon", 1000, 760), "bar": ("Bar Rosa", 1040, 770)}
ARRANGE_FAILED = "[Arrange] Could not arrange this photo's labels"
TOOLTIP = ("Moves labels that overlap, or that cross the edge of the photo, to free places nearby."
           " Labels you placed by hand stay where they are.")


def arranged_line(n):
    return "Arranged 1 label." if n == 1 else "Arranged %d labels." % n


def button_state(s):
    return s.run("var b = document.querySelector('[data-testid=arrange-button]');"
                 " done(b ? (b.disabled ? 'disabled' : 'enabled') : null);")


def from_sidecars(h, s, path):
    """Two photos with hand-written sidecars: one with its places apart, one
    with an overlapping pair; arranged, undone and dragged, checked in the files."""
    pois = sidecar_pois(s, path, dict(APART, **PAIR))
    folder = linked_copy(os.path.dirname(path), os.path.join(h.tmp(), "restored"),
                         {"apart.jpg": PHOTO, "pair.jpg": PHOTO})
    apart, pair = os.path.join(folder, "apart.jpg"), os.path.join(folder, "pair.jpg")
    write_sidecar(apart, {"pois": [p for p in pois if p["id"] in APART], "enabledPoiIds": list(APART),
                          "poiOffsets": {"school": {"x": 0, "y": -60}}, "rating": 2})
    write_sidecar(pair, {"pois": pois, "enabledPoiIds": list(APART) + list(PAIR), "poiOffsets": {}, "rating": 3})
    open_folder(h, s, folder, 2)
    h.wait_for(s, "window.__velmorantTest.sidecars.state().restored", 15000)
    show_photo(h, s, apart)
    goto_pois_tab(h, s)
    shown = h.wait_for(s, "document.querySelectorAll('[data-testid=poi-label]').length === 3"
                          " && !!document.querySelector('[data-testid=arrange-button]')", 10000)
    e = edits(s, apart)
    gaps = {}
    for pid in ("school", "park"):
        dot = rect(s, "[data-testid=poi-dot][data-id=%s]" % js(pid))
        box = rect(s, label_css(pid) + " .pv-box")
        gaps[pid] = dot[1] - box[3] if dot and box else None
    lift = 60 / per_screen_px(s)
    h.check("restored sidecars: the three labels drawn at once, the hand-written offset kept (%.1f px higher)" % lift,
            shown and e.get("poiOffsets") == {"school": {"x": 0, "y": -60}} and None not in gaps.values()
            and abs(gaps["school"] - gaps["park"] - lift) < 1.5, (e.get("poiOffsets"), gaps))
    h.check("restored places apart: \"Arrange labels\" disabled, nothing in conflict",
            h.wait_for(s, "document.querySelector('[data-testid=arrange-button]').disabled", 5000)
            and not s.run("done(window.__velmorantTest.preview.result(arguments[0]).inConflict.length);", apart),
            button_state(s))
    shot(h, s, "restored-apart")

    show_photo(h, s, pair, labels=5)
    h.check("restored overlapping pair: \"Arrange labels\" enabled",
            h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000), button_state(s))
    result = s.run("done(window.__velmorantTest.preview.result(arguments[0]));", pair)
    click(s, "[data-testid=arrange-button]")
    line = h.wait_for(s, "(document.querySelector('[data-testid=arrange-line]') || {}).textContent", 5000)
    moved = sorted(result["moved"])
    h.check("it moves the right label of the pair and shows the exact line",
            moved and set(moved) <= set(PAIR) and sorted((edits(s, pair).get("poiOffsets") or {})) == moved
            and line == arranged_line(len(moved)), (moved, line))
    # No flush: the auto-save writes the arranged offsets.
    sc = pair + ".velmor"
    dt, got = wait_jq("[(.edit.poiOffsets | keys), (.edit.autoLabelOffsets // {} | keys)]", sc, [moved, moved])
    print("   (arranged offsets in the file %s s after the click)" % dt, flush=True)
    both = jq("[.edit.poiOffsets, .edit.autoLabelOffsets]", sc)
    mem = edits(s, pair).get("poiOffsets")
    h.check("jq: the auto-save writes the moved ids to both poiOffsets and autoLabelOffsets, the arranged offsets",
            dt is not None and both and both[0] == both[1] == mem, (got, both, mem))
    shot(h, s, "restored-arranged")
    click(s, "[data-testid=arrange-undo]")
    line = h.wait_for(s, "(document.querySelector('[data-testid=arrange-line]') || {}).textContent"
                         " === 'Labels back where they were.'", 5000)
    dt, got = wait_jq("[(.edit.poiOffsets | keys), (.edit.autoLabelOffsets // {} | keys)]", sc, [[], []])
    h.check("Undo: \"Labels back where they were.\" and the file loses them from both maps",
            line and dt is not None, (line, got))

    # A 10-pixel drag, flushed: the file's offset is 10 x photo width / displayed width.
    f = per_screen_px(s)
    x, y = centre(rect(s, label_css("park") + " .pv-box"))
    drag(s, x, y, 10, 0)
    s.run("window.__velmorantTest.sidecars.flushAll().then(function (ok) { done(ok); });")
    off = jq(".edit.poiOffsets.park", sc) or {}
    h.check("a 10-pixel drag moves the label by 10 x photo width / displayed width (%.3f) in the sidecar" % (10 * f),
            abs(off.get("x", 0) - 10 * f) < 0.02 and abs(off.get("y", 1)) < 0.02, off)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def house_pin(h, s, path):
    """An address origin in flight-data mode: the house pin exists only as the
    canvas draws it; Arrange keeps every label off the pin and its badge."""
    patch_edits(s, path, {"poiOffsets": {}, "autoLabelOffsets": {}, "freeTexts": []})
    lat, lon = unproject(s, path, 1000, 900)
    set_state(s, "folderOrigin", {"origin": {"kind": "address", "lat": lat, "lon": lon, "name": "Town Hall",
                                             "address": "1 Main St, Zurich"}})
    drawn = h.wait_for(s, "!!document.querySelector('[data-testid=anchor-marker]')"
                          " && !!document.querySelector('[data-testid=anchor-badge]')", 8000)
    stored = edits(s, path).get("anchor")
    # Dots just below the pin: their labels, drawn above them, cover the pin and its badge.
    near = {"mill": ("Old Mill", 990, 960), "pier": ("Lake Pier", 1040, 930), "rose": ("Rose Garden", 960, 1000)}
    place_pois(h, s, path, near)
    shot(h, s, "house-pin-before")
    covered = h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000)
    click(s, "[data-testid=arrange-button]")
    h.wait_for(s, "document.querySelector('[data-testid=arrange-line]')", 5000)
    pin = [rect(s, "[data-testid=anchor-marker]"), rect(s, "[data-testid=anchor-badge]")]
    hits = [pid for pid in near for r in pin if r and overlaps(rect(s, label_css(pid) + " .pv-box") or r, r)]
    shot(h, s, "house-pin-arranged")
    h.check("a house pin from an address origin (not stored) with its badge is an obstacle: Arrange is offered"
            " and moves no label onto the pin or its badge",
            drawn and not stored and covered and None not in pin and hits == [], (drawn, stored, covered, pin, hits))
    set_state(s, "folderOrigin", {"origin": None})


def run(h):
    P = photo_set()
    s, path = open_photo(h, P)
    goto_pois_tab(h, s)
    place_pois(h, s, path, APART)
    h.wait_for(s, "document.querySelector('[data-testid=arrange-button]')", 5000)
    h.check("\"Arrange labels\" on POIs in image of a calibrated photo, disabled while nothing is in conflict",
            h.wait_for(s, "document.querySelector('[data-testid=arrange-button]').disabled", 5000)
            and text(s, "[data-testid=arrange-button]").strip() == "Arrange labels", button_state(s))
    tip = tooltip(h, s, "[data-testid=arrange-trigger]")
    h.check("its tooltip", tip == TOOLTIP, tip)

    place_pois(h, s, path, dict(APART, **PAIR))
    h.check("an overlapping pair enables it",
            h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000), button_state(s))
    shot(h, s, "overlap")
    result = s.run("done(window.__velmorantTest.preview.result(arguments[0]));", path)
    click(s, "[data-testid=arrange-button]")
    h.wait_for(s, "document.querySelector('[data-testid=arrange-line]')", 5000)
    e = edits(s, path)
    moved = sorted((e.get("poiOffsets") or {}).keys())
    line = text(s, "[data-testid=arrange-line]")
    h.check("it moves a label of the pair and shows the exact line",
            moved and set(moved) <= set(PAIR) and moved == sorted(result["moved"]) and line == arranged_line(len(moved)),
            (moved, line, result))
    h.check("the moved ids in both poiOffsets and autoLabelOffsets, the same offsets",
            e.get("autoLabelOffsets") == e.get("poiOffsets"), (e.get("poiOffsets"), e.get("autoLabelOffsets")))
    h.check("nothing left in conflict: the button is disabled again",
            h.wait_for(s, "document.querySelector('[data-testid=arrange-button]').disabled", 5000))
    shot(h, s, "arranged")

    # Drag one arranged label, then Undo.
    dragged = moved[0]
    x, y = centre(rect(s, label_css(dragged) + " .pv-box"))
    drag(s, x, y, 0, -12)
    click(s, "[data-testid=arrange-undo]")
    line = h.wait_for(s, "(document.querySelector('[data-testid=arrange-line]') || {}).textContent", 5000)
    e2 = edits(s, path)
    restored = [i for i in moved if i != dragged]
    h.check("Undo puts the others back and counts the label dragged since",
            line == "Labels back where they were, except 1 you moved since."
            and all(i not in (e2.get("poiOffsets") or {}) for i in restored)
            and dragged in (e2.get("poiOffsets") or {}), (line, e2.get("poiOffsets")))
    shot(h, s, "undo")

    # A Correct-all-POIs drag (the switch is on by default) arranges again, without a line.
    # The dragged dot was moved by hand before (a base offset): the place itself lands under the pointer.
    patch_edits(s, path, {"poiOffsets": {}, "autoLabelOffsets": {}, "poiBaseOffsets": {"school": {"x": 60, "y": -30}}})
    h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000)
    before = edits(s, path)["calibration"]
    x, y = centre(rect(s, "[data-testid=poi-dot][data-id=school]"))
    drag(s, x, y, 25, 10, steps=6)
    pointer = (int(round(x + 25)), int(round(y + 10)))
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e.calibrationSource === 'poi' && !(e.poiBaseOffsets || {}).school; })()" % js(path), 10000)
    time.sleep(0.5)
    dot = centre(rect(s, "[data-testid=poi-dot][data-id=school]"))
    miss = max(abs(dot[0] - pointer[0]), abs(dot[1] - pointer[1]))
    h.check("a Correct-all drag of a hand-moved dot ends with the dot under the pointer (%.2f px off), its base"
            " offset dropped" % miss, miss <= 1.0, (dot, pointer, edits(s, path).get("poiBaseOffsets")))
    ok = h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                       " return e.calibrationSource === 'poi' && Object.keys(e.poiOffsets || {}).length > 0; })()"
                    % js(path), 10000)
    e3 = edits(s, path)
    h.check("a Correct-all-POIs drag turns the camera and arranges the labels again, without a result line",
            ok and e3["calibration"] != before and set(e3["poiOffsets"]) <= set(PAIR)
            and e3.get("autoLabelOffsets") == e3.get("poiOffsets")
            and text(s, "[data-testid=arrange-line]") == line, (e3.get("calibration"), e3.get("poiOffsets")))
    shot(h, s, "after-correct-all")

    # Two free texts under one id reach the arrangement as a broken input: it is logged, the button
    # is unavailable, and the canvas goes on drawing and dragging; the input repaired, it arranges again.
    patch_edits(s, path, {"poiOffsets": {}, "autoLabelOffsets": {}})
    h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000)
    before = len([l for l in h.console(s) if ARRANGE_FAILED in l])
    text_at = {"content": "Gate", "fontSize": 20, "fontId": "bundled:inter", "color": "#ffffff",
               "showBackground": True, "bgColor": "#000000", "bgOpacity": 0.6, "rotation": 0}
    patch_edits(s, path, {"freeTexts": [dict(text_at, id="t", x=300, y=300), dict(text_at, id="t", x=1700, y=1200)]})
    off = h.wait_for(s, "document.querySelector('[data-testid=arrange-button]').disabled", 5000)
    logged = len([l for l in h.console(s) if ARRANGE_FAILED in l]) - before
    drawn = s.run("done([document.querySelectorAll('[data-testid=poi-label]').length,"
                  " document.querySelectorAll('[data-testid=text-background]').length]);")
    x, y = centre(rect(s, label_css("school") + " .pv-box"))
    drag(s, x, y, 0, -15)
    dragged = (edits(s, path).get("poiOffsets") or {}).get("school")
    h.check("two free texts under one id: \"%s\" logged, the button unavailable, the labels and texts"
            " drawn and a label still dragged" % ARRANGE_FAILED,
            off and logged >= 1 and drawn == [len(APART) + len(PAIR), 2] and dragged and dragged["y"] < 0,
            (off, logged, drawn, dragged))
    patch_edits(s, path, {"freeTexts": [], "poiOffsets": {}, "autoLabelOffsets": {}})
    h.check("the texts' ids told apart again: \"Arrange labels\" available",
            h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000), button_state(s))

    # Time per call in the app: 40 labels in one cluster.
    cluster = {}
    for i in range(40):
        cluster["c%02d" % i] = ("Place %d" % i, 880 + (i % 8) * 30, 640 + (i // 8) * 30)
    patch_edits(s, path, {"poiOffsets": {}, "autoLabelOffsets": {}})
    place_pois(h, s, path, cluster)
    t = s.run("done(window.__velmorantTest.preview.time(arguments[0], 10));", path, timeout=300)
    print("   arrangement in the app, 40 labels in one cluster: median %.1f ms per call, %d operations"
          % (t["median"], t["operations"]))
    h.check("the 40-label cluster arranges (median of 10 reported)", t and t["labels"] == 40, t)
    shot(h, s, "cluster-40")
    # Frame times while a label of the 40 is dragged.
    s.run("window.__frames = []; var last = performance.now(); window.__frameOn = true;"
          " (function tick(now) { window.__frames.push(now - last); last = now;"
          " if (window.__frameOn) requestAnimationFrame(tick); })(last); done(true);")
    x, y = centre(rect(s, label_css("c39") + " .pv-box"))
    drag(s, x, y, 120, -60, steps=40)
    frames = s.run("window.__frameOn = false; done(window.__frames.slice(2));")
    frames.sort()
    if frames:
        print("   frame time while dragging a label among 40: median %.1f ms, 95th %.1f ms over %d frames"
              % (frames[len(frames) // 2], frames[int(len(frames) * 0.95)], len(frames)))
    h.check("the dragged label of 40 moved", bool((edits(s, path).get("poiOffsets") or {}).get("c39")))
    # The longest main-thread gap from the click on "Arrange labels" with the 40 labels in conflict
    # until the arrangement is applied and the button's state is worked out again.
    patch_edits(s, path, {"poiOffsets": {}, "autoLabelOffsets": {}})
    h.wait_for(s, "!document.querySelector('[data-testid=arrange-button]').disabled", 5000)
    # Each monitor stops its own loop: a second one started before the first loop's
    # next frame would otherwise count every frame twice.
    monitor = ("var mine = {on: true}; window.__frameRun = mine; window.__frames = []; var last = performance.now();"
               " (function tick(now) { if (!mine.on) return; window.__frames.push(now - last); last = now;"
               " requestAnimationFrame(tick); })(last); done(true);")
    # The same second with nothing clicked, for comparison.
    s.run(monitor)
    time.sleep(1.0)
    idle = s.run("window.__frameRun.on = false; done(window.__frames.slice(2));")
    s.run(monitor)
    click(s, "[data-testid=arrange-button]")
    line = h.wait_for(s, "(document.querySelector('[data-testid=arrange-line]') || {}).textContent", 10000)
    time.sleep(1.0)
    frames = s.run("window.__frameRun.on = false; done(window.__frames.slice(2));")
    if frames:
        print("   \"Arrange labels\" on 40 labels: longest main-thread gap %.1f ms (%d frames over 50 ms of %d)"
              % (max(frames), len([f for f in frames if f > 50]), len(frames)))
    if idle:
        print("   the same second without a click: longest gap %.1f ms (%d frames over 50 ms of %d)"
              % (max(idle), len([f for f in idle if f > 50]), len(idle)))
    h.check("\"Arrange labels\" on the 40-label cluster answers with its line", bool(line), line)

    house_pin(h, s, path)

    from_sidecars(h, s, path)
