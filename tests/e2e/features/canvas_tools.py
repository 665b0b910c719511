"""The Boundary tab in the real window: drawing with real clicks (a click 25
screen pixels from the first of 3 points closes, with 2 points it adds a
third), Enter, Ctrl+Z (the last point, nothing at 3 points with a text, a
1-point boundary removed), point editing with E (a point drag and a
double-click that switches `smooth`, read back from the sidecar), both
confirmations with their texts read from the message log, free texts that
survive Clear, Undo and a new drawing, a style change reaching the folder's
sidecars as `meta.nextBoundaryStyle`, the grid (stored, drawn while the tab is
open, never exported: the PNG is byte-equal with it on and off), the help, a
photo whose saved edits could not be read (its line shows, and a boundary
drawn on it replaces them), and the tab waiting while the folder's saved edits
cannot be listed (clicks and keys write nothing)."""
import json
import os
import time

from features._photos import linked_copy, photo_set, shot
from features._preview import W, H, drag, edits, layer, patch_edits, wait_jq, write_sidecar
from features._ui import (APP_SHOWN, click, exists, online, open_folder, real_key, reload, set_state, set_storage, storage, text,
                          texts, tooltip)
from features.export import dialog_export

PHOTO = "flight-data-position.jpg"
OTHER = "xmp-position.jpg"
BROKEN = "copies-camera-xmp.jpg"
ENTER, ESCAPE, CTRL, SHIFT = "\ue007", "\ue00c", "\ue009", "\ue008"

HELP = [
    "Start Drawing, then click the photo to place points along the property line. Press Enter — or click the first"
    " point — to close the shape. Ctrl+Z undoes the last point while drawing; a boundary with text labels keeps at"
    " least 3 points.",
    "Press E to fine-tune the closed shape: drag any point to move it. Edit Shape re-opens the ring to add more"
    " points; Clear starts over.",
    "While in E mode, double-click a point to make it smooth — a run of smooth points draws as one continuous curve,"
    " ideal for a curved road frontage or kerb. Double-click again for a sharp corner.",
    "Style the line, inside fill and outside dim below — the outside can also be blurred or turned black and white.",
    "Add text labels from the Text tool; drag them anywhere on the photo.",
]

FREE = [{"id": "ft-keep", "x": 1000, "y": 200, "content": "For sale", "fontSize": 24, "fontId": "bundled:inter",
         "color": "#FFFFFF", "showBackground": False, "bgColor": "#000000", "bgOpacity": 0.6, "rotation": 0}]
TEXT = {"enabled": True, "content": "LOT 7", "fontSize": 30, "fontId": "bundled:inter", "color": "#FFFFFF",
        "showBackground": False, "bgColor": "#000000", "bgOpacity": 0.6, "offsetX": 0, "offsetY": 0, "rotation": 0}


def js(v):
    return json.dumps(v)


def to_screen(s, u, v):
    l, t, w, hh = layer(s)
    return l + u * w / W, t + v * hh / H


def pointer(s, acts):
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": acts}]})
    s.cmd("DELETE", "/actions", None)


def click_xy(s, x, y):
    pointer(s, [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])


def double_click_xy(s, x, y):
    pointer(s, [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])


def ctrl_z(s):
    s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "kb", "actions": [
        {"type": "keyDown", "value": CTRL}, {"type": "keyDown", "value": "z"},
        {"type": "keyUp", "value": "z"}, {"type": "keyUp", "value": CTRL}]}]})


def marker(s, path):
    return edits(s, path).get("blockMarker")


def points(s, path):
    m = marker(s, path)
    return len(m["points"]) if m else 0


def wait_points(h, s, path, n, closed=None):
    cond = ("(function () { var m = (window.__velmorantTest.stores.project.getState().edits[%s] || {}).blockMarker;"
            " var n = m ? m.points.length : 0; return n === %d%s; })()"
            % (js(path), n, "" if closed is None else " && !!m && m.closed === %s" % ("true" if closed else "false")))
    return h.wait_for(s, cond, 5000)


def first_point_screen(s, path):
    p = marker(s, path)["points"][0]
    return to_screen(s, p["x"], p["y"])


def drawing_on(s):
    return s.run("done(window.__velmorantTest.stores.canvasModes.getState().boundaryMode);")


def launch(h):
    tmp = h.tmp()
    messages = h.answers(tmp, "messages")
    s = h.launch(h.base_env(tmp, VELMORANT_TEST_MESSAGE=messages.env_value), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    P = photo_set()
    folder = linked_copy(P["gps"], os.path.join(h.tmp(), "shoot"), {PHOTO: PHOTO, OTHER: OTHER, BROKEN: BROKEN})
    # The other photo has a sidecar already: the folder's next-boundary style goes into it too.
    write_sidecar(os.path.join(folder, OTHER), {"rating": 2})
    with open(os.path.join(folder, BROKEN + ".velmor"), "w") as f:
        f.write("{not a sidecar")
    open_folder(h, s, folder, 3)
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready", 20000)
    h.wait_for(s, "document.querySelector('[data-testid=preview-layer]')", 10000)
    click(s, "#tour-tab-boundary")
    h.wait_for(s, "document.querySelector('[data-testid=boundary-tab]')", 5000)
    return s, tmp, folder, path, messages


def drawing(h, s, path):
    sidecar = path + ".velmor"
    h.check("the tab offers \"Start Drawing\" and the collapsed help",
            text(s, "[data-testid=boundary-draw]") == "Start Drawing"
            and texts(s, "[data-testid=boundary-help] li") == [])
    click(s, "[data-testid=boundary-draw]")
    h.check("\"Drawing... Click on image\" while drawing",
            h.wait_for(s, "(document.querySelector('[data-testid=boundary-draw]') || {}).textContent"
                          " === 'Drawing... Click on image'", 3000))
    click_xy(s, *to_screen(s, 400, 300))
    wait_points(h, s, path, 1)
    m = marker(s, path)
    h.check("the first click makes an open boundary: id \"block-{ms}\", the default style, no texts",
            m and m["id"].startswith("block-") and m["id"][6:].isdigit() and m["closed"] is False and m["texts"] == []
            and m["stroke"] == {"color": "#FFFFFF", "width": 3} and m["fill"] == {"color": "#FFFFFF", "opacity": 0}
            and m["outside"] == {"color": "#000000", "opacity": 0.4, "effectBlur": False, "effectBw": False,
                                 "blurAmount": 24}, m)
    h.check("\"1 point\", the first point green",
            text(s, "[data-testid=boundary-count]") == "1 point"
            and s.run("done(document.querySelector('[data-testid=boundary-layer] circle').getAttribute('fill'));")
            == "#22c55e")
    click_xy(s, *to_screen(s, 1600, 300))
    wait_points(h, s, path, 2)
    fx, fy = first_point_screen(s, path)
    click_xy(s, fx + 25, fy)
    h.check("with 2 points a click 25 screen px from the first adds a third point",
            wait_points(h, s, path, 3, closed=False) and drawing_on(s))
    ctrl_z(s)
    h.check("Ctrl+Z removes the last point", wait_points(h, s, path, 2))
    click_xy(s, *to_screen(s, 1600, 1200))
    wait_points(h, s, path, 3)
    h.check("from 3 points: \"3 points\", \"Enter to close\", the first point enlarged with \"Click to close\"",
            text(s, "[data-testid=boundary-count]") == "3 pointsEnter to close"
            and text(s, "[data-testid=boundary-close-hint]") == "Click to close"
            and s.run("done(+document.querySelector('[data-testid=boundary-close-point]').getAttribute('r'));") == 7,
            text(s, "[data-testid=boundary-count]"))
    h.check("Undo shows with its hint while the boundary has no texts",
            tooltip(h, s, "[data-testid=boundary-undo]") == "Undo last point (Ctrl+Z)")
    shot(h, s, "boundary-drawing")
    fx, fy = first_point_screen(s, path)
    click_xy(s, fx + 25, fy)
    h.check("with 3 points a click 25 screen px from the first closes the boundary and stops drawing",
            wait_points(h, s, path, 3, closed=True) and not drawing_on(s))
    h.check("\" Shape closed — 3 points\"",
            h.wait_for(s, "(document.querySelector('[data-testid=boundary-closed]') || {}).textContent"
                          " === ' Shape closed — 3 points'", 3000), text(s, "[data-testid=boundary-closed]"))
    h.check("\"Edit shape (E)\" with its hint", text(s, "[data-testid=boundary-edit-points]") == "Edit shape (E)"
            and tooltip(h, s, "[data-testid=boundary-edit-points]") == "Toggle point editing (E)")
    t, got = wait_jq(".edit.boundary | {closed, n: (.points | length)}", sidecar, {"closed": True, "n": 3})
    h.check("the closed boundary is saved", t is not None, got)
    shot(h, s, "boundary-closed")


def point_editing(h, s, path):
    sidecar = path + ".velmor"
    real_key(s, "e")
    h.check("E starts point editing: its text and explanation, one handle per point",
            h.wait_for(s, "document.querySelectorAll('[data-testid=boundary-handle]').length === 3", 3000)
            and text(s, "[data-testid=boundary-editing] .bd-editing-title") == "Editing points — press E or Esc to finish"
            and text(s, "[data-testid=boundary-editing] .bd-note").startswith("Drag a point to move it. Double-click"))
    before = marker(s, path)["points"][1]
    x, y = to_screen(s, before["x"], before["y"])
    drag(s, x, y, 2, 0, steps=2)
    h.check("a 2-px press and release leaves the point where it was", marker(s, path)["points"][1] == before)
    # At once: the page takes the two presses for a double-click, which must not switch the dragged point.
    drag(s, x, y, -40, 30)
    h.wait_for(s, "false", 300)
    after = marker(s, path)["points"][1]
    h.check("a press and a drag right after it are no double-click: the point stays a corner", not after.get("smooth"),
            after)
    per = W / layer(s)[2]
    ok = abs(after["x"] - (before["x"] - 40 * per)) <= 1 and abs(after["y"] - (before["y"] + 30 * per)) <= 1
    h.check("dragging a point moves it by the screen movement in photo pixels (within 1 px)", ok, [before, after, per])
    t, got = wait_jq(".edit.boundary.points[1] | [.x, .y]", sidecar, lambda v: v and abs(v[0] - after["x"]) < 0.01)
    h.check("…and the moved point is saved", t is not None, got)
    px, py = to_screen(s, 1600, 1200)
    double_click_xy(s, px, py)
    h.check("a double-click on a point makes it smooth (a round handle)",
            h.wait_for(s, "document.querySelectorAll('[data-testid=boundary-handle][data-smooth=true]').length === 1",
                       3000), marker(s, path)["points"])
    t, got = wait_jq(".edit.boundary.points | map(.smooth == true)", sidecar, [False, False, True])
    h.check("…written to the sidecar as `smooth`", t is not None, got)
    shot(h, s, "boundary-editing-points")
    double_click_xy(s, px, py)
    t, got = wait_jq(".edit.boundary.points | map(.smooth == true)", sidecar, [False, False, False])
    h.check("a second double-click makes it a corner again", t is not None, got)
    real_key(s, ESCAPE)
    h.check("Escape leaves point editing", h.wait_for(s, "!document.querySelector('[data-testid=boundary-handle]')", 3000))


def style(h, s, folder, path):
    s.run("document.querySelector('[data-testid=bd-stroke-width] [role=slider]').focus(); done(true);")
    real_key(s, "\ue014")
    real_key(s, "\ue014")
    h.check("Stroke Width: the arrow keys step it (3 → 5 px) on the boundary",
            h.wait_for(s, "(window.__velmorantTest.stores.project.getState().edits[%s].blockMarker.stroke.width === 5)"
                       % js(path), 3000) and text(s, "[data-testid=bd-stroke-width-value]") == "5 px")
    click(s, "[data-testid=bd-effect-blur-switch]")
    h.check("\"Blur\" on shows \"Blur Amount\" at 24",
            h.wait_for(s, "(document.querySelector('[data-testid=bd-blur-amount-value]') || {}).textContent === '24'",
                       3000) and marker(s, path)["outside"]["effectBlur"] is True)
    labels = texts(s, "[data-testid=boundary-style] .ct-row-head > span:first-child,"
                      " [data-testid=boundary-style] .slider-row-head > span:first-child,"
                      " [data-testid=boundary-style] .ct-inline > span:first-child")
    h.check("the style controls in order", labels == ["Stroke Width", "Stroke color", "Fill Opacity", "Fill color",
                                                     "Outside Darkening", "Outside Effects", "Blur", "B&W",
                                                     "Blur Amount"], labels)
    want = {"stroke": {"color": "#FFFFFF", "width": 5}, "fill": {"color": "#FFFFFF", "opacity": 0},
            "outside": {"color": "#000000", "opacity": 0.4, "effectBlur": True, "effectBw": False, "blurAmount": 24}}
    for name in (PHOTO, OTHER):
        t, got = wait_jq(".meta.nextBoundaryStyle", os.path.join(folder, name + ".velmor"), want)
        h.check("the style change reaches meta.nextBoundaryStyle of %s" % name, t is not None, got)
    shot(h, s, "boundary-style")


def grid(h, s, tmp, path):
    outs = {}
    for on in (False, True):
        if on:
            click(s, "[data-testid=boundary-grid-switch]")
            h.check("\"Show grid\" draws 18 lines over the photo and is stored as \"on\"",
                    h.wait_for(s, "document.querySelectorAll('[data-testid=boundary-grid] line').length === 18", 3000)
                    and storage(s, "velmorant_boundary_grid") == "on")
            shot(h, s, "boundary-grid")
        out = os.path.join(tmp, "export-grid-%s" % ("on" if on else "off"))
        os.makedirs(out)
        dialog_export(h, s, path, 1000, out)
        outs[on] = os.path.join(out, "fidelity.png")
        # The first export's toast may still show: wait for the file itself.
        for _ in range(600):
            if os.path.exists(outs[on]):
                break
            time.sleep(0.1)
        h.wait_for(s, "!document.querySelector('[data-testid=export-dialog]')", 20000)
        click(s, "#tour-tab-boundary")
        h.wait_for(s, "document.querySelector('[data-testid=boundary-grid-switch]')", 5000)
    a = open(outs[False], "rb").read() if os.path.exists(outs[False]) else None
    b = open(outs[True], "rb").read() if os.path.exists(outs[True]) else b""
    h.check("the grid is never exported: the PNG is byte-equal with the grid on and off", a is not None and a == b,
            [len(a or b""), len(b)])
    click(s, "#tour-tab-edit")
    h.check("the grid shows only while the Boundary tab is open",
            h.wait_for(s, "!document.querySelector('[data-testid=boundary-grid]')", 3000))
    click(s, "#tour-tab-boundary")
    h.wait_for(s, "document.querySelector('[data-testid=boundary-grid]')", 3000)
    s.run("document.querySelector('[data-testid=boundary-grid-switch]').scrollIntoView({block: 'center'}); done(true);")
    click(s, "[data-testid=boundary-grid-switch]")
    h.check("off again: stored \"off\", no lines",
            h.wait_for(s, "!document.querySelector('[data-testid=boundary-grid]')", 3000)
            and storage(s, "velmorant_boundary_grid") == "off")


def confirmations(h, s, path, messages):
    # The closed boundary gets a text; the photo has a free text.
    m = marker(s, path)
    patch_edits(s, path, {"blockMarker": dict(m, texts=[TEXT]), "freeTexts": FREE})
    messages.push("cancel")
    asked = len(messages.shown())
    click(s, "[data-testid=boundary-clear]")
    shown = messages.shown_after(asked)
    h.wait_for(s, "false", 800)  # the page's turn with the answer
    h.check("Clear with a text asks: \"Clear the boundary\" / \"Clearing the boundary removes its 1 text label.\"",
            shown and shown[-1]["title"] == "Clear the boundary"
            and shown[-1]["message"] == "Clearing the boundary removes its 1 text label.", shown)
    h.check("…Cancel keeps it", points(s, path) == 3)
    messages.push("ok")
    click(s, "[data-testid=boundary-clear]")
    h.check("…OK clears the boundary; the free text survives",
            h.wait_for(s, "!(window.__velmorantTest.stores.project.getState().edits[%s] || {}).blockMarker" % js(path),
                       3000) and edits(s, path).get("freeTexts") == FREE)

    # An open boundary of 3 points with a text: Undo stops at 3.
    pts = [{"x": 300, "y": 300}, {"x": 1500, "y": 400}, {"x": 1400, "y": 1200}]
    patch_edits(s, path, {"blockMarker": dict(m, points=pts, closed=False, texts=[TEXT])})
    h.check("an open boundary shows its note under the controls",
            h.wait_for(s, "(document.querySelector('[data-testid=boundary-open-note]') || {}).textContent === %s"
                       % js("This boundary is open, so the export leaves it out. Edit Shape, then Enter or click the"
                            " first point."), 3000), text(s, "[data-testid=boundary-open-note]"))
    click(s, "[data-testid=boundary-edit-shape]")
    h.wait_for(s, "document.querySelector('[data-testid=boundary-texts-note]')", 10000)
    ctrl_z(s)
    h.wait_for(s, "false", 400)
    got = [points(s, path), s.run("done(!!document.querySelector('[data-testid=boundary-undo]'));"),
           text(s, "[data-testid=boundary-texts-note]")]
    h.check("Ctrl+Z at 3 points with a text does nothing; no Undo button; the note says why",
            got == [3, False, "Undo stops at 3 points while this boundary has 1 text label."], got)
    real_key(s, ESCAPE)
    h.wait_for(s, "!window.__velmorantTest.stores.canvasModes.getState().boundaryMode", 3000)

    messages.push("cancel")
    asked = len(messages.shown())
    click(s, "[data-testid=boundary-draw]")
    shown = messages.shown_after(asked)
    h.wait_for(s, "false", 800)  # the page's turn with the answer
    h.check("a new drawing over it asks: \"Start a new boundary\" / \"Finish the open boundary to keep its 1 text label;"
            " starting a new one removes it.\"",
            shown[-1]["title"] == "Start a new boundary"
            and shown[-1]["message"] == "Finish the open boundary to keep its 1 text label; starting a new one removes it.",
            shown[-1])
    h.check("…Cancel keeps it and does not draw", points(s, path) == 3 and not drawing_on(s))
    messages.push("ok")
    click(s, "[data-testid=boundary-draw]")
    h.check("…OK removes it and drawing starts; the free text survives",
            h.wait_for(s, "window.__velmorantTest.stores.canvasModes.getState().boundaryMode", 3000)
            and points(s, path) == 0 and edits(s, path).get("freeTexts") == FREE)

    click_xy(s, *to_screen(s, 500, 500))
    wait_points(h, s, path, 1)
    ctrl_z(s)
    h.check("Ctrl+Z on a 1-point boundary removes the boundary; the free text survives",
            h.wait_for(s, "!(window.__velmorantTest.stores.project.getState().edits[%s] || {}).blockMarker" % js(path),
                       3000) and edits(s, path).get("freeTexts") == FREE)
    for u, v in [(500, 400), (1500, 400), (1000, 1200)]:
        click_xy(s, *to_screen(s, u, v))
    wait_points(h, s, path, 3)
    real_key(s, ENTER)
    h.check("Enter closes a 3-point boundary and stops drawing",
            wait_points(h, s, path, 3, closed=True) and not drawing_on(s))
    # Asked about points without texts: the same title with the point count.
    patch_edits(s, path, {"blockMarker": dict(marker(s, path), closed=False)})
    messages.push("cancel")
    asked = len(messages.shown())
    click(s, "[data-testid=boundary-draw]")
    shown = messages.shown_after(asked)
    h.wait_for(s, "false", 800)  # the page's turn with the answer
    h.check("without texts the question counts points",
            shown[-1]["message"] == "Finish the open boundary to keep its 3 points; starting a new one removes them.",
            shown[-1])


def help_block(h, s):
    click(s, "[data-testid=boundary-help] .bd-collapse")
    h.wait_for(s, "document.querySelectorAll('[data-testid=boundary-help] li').length === 5", 3000)
    got = texts(s, "[data-testid=boundary-help] li")
    h.check("\"How boundaries work\" opens with its five items (Ctrl+Z)", got == HELP, got)
    s.run("document.querySelector('[data-testid=boundary-help]').scrollIntoView(); done(true);")
    shot(h, s, "boundary-help-open")


def curved_and_unreadable(h, s, folder, path):
    m = marker(s, path)
    bent = [dict(p, bend={"u": 0.5, "v": 0.2}) if i == 0 else p for i, p in enumerate(m["points"])]
    patch_edits(s, path, {"blockMarker": dict(m, points=bent, closed=True)})
    h.check("a boundary with curve controls from a newer version says so",
            h.wait_for(s, "(document.querySelector('[data-testid=boundary-curved]') || {}).textContent === %s"
                       % js("This boundary has curved sides from a newer Velmorant; this version draws and exports"
                            " them straight."), 3000))
    broken = os.path.join(folder, BROKEN)
    set_state(s, "project", {"shown": broken, "selected": [broken]})
    h.wait_for(s, "document.querySelector('[data-testid=saved-edits-line]')", 5000)
    h.check("an unreadable sidecar: its line shows above the tab, whose buttons stay enabled",
            text(s, "[data-testid=saved-edits-line]") == "This photo's saved edits could not be read. Editing it will"
            " replace them." and exists(s, "[data-testid=boundary-tab]")
            and not s.run("done(document.querySelector('[data-testid=boundary-draw]').disabled);"))
    h.wait_for(s, "document.querySelector('[data-testid=preview-layer]')", 5000)
    click(s, "[data-testid=boundary-draw]")
    h.wait_for(s, "window.__velmorantTest.stores.canvasModes.getState().boundaryMode", 3000)
    for u, v in ((600, 600), (1400, 600), (1000, 1100)):
        click_xy(s, *to_screen(s, u, v))
    real_key(s, ENTER)
    h.check("…drawing on it works: 3 clicks and Enter close a boundary", wait_points(h, s, broken, 3, closed=True),
            marker(s, broken))
    t, got = wait_jq(".edit.boundary | {closed, n: (.points | length)}", broken + ".velmor", {"closed": True, "n": 3})
    h.check("…and the new boundary replaces the unreadable sidecar", t is not None, got)
    set_state(s, "project", {"shown": path, "selected": [path]})


def waiting(h):
    """While the folder's saved edits cannot be listed the Boundary tab waits: its line instead of its body, and
    the tool, its keys and the canvas write nothing."""
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp, VELMORANT_TEST_FAIL_SCAN="1000"), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    folder = linked_copy(photo_set()["gps"], os.path.join(h.tmp(), "shoot"), {PHOTO: PHOTO})
    open_folder(h, s, folder, 1)
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    click(s, "#tour-tab-boundary")
    line = h.wait_for(s, "(document.querySelector('[data-testid=tab-empty] .panel-line') || {}).textContent", 15000)
    h.check("saved edits not listed: the Boundary tab shows the listing line instead of its body",
            line == "This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each"
            " attempt." and not exists(s, "[data-testid=boundary-tab]"), line)
    # The drawing mode forced on: the canvas tool stays inert, and Enter closes nothing.
    set_state(s, "canvasModes", {"boundaryMode": True})
    r = s.run("var r = document.querySelector('[data-testid=canvas]').getBoundingClientRect();"
              " done([r.left, r.top, r.width, r.height]);")
    for fx, fy in ((0.3, 0.3), (0.7, 0.3), (0.5, 0.7)):
        click_xy(s, r[0] + fx * r[2], r[1] + fy * r[3])
    real_key(s, ENTER)
    real_key(s, "e")
    h.wait_for(s, "false", 800)
    h.check("…clicks on the photo, Enter and E write nothing (no boundary, no sidecar)",
            marker(s, path) is None and not os.path.exists(path + ".velmor"), os.listdir(folder))
    h.close(s)


def run(h):
    s, tmp, folder, path, messages = launch(h)
    drawing(h, s, path)
    point_editing(h, s, path)
    style(h, s, folder, path)
    grid(h, s, tmp, path)
    confirmations(h, s, path, messages)
    curved_and_unreadable(h, s, folder, path)
    help_block(h, s)
    h.close(s)
    waiting(h)
