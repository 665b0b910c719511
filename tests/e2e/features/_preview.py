"""Shared set-up of the preview and arrange modules: a flight-data photo of the
GPS set (2000 x 1500, calibrated from its metadata) with places put at chosen
pixels through the native unproject_to_gps, and page helpers for the canvas
overlays, real pointer drags and the in-memory project state."""
import json
import os
import subprocess
import time

from features._photos import linked_copy, shot
from features._ui import APP_SHOWN, click, online, open_folder, reload, set_state, set_storage, state

PHOTO = "flight-data-position.jpg"
W, H = 2000, 1500


def js(v):
    return json.dumps(v)


def open_photo(h, P, storage=None):
    """A session showing the flight-data photo with its calibration; answers (s, path)."""
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    values = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"}
    values.update(storage or {})
    set_storage(s, values)
    online(h, s)
    reload(h, s)
    folder = linked_copy(P["gps"], os.path.join(h.tmp(), "photo"), {PHOTO: PHOTO})
    open_folder(h, s, folder, 1)
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration && e.calibrationSource === 'exif'; })()" % js(path), 20000)
    h.wait_for(s, "document.querySelector('[data-testid=preview-layer]')", 10000)
    return s, path


def write_sidecar(photo, edit, raw=None):
    """A hand-written ".velmor" next to `photo` holding `edit`. `raw` maps
    string values to the text written in their place (numbers JSON cannot
    carry, such as 1e999)."""
    doc = {"meta": {"schemaVersion": 2, "appVersion": "desktop/1.4.7", "createdAt": "2026-01-01T10:00:00.000Z",
                    "updatedAt": "2026-01-01T10:00:00.000Z"},
           "source": {"fileName": os.path.basename(photo)}, "edit": edit}
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    for k, v in (raw or {}).items():
        text = text.replace(json.dumps(k), v)
    with open(photo + ".velmor", "w", encoding="utf-8") as f:
        f.write(text)


def sidecar_pois(s, path, wanted):
    """The sidecar's POI entries for {id: (name, u, v)}, placed through the photo's calibration."""
    out = []
    for pid, (name, u, v) in wanted.items():
        lat, lon = unproject(s, path, u, v)
        out.append({"id": pid, "name": name, "lat": lat, "lon": lon, "address": ""})
    return out


def jq(filter_, path):
    """jq's compact answer for one file, parsed (None when jq fails)."""
    p = subprocess.run(["jq", "-c", filter_, path], capture_output=True, text=True)
    return json.loads(p.stdout) if p.returncode == 0 and p.stdout.strip() else None


def wait_jq(filter_, path, want, limit=8.0):
    """Polls jq on the file until it answers `want` (or a predicate holds); answers (seconds, last answer)."""
    t0 = time.time()
    got = None
    while time.time() - t0 < limit:
        got = jq(filter_, path) if os.path.exists(path) else None
        if (want(got) if callable(want) else got == want):
            return round(time.time() - t0, 2), got
        time.sleep(0.1)
    return None, got


def show_photo(h, s, path, labels=None):
    """Shows a photo of the open folder; with `labels`, waits for that many drawn labels."""
    set_state(s, "project", {"shown": path, "selected": [path]})
    if labels is None:
        return True
    return h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                         " return e && e.projectedPois && e.projectedPois.length > 0"
                         " && document.querySelectorAll('[data-testid=poi-label]').length === %d; })()"
                      % (js(path), labels), 15000)


def edits(s, path):
    return state(s, "project", "s.edits[%s] || {}" % js(path))


def patch_edits(s, path, patch):
    s.run("var st = window.__velmorantTest.stores.project; var p = arguments[0];"
          " var e = Object.assign({}, st.getState().edits); e[p] = Object.assign({}, e[p] || {}, arguments[1]);"
          " st.setState({edits: e}); done(true);", path, patch)


def unproject(s, path, u, v):
    """The ground position under a photo pixel, with the photo's calibration."""
    cal = edits(s, path)["calibration"]
    fields = s.run("done(window.__velmorantTest.positioning.projectionFields(arguments[0]));", path)
    params = dict(fields, click_x=u, click_y=v, yaw_offset=cal["yawOffset"], pitch_offset=cal["pitchOffset"])
    e = s.run("window.__VELMORANT__.invoke('unproject_to_gps', {params: arguments[0]}).then("
              "function (e) { done(e); }, function (e) { done({ok: false, error: String(e)}); });", params)
    value = e.get("value") if isinstance(e, dict) and e.get("ok") else e
    return value[0], value[1]


def place_pois(h, s, path, wanted, category=None):
    """Places {id: (name, u, v)} in the project, enabled on the photo; waits for their projection."""
    places = []
    for pid, (name, u, v) in wanted.items():
        lat, lon = unproject(s, path, u, v)
        p = {"id": pid, "name": name, "lat": lat, "lon": lon, "address": ""}
        if category:
            p["categoryId"] = category.get(pid) if isinstance(category, dict) else category
        places.append(p)
    set_state(s, "project", {"places": places})
    patch_edits(s, path, {"enabledPoiIds": list(wanted)})
    return h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                         " return e && e.projectedPois && e.projectedPois.length === %d"
                         " && document.querySelectorAll('[data-testid=poi-label]').length === %d; })()"
                      % (js(path), len(wanted), len(wanted)), 15000)


def layer(s):
    """The overlay layer's screen rectangle [left, top, width, height]."""
    return s.run("var b = document.querySelector('[data-testid=preview-layer]').getBoundingClientRect();"
                 " done([b.left, b.top, b.width, b.height]);")


def screen(s, u, v):
    l, t, w, hh = layer(s)
    return l + u * w / W, t + v * hh / H


def rect(s, css):
    return s.run("var e = document.querySelector(arguments[0]); if (!e) { done(null); return; }"
                 " var b = e.getBoundingClientRect(); done([b.left, b.top, b.right, b.bottom]);", css)


def label_css(pid):
    return "[data-testid=poi-label][data-id=%s]" % js(pid)


def drag(s, x, y, dx, dy, shift=False, steps=4):
    """A real mouse drag from (x, y) by (dx, dy), optionally with Shift held."""
    moves = [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))},
             {"type": "pointerDown", "button": 0}]
    for i in range(1, steps + 1):
        moves.append({"type": "pointerMove", "duration": 30, "x": int(round(x + dx * i / steps)),
                      "y": int(round(y + dy * i / steps))})
    moves.append({"type": "pointerUp", "button": 0})
    acts = [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": moves}]
    if shift:
        keys = [{"type": "keyDown", "value": "\ue008"}] + [{"type": "pause", "duration": 0}] * (len(moves) - 1)
        keys += [{"type": "keyUp", "value": "\ue008"}]
        acts.append({"type": "key", "id": "kb", "actions": keys})
    s.cmd("POST", "/actions", {"actions": acts})
    s.cmd("DELETE", "/actions", None)


def centre(r):
    return (r[0] + r[2]) / 2, (r[1] + r[3]) / 2


def per_screen_px(s):
    """Photo pixels per screen pixel across."""
    return W / layer(s)[2]


def goto_pois_tab(h, s):
    click(s, "#tour-tab-pois-in-image")
    return h.wait_for(s, "document.querySelector('[data-testid=tool-panel] .tool-body[data-tab=pois-in-image]')", 5000)


__all__ = ["write_sidecar", "sidecar_pois", "jq", "wait_jq", "show_photo", "linked_copy", "open_folder", "PHOTO", "W", "H", "open_photo", "edits", "patch_edits", "unproject", "place_pois", "layer", "screen",
           "rect", "label_css", "drag", "centre", "per_screen_px", "goto_pois_tab", "shot", "js"]
