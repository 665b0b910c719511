"""The text tool and the label style editor in the real app: "Add text" with
its defaults, typed control characters dropped, the rotation handle in whole
degrees, a 2-px move that leaves the text, snap and reset, the list and its
delete, the font picker, the last style used surviving a restart, the
label style editor changing the drawn labels, a photo whose saved edits
could not be read (its line shows, and its texts are edited and saved), and
the Text tab waiting while the folder's saved edits cannot be listed."""
import json
import math
import os
import re
import time

from features._photos import linked_copy, photo_set, shot
from features._preview import PHOTO, W, H, drag, edits, js, patch_edits, place_pois
from features._ui import APP_SHOWN, click, exists, online, open_folder, reload, set_state, set_storage, state, storage, text, texts

STICKY = "velmorant_sticky_text_style"
LAYER = "document.querySelector('[data-testid=text-layer]')"


def show(h, s, folder):
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration; })()" % js(path), 20000)
    h.wait_for(s, "document.querySelector('[data-testid=preview-layer]')", 10000)
    return path


def open_tab(h, s, tab, body):
    click(s, "#tour-tab-%s" % tab)
    return h.wait_for(s, "document.querySelector('[data-testid=%s]')" % body, 5000)


def free_texts(s, path):
    return edits(s, path).get("freeTexts") or []


def rect(s, css):
    return s.run("var e = document.querySelector(arguments[0]); if (!e) { done(null); return; }"
                 " var b = e.getBoundingClientRect(); done([b.left, b.top, b.right, b.bottom]);", css)


def steady_rect(s, css, tries=20):
    """The element's rectangle once the layout has stopped moving (two reads 150 ms apart agree)."""
    last = rect(s, css)
    for _ in range(tries):
        time.sleep(0.15)
        now = rect(s, css)
        if now == last:
            return now
        last = now
    return last


def mid(r):
    return (r[0] + r[2]) / 2, (r[1] + r[3]) / 2


def insert_text(s, css, value):
    """Text put in as the editing path does it (an input event from the field itself)."""
    return s.run("var el = document.querySelector(arguments[0]); el.focus(); el.select();"
                 " done(document.execCommand('insertText', false, arguments[1]));", css, value)


def set_colour(s, css, value):
    return s.run("var el = document.querySelector(arguments[0] + ' input[type=color]');"
                 " var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
                 " set.call(el, arguments[1]); el.dispatchEvent(new Event('input', {bubbles: true})); done(true);",
                 css, value)


def slider_keys(s, css, key, times=1):
    """Arrow keys on a slider's thumb (as the keyboard moves it)."""
    return s.run("var t = document.querySelector(arguments[0] + ' [role=slider]'); t.focus();"
                 " for (var i = 0; i < arguments[2]; i++) t.dispatchEvent(new KeyboardEvent('keydown',"
                 " {key: arguments[1], bubbles: true, cancelable: true})); done(true);", css, key, times)


def pointer_move(s, x, y):
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 100, "x": int(x), "y": int(y)}]}]})


def press_outside(s, x, y):
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 0, "x": int(x), "y": int(y)},
                                                        {"type": "pointerDown", "button": 0},
                                                        {"type": "pointerUp", "button": 0}]}]})


def start(h, env, folder=None):
    s = h.launch(env, ready=APP_SHOWN)
    if folder is None:
        set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7",
                        "velmorant_reopen_last_folder": "off"})
        online(h, s)
        reload(h, s)
        folder = linked_copy(photo_set()["gps"], os.path.join(h.tmp(), "photo"), {PHOTO: PHOTO})
    open_folder(h, s, folder, 1)
    return s, folder, show(h, s, folder)


def add_and_type(h, s, path):
    h.check("no text yet: \"Add text anywhere on the photo.\"",
            text(s, "[data-testid=text-none]") == "Add text anywhere on the photo.", text(s, "[data-testid=text-tab]"))
    h.check("the tab is titled \"Text Labels\"", text(s, "[data-testid=text-tab] .panel-heading") == "Text Labels")
    click(s, "[data-testid=add-text]")
    h.wait_for(s, "document.querySelector('[data-testid=text-editor]')", 3000)
    t = (free_texts(s, path) or [{}])[0]
    want = {"content": "New text", "x": W / 2, "y": H / 2, "fontSize": 16, "fontId": "bundled:inter", "color": "#FFFFFF",
            "showBackground": False, "bgColor": "#000000", "bgOpacity": 0.6, "rotation": 0}
    h.check("\"Add text\": \"New text\" at the photo's centre with the text defaults",
            all(t.get(k) == v for k, v in want.items()), t)
    h.check("its id is \"ft-\", the time and a random number below 1048576 in base 36",
            re.fullmatch(r"ft-[0-9a-z]+-[0-9a-z]{1,4}", t.get("id", "")) is not None
            and int(t["id"].split("-")[2], 36) < 1048576, t.get("id"))
    h.check("the new text is selected: its row, its editor and its frame with the rotation handle",
            exists(s, "[data-testid=text-row][data-selected=true]") and exists(s, "[data-testid=text-rotate-handle]")
            and s.run("done(document.querySelector('[data-testid=text-content]').value);") == "New text")
    h.check("the editor's placeholder is \"e.g. 456m²\"",
            s.run("done(document.querySelector('[data-testid=text-content]').placeholder);") == "e.g. 456m²")
    # Real typing, then an insertion carrying control characters and a lone surrogate half.
    el = s.cmd("POST", "/element", {"using": "css selector", "value": "[data-testid=text-content]"})
    eid = next(iter(el.values()))
    s.run("var el = document.querySelector('[data-testid=text-content]'); el.focus(); el.select(); done(true);")
    s.cmd("POST", "/element/%s/value" % eid, {"text": "Lot 7"})
    typed = s.run("var el = document.querySelector('[data-testid=text-content]'); done(el.value);")
    h.check("real typing reaches the text", free_texts(s, path)[0]["content"] == typed and typed.endswith("Lot 7"), typed)
    # Built in the page: a lone surrogate half would not survive the trip as JSON.
    s.run("var el = document.querySelector('[data-testid=text-content]'); el.focus(); el.select();"
          " var c = String.fromCharCode; done(document.execCommand('insertText', false,"
          " 'Lot' + c(7) + ' 7' + c(0) + c(9) + 'A' + c(0x85) + c(0xD83C) + '\u00b2'));")
    content = free_texts(s, path)[0]["content"]
    h.check("typed control characters and unpaired surrogates are dropped", content == "Lot 7A²", repr(content))
    insert_text(s, "[data-testid=text-content]", "Lot 7")
    h.wait_for(s, "document.querySelector('[data-testid=text-hit]')", 3000)


def rotate_and_move(h, s, path):
    hit = steady_rect(s, "[data-testid=text-hit]")
    cx, cy = mid(hit)
    handle = rect(s, "[data-testid=text-rotate-handle]")
    hx, hy = mid(handle)
    size = 16 * (rect(s, "[data-testid=text-layer]")[2] - rect(s, "[data-testid=text-layer]")[0]) / 800
    gap = hit[1] - hy
    h.check("the rotation handle stands max(20 px, text size) above the box (%.1f px)" % gap,
            abs(gap - max(20, size)) <= 1, (gap, size))
    box_w, box_h = hit[2] - hit[0], hit[3] - hit[1]
    h.check("the hit box is max(characters × size × 0.64, size) by 1.4 × size",
            abs(box_w - max(5 * size * 0.64, size)) <= 0.5 and abs(box_h - 1.4 * size) <= 0.5, (box_w, box_h, size))
    shot(h, s, "selected")
    # Drag the handle to the upper right of the centre (measured again on a settled layout).
    cx, cy = mid(steady_rect(s, "[data-testid=text-hit]"))
    hx, hy = mid(rect(s, "[data-testid=text-rotate-handle]"))
    tx, ty = int(cx + 70), int(cy - 40)
    drag(s, hx, hy, tx - round(hx), ty - round(hy))
    got = free_texts(s, path)[0]["rotation"]
    want = math.degrees(math.atan2(ty - cy, tx - cx)) + 90
    h.check("the rotation handle gives the angle from the centre + 90° in whole degrees (%s)" % got,
            isinstance(got, int) or (isinstance(got, float) and got.is_integer()), got)
    h.check("... and that angle (within 1°)", abs(got - want) <= 1, (got, want, free_texts(s, path)[0], (cx, cy, hx, hy)))
    shot(h, s, "rotated")
    # Back to 0 for the moves: a double-click on the slider resets.
    s.run("document.querySelector('[data-testid=text-rotation] .slider-row-range').dispatchEvent(new MouseEvent('dblclick',"
          " {bubbles: true})); done(true);")
    h.check("a double-click on Rotation sets 0", free_texts(s, path)[0]["rotation"] == 0)

    before = free_texts(s, path)[0]
    cx, cy = mid(rect(s, "[data-testid=text-hit]"))
    drag(s, cx, cy, 2, 0, steps=2)
    after = free_texts(s, path)[0]
    h.check("a 2-px move leaves the text where it was", (after["x"], after["y"]) == (before["x"], before["y"]), after)
    lw = rect(s, "[data-testid=text-layer]")
    per = W / (lw[2] - lw[0])
    drag(s, cx, cy, 40, 20)
    after = free_texts(s, path)[0]
    h.check("a longer drag moves the free text by the movement in photo pixels",
            abs(after["x"] - (before["x"] + 40 * per)) <= per and abs(after["y"] - (before["y"] + 20 * per)) <= per,
            (before["x"], before["y"], after["x"], after["y"], per))


def snap_and_reset(h, s, path):
    pts = [{"x": 400, "y": 300}, {"x": 1000, "y": 300}, {"x": 1000, "y": 900}, {"x": 400, "y": 1100}]
    block = {"enabled": True, "content": "456m²", "fontSize": 20, "fontId": "bundled:inter", "color": "#FFFFFF",
             "showBackground": True, "bgColor": "#000000", "bgOpacity": 0.6, "offsetX": 120, "offsetY": -40, "rotation": 0}
    marker = {"id": "block-1", "points": pts, "closed": True, "stroke": {"color": "#FFFFFF", "width": 3},
              "fill": {"color": "#FFFFFF", "opacity": 0}, "outside": {"color": "#000000", "opacity": 0.4}, "texts": [block]}
    patch_edits(s, path, {"blockMarker": marker})
    h.wait_for(s, "document.querySelectorAll('[data-testid=text-row]').length === 2", 3000)
    rows = texts(s, "[data-testid=text-row]")
    h.check("the list: the boundary's text (\"Follows the boundary\") then the free text",
            rows == ["456m²Follows the boundary", "Lot 7"], rows)
    h.check("Snap to boundary centre shows for a free text on a closed boundary", exists(s, "[data-testid=snap-to-centre]"))
    click(s, "[data-testid=snap-to-centre]")
    t = free_texts(s, path)[0]
    h.check("Snap moves the free text to the mean of the boundary's points",
            (t["x"], t["y"]) == (sum(p["x"] for p in pts) / 4, sum(p["y"] for p in pts) / 4), t)
    s.run("document.querySelectorAll('[data-testid=text-row] .text-row-main')[0].click(); done(true);")
    h.wait_for(s, "document.querySelector('[data-testid=reset-text-position]')", 3000)
    # Drag the boundary text: its offset from the centroid moves.
    cx, cy = mid(rect(s, "[data-testid=text-handle-box][data-key=b-0] [data-testid=text-hit]"))
    drag(s, cx, cy, -30, 0)
    off = edits(s, path)["blockMarker"]["texts"][0]
    lw = rect(s, "[data-testid=text-layer]")
    per = W / (lw[2] - lw[0])
    h.check("dragging a boundary text moves its offset from the centroid",
            abs(off["offsetX"] - (120 - 30 * per)) <= per and abs(off["offsetY"] + 40) <= per, off)
    click(s, "[data-testid=reset-text-position]")
    off = edits(s, path)["blockMarker"]["texts"][0]
    h.check("Reset text position puts it back on the centroid, and the button goes",
            (off["offsetX"], off["offsetY"]) == (0, 0)
            and h.wait_for(s, "!document.querySelector('[data-testid=reset-text-position]')", 2000), off)
    # Deleting the boundary's text, then an empty boundary record goes with the last free text.
    patch_edits(s, path, {"blockMarker": dict(marker, points=[], closed=False, texts=[])})
    h.wait_for(s, "document.querySelectorAll('[data-testid=text-row]').length === 1", 3000)
    click(s, "[data-testid=delete-text]")
    e = edits(s, path)
    h.check("deleting the last free text of a photo whose boundary has no points removes the empty boundary",
            not e.get("freeTexts") and e.get("blockMarker") is None, e.get("blockMarker"))
    h.check("the list says \"Add text anywhere on the photo.\" again", exists(s, "[data-testid=text-none]"))
    patch_edits(s, path, {"blockMarker": dict(marker, closed=False, points=pts[:2])})
    note = h.wait_for(s, "(document.querySelector('[data-testid=text-open-boundary-note]') || {}).textContent", 3000)
    h.check("an open boundary of 2 points shows the Text tab's note",
            note == "This photo's boundary is open, so its 1 text label is hidden. Finish it in Boundary: Edit Shape, add"
                    " points until it has 3, then Enter or click the first point.", note)
    patch_edits(s, path, {"blockMarker": None})


def font_and_sticky(h, s, path):
    click(s, "[data-testid=add-text]")
    h.wait_for(s, "document.querySelector('[data-testid=text-editor]')", 3000)
    click(s, "[data-testid=text-font]")
    h.wait_for(s, "document.querySelector('[data-testid=text-font-list]')", 3000)
    names = texts(s, "[data-testid=text-font-list] [data-testid=font-option]")
    groups = texts(s, "[data-testid=text-font-list] .fp-group")
    h.check("the font picker lists the six bundled fonts under \"Bundled\" (no \"Custom\" without custom fonts)",
            groups == ["Bundled"] and names == ["Inter", "Plus Jakarta Sans", "Manrope", "Playfair Display", "Lora",
                                                "JetBrains Mono"], (groups, names))
    h.check("... and \"Manage custom fonts\"", text(s, "[data-testid=manage-custom-fonts]") == "Manage custom fonts")
    shot(h, s, "font-picker")
    s.run("Array.prototype.find.call(document.querySelectorAll('[data-testid=font-option]'), function (e) {"
          " return e.textContent === 'Lora'; }).click(); done(true);")
    t = free_texts(s, path)[-1]
    h.check("picking Lora sets the font, closes the list and shows its name",
            t["fontId"] == "bundled:lora" and h.wait_for(s, "!document.querySelector('[data-testid=text-font-list]')", 2000)
            and text(s, "[data-testid=text-font]") == "Lora", t)
    click(s, "[data-testid=text-font]")
    h.wait_for(s, "document.querySelector('[data-testid=text-font-list]')", 3000)
    r = rect(s, "[data-testid=text-tab] .panel-heading")
    press_outside(s, r[0] + 4, r[1] + 4)
    h.check("a click outside closes the font list", h.wait_for(s, "!document.querySelector('[data-testid=text-font-list]')", 2000))
    click(s, "[data-testid=text-font]")
    h.wait_for(s, "document.querySelector('[data-testid=manage-custom-fonts]')", 3000)
    click(s, "[data-testid=manage-custom-fonts]")
    h.check("\"Manage custom fonts\" opens the font library",
            h.wait_for(s, "window.__velmorantTest.stores.dialogs.getState().others.fontLibrary === true", 3000))
    set_state(s, "dialogs", {"others": {}})
    slider_keys(s, "[data-testid=text-size]", "ArrowRight", 8)
    s.run("document.querySelector('[data-testid=text-background-switch]').click(); done(true);")
    sticky = json.loads(storage(s, STICKY) or "{}")
    h.check("a change of font, size or background stores the last style used",
            sticky.get("fontId") == "bundled:lora" and sticky.get("fontSize") == 24 and sticky.get("showBackground") is True,
            sticky)
    before = json.loads(storage(s, STICKY))
    insert_text(s, "[data-testid=text-content]", "Plot 9")
    slider_keys(s, "[data-testid=text-rotation]", "ArrowRight", 5)
    h.check("a change of content or rotation leaves it", json.loads(storage(s, STICKY)) == before)


def unreadable(h, s):
    """A photo whose sidecar cannot be read: the line shows above the Text tab, and texts are added and saved."""
    folder = linked_copy(photo_set()["gps"], os.path.join(h.tmp(), "broken"), {PHOTO: PHOTO})
    path = os.path.join(folder, PHOTO)
    with open(path + ".velmor", "w") as f:
        f.write("{not a sidecar")
    open_folder(h, s, folder, 1)
    set_state(s, "project", {"shown": path, "selected": [path]})
    open_tab(h, s, "text", "text-tab")
    h.wait_for(s, "document.querySelector('[data-testid=saved-edits-line]')", 10000)
    h.check("an unreadable sidecar: its line shows above the Text tab",
            text(s, "[data-testid=saved-edits-line]") == "This photo's saved edits could not be read. Editing it will"
            " replace them." and exists(s, "[data-testid=text-tab]"), text(s, "[data-testid=saved-edits-line]"))
    h.wait_for(s, "(function () { var b = document.querySelector('[data-testid=add-text]'); return b && !b.disabled; })()", 10000)
    click(s, "[data-testid=add-text]")
    h.check("…\"Add text\" adds a text to it",
            h.wait_for(s, "document.querySelectorAll('[data-testid=text-row]').length === 1", 3000)
            and len(free_texts(s, path)) == 1, free_texts(s, path))
    saved = None
    for _ in range(80):
        try:
            saved = json.load(open(path + ".velmor")).get("edit", {}).get("texts")
        except ValueError:
            saved = None
        if saved:
            break
        time.sleep(0.1)
    h.check("…and the text replaces the unreadable sidecar", bool(saved) and len(saved) == 1, saved)


def waiting(h):
    """While the folder's saved edits cannot be listed the Text tab waits and nothing is written."""
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp, VELMORANT_TEST_FAIL_SCAN="1000"), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7",
                    "velmorant_reopen_last_folder": "off"})
    online(h, s)
    reload(h, s)
    folder = linked_copy(photo_set()["gps"], os.path.join(h.tmp(), "photo"), {PHOTO: PHOTO})
    open_folder(h, s, folder, 1)
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    click(s, "#tour-tab-text")
    line = h.wait_for(s, "(document.querySelector('[data-testid=tab-empty] .panel-line') || {}).textContent", 15000)
    h.wait_for(s, "false", 500)
    h.check("saved edits not listed: the Text tab shows the listing line instead of its body, no text is added",
            line == "This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each"
            " attempt." and not exists(s, "[data-testid=text-tab]") and not exists(s, "[data-testid=text-hit]")
            and free_texts(s, path) == [] and not os.path.exists(path + ".velmor"), [line, os.listdir(folder)])
    h.close(s)


def run(h):
    tmp = h.tmp()
    env = h.base_env(tmp)
    s, folder, path = start(h, env)
    h.check("the text tab opens", open_tab(h, s, "text", "text-tab"))
    add_and_type(h, s, path)
    rotate_and_move(h, s, path)
    snap_and_reset(h, s, path)
    font_and_sticky(h, s, path)

    # The last style used survives a restart and styles a new text when none is selected.
    s = h.restart(s, env, ready=APP_SHOWN)
    s, folder, path = start(h, env, folder)
    open_tab(h, s, "text", "text-tab")
    h.wait_for(s, "(function () { var b = document.querySelector('[data-testid=add-text]'); return b && !b.disabled; })()", 10000)
    h.check("after a restart nothing is selected", not exists(s, "[data-testid=text-editor]"))
    n = len(free_texts(s, path))
    click(s, "[data-testid=add-text]")
    h.wait_for(s, "document.querySelectorAll('[data-testid=text-row]').length === %d" % (n + 1), 3000)
    t = free_texts(s, path)[-1]
    h.check("after a restart a new text takes the last style used",
            t["fontId"] == "bundled:lora" and t["fontSize"] == 24 and t["showBackground"] is True and t["rotation"] == 0, t)

    # The label style editor in the Profile tab.
    ok = place_pois(h, s, path, {"school": ("Lindenhof School", 1300, 900)}, {"school": "schools"})
    h.check("a place shows its label", ok)
    open_tab(h, s, "profile", "label-style-editor")
    h.check("the Profile tab shows the label style editor: BASIC open, ADVANCED collapsed",
            text(s, "[data-testid=label-style-basic] .panel-heading") == "BASIC"
            and text(s, "[data-testid=label-style-advanced] .panel-heading") == "ADVANCED"
            and not exists(s, "[data-testid=label-border-width]"))
    shapes = texts(s, "[data-testid=label-style-basic] .segmented-item")
    h.check("the shapes", shapes == ["Pill", "Square", "Icon", "Rounded", "Text only"], shapes)
    shot(h, s, "label-style-basic")
    box = "[data-testid=poi-label] .pv-box"
    colour = lambda: s.run("var e = document.querySelector(arguments[0]); done(e ? getComputedStyle(e).backgroundColor : null);", box)
    set_colour(s, "[data-testid=label-bg-color]", "#ff0000")
    h.check("Background colour: the drawn label's background turns red",
            h.wait_for(s, "(function () { var e = document.querySelector(%s); return e && getComputedStyle(e).backgroundColor"
                          " === 'rgb(255, 0, 0)'; })()" % js(box), 3000), colour())
    slider_keys(s, "[data-testid=label-bg-opacity]", "ArrowLeft", 50)
    h.check("Background 50 %: the label's background is drawn at half opacity",
            h.wait_for(s, "(function () { var e = document.querySelector(%s); return e && /rgba\\(255, 0, 0, 0\\.5/"
                          ".test(getComputedStyle(e).backgroundColor); })()" % js(box), 3000), colour())
    click(s, "[data-testid=label-shape-minimal]")
    h.check("Text only: the label is drawn minimal; the style has the minimal shape",
            h.wait_for(s, "document.querySelector('[data-testid=poi-label][data-kind=minimal]')", 3000)
            and state(s, "project", "s.labelStyle.shape") == "minimal")
    click(s, "[data-testid=label-shape-icon]")
    h.check("Icon: the mode is icon",
            h.wait_for(s, "document.querySelector('[data-testid=poi-label][data-kind=icon]')", 3000)
            and state(s, "project", "s.labelStyle.mode") == "icon")
    click(s, "[data-testid=label-shape-pill]")
    h.wait_for(s, "document.querySelector('[data-testid=poi-label][data-kind=standard]')", 3000)
    click(s, "[data-testid=label-style-advanced-toggle]")
    h.wait_for(s, "document.querySelector('[data-testid=label-border-width]')", 3000)
    h.check("no Border color at border width 0", not exists(s, "[data-testid=label-border-color]"))
    slider_keys(s, "[data-testid=label-border-width]", "ArrowRight", 2)
    h.check("Border width 2: Border color shows and the drawn label has a border",
            exists(s, "[data-testid=label-border-color]")
            and h.wait_for(s, "(function () { var e = document.querySelector(%s); return e && parseFloat("
                              "getComputedStyle(e).borderTopWidth) > 0; })()" % js(box), 3000))
    shadow = lambda: s.run("var e = document.querySelector(arguments[0]); done(e ? getComputedStyle(e).boxShadow : null);", box)
    had = shadow()
    s.run("document.querySelector('[data-testid=label-drop-shadow-switch]').click(); done(true);")
    h.check("Drop shadow off: the label loses its shadow", had not in (None, "none")
            and h.wait_for(s, "getComputedStyle(document.querySelector(%s)).boxShadow === 'none'" % js(box), 3000),
            (had, shadow()))
    s.run("document.querySelector('[data-testid=label-drop-shadow-switch]').click(); done(true);")
    slider_keys(s, "[data-testid=label-line-width]", "ArrowRight", 1)
    h.check("Leader line width steps by 0.5", state(s, "project", "s.labelStyle.lineWidth") == 2.0)
    s.run("document.querySelector('[data-testid=label-drop-shadow]').scrollIntoView({block: 'end'}); done(true);")
    shot(h, s, "label-style-advanced")

    # Outside the Text tab the selection shows no frame; hovering a text shows the frame and the handle.
    h.check("outside the Text tab the selected text shows no frame", not exists(s, "[data-testid=text-frame]"))
    x, y = mid(rect(s, "[data-testid=text-hit]"))
    pointer_move(s, x, y)
    h.check("hovering a text shows its frame with corner marks and the rotation handle",
            h.wait_for(s, "document.querySelectorAll('[data-testid=text-frame] .tx-corner').length === 4"
                          " && !!document.querySelector('[data-testid=text-rotate-handle]')", 2000))
    pointer_move(s, x, y + 200)
    h.check("... which go when the pointer leaves", h.wait_for(s, "!document.querySelector('[data-testid=text-frame]')", 2000))

    unreadable(h, s)
    h.close(s)
    waiting(h)
