"""Canvas zoom and the marker style editor in the real app: zoom steps and
their clamp from the buttons and the keys, the hints, Ctrl + wheel about the
pointer (the photo pixel under it stays within 1 px; overlays and the pointer
mapping follow), scrolling a zoomed photo to its edges, the marker editor's
choices reaching the preview, "Image off" over three selected photos (their
sidecars), the logo block, and the cross cursor while the anchor is armed."""
import json
import math
import os
import shutil

from fixtures import png
from features._photos import photo_set, shot, thumbs_loaded
from features._preview import PHOTO, W, H, js, patch_edits, wait_jq
from features._ui import (APP_SHOWN, click, click_text, exists, key, online, open_folder, reload, set_state, set_storage, state,
                          text, tooltip)

ANCHOR = {"pixelX": 1250, "pixelY": 1180, "lat": 47.37, "lon": 8.54, "name": "12 Garden Lane",
          "address": "12 Garden Lane, Zurich"}
IMAGE = "[data-testid=canvas-image]"
ZOOM = "window.__velmorantTest.canvasZoom"


def box(s, css):
    return s.run("var e = document.querySelector(arguments[0]); if (!e) { done(null); return; }"
                 " var b = e.getBoundingClientRect(); done([b.left, b.top, b.width, b.height]);", css)


def percent(s):
    return s.run("done(%s.state().percent);" % ZOOM)


def photo_point(s, x, y):
    """The photo pixel under a screen point, read from the shown picture's own box."""
    l, t, w, hh = box(s, IMAGE)
    return (x - l) / w * W, (y - t) / hh * H


def settle(s, ms=120):
    s.run("setTimeout(function () { requestAnimationFrame(function () { done(1); }); }, %d);" % ms)


def wheel(s, x, y, dy, ctrl):
    """A wheel turn at (x, y). WebDriver's wheel input for the plain wheel;
    WebKitWebDriver's wheel events do not carry a held Ctrl, so Ctrl + wheel is
    the same event dispatched at the element under the point."""
    x, y = int(round(x)), int(round(y))
    if not ctrl:
        s.cmd("POST", "/actions", {"actions": [{"type": "wheel", "id": "wheel", "actions": [
            {"type": "scroll", "x": x, "y": y, "deltaX": 0, "deltaY": dy, "duration": 0}]}]})
        s.cmd("DELETE", "/actions", None)
        return
    s.run("var e = new WheelEvent('wheel', {clientX: arguments[0], clientY: arguments[1], deltaY: arguments[2],"
          " deltaMode: 0, ctrlKey: true, bubbles: true, cancelable: true});"
          " document.elementFromPoint(arguments[0], arguments[1]).dispatchEvent(e); done(e.defaultPrevented);", x, y, dy)


def zoom_button(s, label):
    click(s, "[data-testid=canvas-zoom] button[aria-label=%s]" % json.dumps(label))


def ctrl_key(s, code, value):
    key(s, code, value, ctrl=True, target="document.body")


def open_three(h):
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    folder = os.path.join(h.tmp(), "three")
    os.makedirs(folder)
    names = ["a.jpg", "b.jpg", "c.jpg"]
    for n in names:
        shutil.copyfile(os.path.join(photo_set()["gps"], PHOTO), os.path.join(folder, n))
    open_folder(h, s, folder, 3)
    paths = [os.path.join(folder, n) for n in names]
    set_state(s, "project", {"shown": paths[0], "selected": [paths[0]]})
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration; })()" % js(paths[0]), 20000)
    h.wait_for(s, "(function () { var i = document.querySelector('%s'); return i && i.complete && i.naturalWidth > 0"
                  " && document.querySelector('[data-testid=preview-layer]'); })()" % IMAGE, 15000)
    return s, tmp, paths


def steady_box(s, css):
    """The element's box once the layout has settled (banners and bars come in after the photo)."""
    last, same = None, 0
    for _ in range(60):
        now = box(s, css)
        same = same + 1 if now == last else 0
        if same >= 4:
            return now
        last = now
        settle(s, 300)
    return last


def zoom_checks(h, s):
    # The filmstrip's tiles take their final height once their pictures show.
    thumbs_loaded(h, s, "#tour-filmstrip")
    fit = steady_box(s, IMAGE)
    h.check("the photo fits the view at 100 %", percent(s) == 100 and text(s, "[data-testid=zoom-percent]") == "100%",
            (percent(s), fit))
    hints = [tooltip(h, s, "[data-testid=canvas-zoom] button[aria-label=%s]" % json.dumps(l))
             for l in ("Zoom out", "Zoom in", "Fit to view")]
    hints.append(tooltip(h, s, "[data-testid=zoom-percent]"))
    h.check("the hints: Zoom out (Ctrl+-), Zoom in (Ctrl+=), Fit to view (Ctrl+0), Reset to 100%",
            hints == ["Zoom out (Ctrl+-)", "Zoom in (Ctrl+=)", "Fit to view (Ctrl+0)", "Reset to 100%"], hints)

    seen = []
    for _ in range(2):
        zoom_button(s, "Zoom in")
        seen.append(percent(s))
    for _ in range(3):
        ctrl_key(s, "Equal", "=")
        seen.append(percent(s))
    settle(s)
    big = box(s, IMAGE)
    h.check("Zoom in and Ctrl+= step by 25 % and stop at 200 %", seen == [125, 150, 175, 200, 200], seen)
    h.check("at 200 % the picture and the overlay layer are twice the fitted size",
            abs(big[2] - 2 * fit[2]) < 0.6 and abs(big[3] - 2 * fit[3]) < 0.6
            and box(s, "[data-testid=canvas-overlays]") == big, (fit, big, box(s, "[data-testid=canvas-overlays]")))
    h.check("a zoomed photo has scrollbars", exists(s, "[data-testid=zoom-scroll-x]") and exists(s, "[data-testid=zoom-scroll-y]"))
    shot(h, s, "zoom-200")

    seen = []
    ctrl_key(s, "Minus", "-")
    seen.append(percent(s))
    for _ in range(6):
        zoom_button(s, "Zoom out")
        seen.append(percent(s))
    h.check("Ctrl+- and Zoom out step down by 25 % and stop at 50 %", seen == [175, 150, 125, 100, 75, 50, 50], seen)
    settle(s)
    shot(h, s, "zoom-50")
    small = box(s, IMAGE)
    h.check("at 50 % the photo is half the fitted size, centred",
            abs(small[2] - fit[2] / 2) < 0.6 and abs((small[0] + small[2] / 2) - (fit[0] + fit[2] / 2)) < 0.6, (fit, small))
    ctrl_key(s, "Digit0", "0")
    a = percent(s)
    zoom_button(s, "Zoom in")
    click(s, "[data-testid=zoom-percent]")
    b = percent(s)
    zoom_button(s, "Zoom in")
    zoom_button(s, "Fit to view")
    c = percent(s)
    settle(s)
    h.check("Ctrl+0, a click on the percentage and Fit to view return to 100 %, fitted",
            (a, b, c) == (100, 100, 100) and box(s, IMAGE) == fit, (a, b, c, box(s, IMAGE), fit))
    return fit


def wheel_checks(h, s, path):
    fit = steady_box(s, IMAGE)
    # A point off the centre of the fitted photo, lower left.
    x, y = round(fit[0] + fit[2] * 0.23), round(fit[1] + fit[3] * 0.71)
    before = photo_point(s, x, y)
    dot_before = box(s, "[data-testid=anchor-marker]")
    wheel(s, x, y, -100, True)
    settle(s)
    p1 = percent(s)
    after = photo_point(s, x, y)
    scale = box(s, IMAGE)[2] / W
    drift = math.hypot(after[0] - before[0], after[1] - before[1]) * scale
    h.check("Ctrl + wheel up zooms by e^0.32 about the pointer (delta clamped to 32)",
            abs(p1 - 100 * math.exp(0.32)) < 0.01, p1)
    h.check("…and the photo pixel under the pointer stays within 1 screen px", drift <= 1, (before, after, drift))
    wheel(s, x, y, -100, True)
    wheel(s, x, y, 40, True)
    # Lines count 16 px: one line down is a delta of 16.
    s.run("var e = new WheelEvent('wheel', {clientX: arguments[0], clientY: arguments[1], deltaY: 1, deltaMode: 1,"
          " ctrlKey: true, bubbles: true, cancelable: true});"
          " document.elementFromPoint(arguments[0], arguments[1]).dispatchEvent(e); done(1);", int(round(x)), int(round(y)))
    settle(s)
    again = photo_point(s, x, y)
    drift2 = math.hypot(again[0] - before[0], again[1] - before[1]) * box(s, IMAGE)[2] / W
    h.check("in, in, out by 32 px and out by a line (16 px): e^0.16, still within 1 px", drift2 <= 1 and abs(percent(s) - 100 * math.exp(0.32 + 0.32 - 0.32 - 0.16)) < 0.01,
            (percent(s), drift2))

    # The overlays follow: the marker's place on the photo is the same fraction of it.
    img0, img1 = fit, box(s, IMAGE)
    dot_after = box(s, "[data-testid=anchor-marker]")
    fx0 = (dot_before[0] + dot_before[2] / 2 - img0[0]) / img0[2]
    fx1 = (dot_after[0] + dot_after[2] / 2 - img1[0]) / img1[2]
    h.check("the anchor marker stays on its photo pixel under zoom (within 1 px)",
            abs(fx1 - fx0) * img1[2] <= 1 and box(s, "[data-testid=canvas-overlays]") == img1, (fx0, fx1))

    # The pointer mapping: a real click reports the photo pixel under it.
    s.run("window.__e2ePointer = []; window.__e2eStop = window.__velmorantTest.registerCanvasTool({id: 'e2e-zoom',"
          " active: function () { return true; }, onPointer: function (p) { if (p.kind === 'down')"
          " window.__e2ePointer.push([p.x, p.y]); }}); done(1);")
    cx, cy = int(img1[0] + img1[2] * 0.5) + 40, int(img1[1] + img1[3] * 0.5) - 30
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 0, "x": cx, "y": cy},
                                                        {"type": "pointerDown", "button": 0},
                                                        {"type": "pointerUp", "button": 0}]}]})
    got = s.run("window.__e2eStop(); done(window.__e2ePointer);")
    want = photo_point(s, cx, cy)
    h.check("a click on the zoomed photo maps to the photo pixel under it (within 1 px)",
            len(got) == 1 and math.hypot(got[0][0] - want[0], got[0][1] - want[1]) * img1[2] / W <= 1, (got, want))

    # Scrolling to the far corner brings the photo's edge to the view's padding.
    zoom_button(s, "Fit to view")
    ctrl_key(s, "Equal", "=")
    ctrl_key(s, "Equal", "=")
    ctrl_key(s, "Equal", "=")
    ctrl_key(s, "Equal", "=")
    stage = box(s, "[data-testid=canvas-stage]")
    for _ in range(40):
        wheel(s, stage[0] + stage[2] / 2, stage[1] + stage[3] / 2, 400, False)
    s.run("var st = document.querySelector('[data-testid=canvas-stage]'); for (var i = 0; i < 40; i++)"
          " st.dispatchEvent(new WheelEvent('wheel', {deltaY: 0, deltaX: 400, deltaMode: 0, bubbles: true, cancelable: true}));"
          " done(1);")
    settle(s)
    r = box(s, IMAGE)
    h.check("the wheel scrolls a zoomed photo to its bottom right corner, which stops 16 px inside the view",
            abs((r[0] + r[2]) - (stage[0] + stage[2] - 16)) < 1 and abs((r[1] + r[3]) - (stage[1] + stage[3] - 16)) < 1,
            (r, stage))
    shot(h, s, "zoom-scrolled-corner")
    zoom_button(s, "Fit to view")
    h.check("back at 100 % no scrollbars", not exists(s, "[data-testid=zoom-scroll-x]") and not exists(s, "[data-testid=zoom-scroll-y]"))


def choose(s, choice):
    css = "[data-testid=marker-choice-%s]" % choice
    # The marker editor sits below the label style editor in the Profile tab.
    s.run("document.querySelector(arguments[0]).scrollIntoView({block: 'center'}); done(1);", css)
    settle(s, 50)
    click(s, css)


def marker_checks(h, s, tmp, paths):
    shown = paths[0]
    click(s, "#tour-tab-profile")
    h.wait_for(s, "document.querySelector('[data-testid=marker-editor]')", 5000)
    labels = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid^=marker-choice-]'),"
                   " function (b) { return b.textContent; }));")
    h.check("the Profile tab holds the editor: \"Marker style\" with Pin, House, Label, Logo, All off, Image off",
            text(s, ".marker-title") == "Marker style" and labels == ["Pin", "House", "Label", "Logo", "All off", "Image off"]
            and exists(s, "[data-testid=marker-choice-pin][aria-checked=true]"), labels)
    h.check("\"Show address\" shows for the pin", text(s, ".marker-check") == "Show address")

    choose(s, "house")
    h.check("House reaches the preview", h.wait_for(s, "document.querySelector('[data-testid=anchor-marker][data-mode=house]')", 3000)
            and state(s, "project", "s.anchorStyle.mode") == "house")
    reveal(s, "[data-testid=marker-show-address]")
    click(s, "[data-testid=marker-show-address]")
    h.check("Show address off drops the address badge",
            h.wait_for(s, "!document.querySelector('[data-testid=anchor-badge]')", 3000)
            and state(s, "project", "s.anchorStyle.showAddress") is False)
    reveal(s, "[data-testid=marker-show-address]")
    click(s, "[data-testid=marker-show-address]")
    choose(s, "label")
    h.check("Label draws the name pill", h.wait_for(s, "document.querySelector('[data-testid=anchor-label]')", 3000))
    choose(s, "off")
    h.check("All off: no marker, no \"Show address\"",
            h.wait_for(s, "!document.querySelector('[data-testid=anchor-label], [data-testid=anchor-marker]')", 3000)
            and not exists(s, "[data-testid=marker-show-address]") and state(s, "project", "s.anchorStyle.mode") == "off")
    choose(s, "pin")
    h.wait_for(s, "document.querySelector('[data-testid=anchor-marker][data-mode=pin]')", 3000)
    shot(h, s, "marker-editor-pin")

    # Image off over three selected photos, the shown one among them.
    for p in paths[1:]:
        patch_edits(s, p, {"anchor": ANCHOR})
    set_state(s, "project", {"selected": paths})
    choose(s, "image-off")
    hidden = [wait_jq(".edit.anchorHidden", p + ".velmor", True, 10)[1] for p in paths]
    h.check("Image off with 3 photos selected writes anchorHidden to each photo's sidecar", hidden == [True, True, True], hidden)
    h.check("…hides the marker on the shown photo and keeps the folder's mode",
            h.wait_for(s, "!document.querySelector('[data-testid=anchor-marker]')", 3000)
            and state(s, "project", "s.anchorStyle.mode") == "pin"
            and exists(s, "[data-testid=marker-choice-image-off][aria-checked=true]"))
    choose(s, "house")
    shown_back = wait_jq(".edit.anchorHidden", shown + ".velmor", None, 10)[1]
    others = [wait_jq(".edit.anchorHidden", p + ".velmor", True, 3)[1] for p in paths[1:]]
    h.check("another choice shows it again on the shown photo only, and sets the mode",
            shown_back is None and others == [True, True]
            and h.wait_for(s, "document.querySelector('[data-testid=anchor-marker][data-mode=house]')", 3000),
            (shown_back, others))
    set_state(s, "project", {"selected": [shown]})

    # The logo block: nothing chosen, then a logo added through "Manage logos".
    choose(s, "logo")
    h.check("Logo without a logo: the note, \"(No logo)\", Manage logos, Logo size, the drag hint, Add drop shadow",
            text(s, "[data-testid=marker-logo-none]") == 'No logo selected. Click "Manage logos" to add one.'
            and s.run("done(document.querySelector('[data-testid=marker-logo-select]').options[0].textContent);") == "(No logo)"
            and text(s, "[data-testid=marker-manage-logos]") == "Manage logos"
            and "Logo size" in text(s, "[data-testid=marker-logo-block]")
            and "Drag the logo up/down in the preview to adjust the stem length." in text(s, "[data-testid=marker-logo-block]")
            and "Add drop shadow" in text(s, "[data-testid=marker-logo-block]")
            and not exists(s, "[data-testid=marker-show-address]"))
    return shown


def reveal(s, css):
    s.run("document.querySelector(arguments[0]).scrollIntoView({block: 'center'}); done(1);", css)


def logo_checks(h, s, dq, files):
    logo = os.path.join(files, "agency.png")
    with open(logo, "wb") as f:
        f.write(png(96, 48, (230, 120, 30)))
    reveal(s, "[data-testid=marker-manage-logos]")
    click(s, "[data-testid=marker-manage-logos]")
    h.check("Manage logos opens the logo library", h.wait_for(s, "document.querySelector('[data-testid=logo-library]')", 5000))
    dq.push(logo)
    click(s, "[data-testid=logo-add]")
    h.wait_for(s, "document.querySelectorAll('[data-testid=logo-row]').length === 1", 10000)
    click_text(s, "[data-testid=logo-library] button", "Close")
    h.wait_for(s, "!document.querySelector('[data-testid=logo-library]')", 3000)
    logo_id = s.run("done(window.__velmorantTest.library.logos().logos[0].id);")
    s.run("var sel = document.querySelector('[data-testid=marker-logo-select]'); sel.value = arguments[0];"
          " sel.dispatchEvent(new Event('change', {bubbles: true})); done(1);", logo_id)
    h.check("choosing the logo makes it the default: its name and \"Used on all images in the folder\"",
            h.wait_for(s, "(document.querySelector('[data-testid=marker-logo-current]') || {}).textContent === 'agencyUsed on all images in the folder'", 5000)
            and s.run("done(localStorage.getItem('velmorant_default_logo_id'));") == logo_id,
            text(s, "[data-testid=marker-logo-block]"))
    h.check("the preview draws the logo", h.wait_for(s, "document.querySelector('[data-testid=anchor-logo]')", 5000))
    w0 = box(s, "[data-testid=anchor-logo]")[2]
    s.run("var t = document.querySelector('[data-testid=marker-logo-size] [role=slider]'); t.focus(); done(1);")
    for _ in range(4):
        key(s, "ArrowRight", "ArrowRight")
    size = state(s, "project", "s.anchorStyle.logoSize")
    settle(s)
    w1 = box(s, "[data-testid=anchor-logo]")[2]
    h.check("Logo size moves in steps of 5 and the preview's logo grows",
            size == 120 and text(s, "[data-testid=marker-logo-size-value]") == "120 px" and w1 > w0, (size, w0, w1))
    reveal(s, "[data-testid=marker-logo-shadow]")
    click(s, "[data-testid=marker-logo-shadow]")
    h.check("Add drop shadow reaches the preview",
            state(s, "project", "s.anchorStyle.logoShadow") is True
            and h.wait_for(s, "getComputedStyle(document.querySelector('[data-testid=anchor-logo]')).filter !== 'none'", 3000))
    reveal(s, "[data-testid=marker-editor]")
    shot(h, s, "marker-editor-logo")
    s.run("window.__velmorantTest.library.markLogoUnreadable(arguments[0]); done(1);", logo_id)
    h.check("an unreadable default logo: the line to add it again",
            h.wait_for(s, "(document.querySelector('[data-testid=marker-logo-unreadable]') || {}).textContent", 3000)
            == "This logo file can't be read. Add it again in Manage logos.")
    shot(h, s, "marker-editor-logo-unreadable")


def calibration_checks(h):
    fakes = h.fakes()
    fakes.account(signedIn=True)
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7",
                    "velmorant_exif_first": "off", "velmorant_api_base": fakes.urls["api"],
                    "velmorant_test_hosts": json.dumps(fakes.test_hosts(account=True))})
    reload(h, s, "document.querySelector('[data-testid=start-screen]')")
    folder = os.path.join(h.tmp(), "calib")
    os.makedirs(folder)
    shutil.copyfile(os.path.join(photo_set()["calib"], "calib1.jpg"), os.path.join(folder, "calib1.jpg"))
    open_folder(h, s, folder, 1)
    path = os.path.join(folder, "calib1.jpg")
    set_state(s, "project", {"shown": path, "selected": [path]})
    click(s, "#tour-tab-calibrate")
    h.wait_for(s, "document.querySelector('%s') && document.querySelector('%s').complete" % (IMAGE, IMAGE), 15000)
    h.check("the Calibrate tab's Anchor Point panel holds the editor, titled \"Anchor style\"",
            h.wait_for(s, "(document.querySelector('[data-testid=anchor-point] .marker-title') || {}).textContent", 5000)
            == "Anchor style")
    stage = "getComputedStyle(document.querySelector('[data-testid=canvas-stage]')).cursor"
    before = s.run("done(%s);" % stage)
    s.run("var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=calibrate-tab] button'),"
          " function (b) { return b.textContent.trim() === 'Set Anchor Point'; }); b.click(); done(1);")
    armed = h.wait_for(s, "%s === 'crosshair'" % stage, 3000)
    on_image = s.run("var i = document.querySelector('%s').getBoundingClientRect();"
                     " var e = document.elementFromPoint(i.left + i.width / 2, i.top + i.height / 2);"
                     " done(getComputedStyle(e).cursor);" % IMAGE)
    h.check("while the anchor placement is armed the canvas cursor is a cross, over the photo too",
            before != "crosshair" and armed and on_image == "crosshair", (before, on_image))
    shot(h, s, "calibrate-anchor-armed")
    key(s, "Escape", "Escape", target="document.body")
    h.check("…and not once it is disarmed", h.wait_for(s, "%s !== 'crosshair'" % stage, 3000))
    h.close(s)


def run(h):
    s, tmp, paths = open_three(h)
    shown = paths[0]
    patch_edits(s, shown, {"anchor": ANCHOR, "anchorLabelOffset": -90})
    h.wait_for(s, "document.querySelector('[data-testid=anchor-marker]')", 5000)
    zoom_checks(h, s)
    wheel_checks(h, s, shown)
    marker_checks(h, s, tmp, paths)
    h.close(s)

    # The logo block with a real logo (the library's picker answers from a queue).
    tmp2 = h.tmp()
    dq = h.answers(tmp2, "dialogs")
    env = h.base_env(tmp2, VELMORANT_TEST_DIALOG=dq.env_value)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    folder = os.path.join(h.tmp(), "one")
    os.makedirs(folder)
    shutil.copyfile(os.path.join(photo_set()["gps"], PHOTO), os.path.join(folder, PHOTO))
    open_folder(h, s, folder, 1)
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration; })()" % js(path), 20000)
    patch_edits(s, path, {"anchor": ANCHOR, "anchorLabelOffset": -90})
    click(s, "#tour-tab-profile")
    h.wait_for(s, "document.querySelector('[data-testid=marker-editor]')", 5000)
    choose(s, "logo")
    logo_checks(h, s, dq, h.tmp())
    h.close(s)

    calibration_checks(h)
