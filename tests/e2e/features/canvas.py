"""The canvas in the real app: the shown photo fitted in the viewer with the
stars above it, pointer positions handed to the active tool in full-size photo
pixels (EXIF size, else the image's own), the overlay layer over the photo,
an image that fails being read again, and the texts without a photo."""
import json
import os

from features._photos import photo_set
from features._ui import (APP_SHOWN, exists, online, open_folder, reload, set_state, set_storage, shoot_copy, state,
                          text)

IMAGE = "document.querySelector('[data-testid=canvas-image]')"
LOADED = "(%s) && (%s).complete && (%s).naturalWidth > 0" % (IMAGE, IMAGE, IMAGE)

TOOL = """
window.__e2ePointer = [];
window.__velmorantTest.registerCanvasTool({id: 'e2e', active: function () { return true; },
  onPointer: function (p) { if (p.kind !== 'move') window.__e2ePointer.push([p.kind, p.x, p.y, p.inside, p.path]); }});
done(true);
"""


def geometry(s):
    return s.run("var i = document.querySelector('[data-testid=canvas-image]'), o = document.querySelector("
                 "'[data-testid=canvas-overlays]'), v = document.querySelector('.canvas-stage');"
                 " function r(e) { var b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; }"
                 " done({image: r(i), overlay: o ? r(o) : null, stage: r(v), natural: [i.naturalWidth, i.naturalHeight]});")


def click_at(s, fx, fy):
    """A real click at a fraction of the shown image's box."""
    g = geometry(s)
    x, y, w, hgt = g["image"]
    s.run("window.__e2ePointer = []; done(true);")
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 0, "x": int(x + w * fx),
                                                         "y": int(y + hgt * fy)},
                                                        {"type": "pointerDown", "button": 0},
                                                        {"type": "pointerUp", "button": 0}]}]})
    got = s.run("done(window.__e2ePointer);")
    return got, (int(x + w * fx) - x) / w, (int(y + hgt * fy) - y) / hgt


def near(a, b, tol):
    return abs(a - b) <= tol


def run(h):
    tmp = h.tmp()
    env = h.base_env(tmp)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    shoot = shoot_copy(h)
    n = len(photo_set()["manifest"]["shoot"])
    open_folder(h, s, shoot, n)
    first = os.path.join(shoot, "img1.jpg")
    set_state(s, "project", {"shown": first, "selected": [first]})
    h.check("the shown photo displays in the viewer", h.wait_for(s, LOADED, 10000) and exists(s, "#onboarding-viewer [data-testid=canvas-image]"))
    # The filmstrip fills in meanwhile, so the viewer may still shrink: wait for the fit to settle.
    fitted = h.wait_for(s, """(function () {
      var i = document.querySelector('[data-testid=canvas-image]').getBoundingClientRect();
      var v = document.querySelector('.canvas-stage').getBoundingClientRect();
      var inside = i.left >= v.left - 0.5 && i.top >= v.top - 0.5 && i.right <= v.right + 0.5 && i.bottom <= v.bottom + 0.5;
      var aspect = Math.abs(i.width / i.height - 4000 / 3000) < 0.01;
      var touching = Math.abs(i.width - (v.width - 32)) < 1 || Math.abs(i.height - (v.height - 32)) < 1;
      return inside && aspect && touching; })()""", 5000)
    g = geometry(s)
    h.check("it is fitted: inside the viewer, at the photo's aspect, touching two sides", fitted, g)
    h.check("the overlay layer lies exactly over the photo", g["overlay"] and all(near(a, b, 0.5) for a, b in zip(g["overlay"], g["image"])), g)
    h.check("the stars sit above the canvas", exists(s, "#onboarding-viewer .canvas-top [data-testid=rating-stars]"))
    h.screenshot(s, "canvas")

    s.run(TOOL)
    for label, path, size in [("a JPEG (EXIF size)", first, (4000, 3000)), ("the DNG's preview (EXIF size)",
                              os.path.join(shoot, "aerial.dng"), None), ("the PNG without EXIF (its own size)",
                              os.path.join(shoot, "ridge.png"), (1600, 1200))]:
        set_state(s, "project", {"shown": path, "selected": [path]})
        if path.endswith(".dng"):
            # The embedded preview, not the converted full-size file.
            h.wait_for(s, "window.__velmorantTest.stores.photos.getState().photos.some(function (p) {"
                          " return p.path === %s && p.base64; })" % json.dumps(path), 15000)
            s.run("var ps = window.__velmorantTest.stores.photos, path = arguments[0];"
                  " ps.setState({photos: ps.getState().photos.map(function (p) {"
                  " return p.path === path ? Object.assign({}, p, {hires_base64: null}) : p; })}); done(true);", path)
        h.wait_for(s, "%s && (%s).dataset.path === %s && (%s).src.indexOf('dng-cache') < 0"
                   % (LOADED, IMAGE, json.dumps(path), IMAGE), 15000)
        exif = state(s, "photos", "(s.photos.find(function (p) { return p.path === %s; }) || {}).exif" % json.dumps(path))
        if size is None:
            size = (exif["image_width"], exif["image_height"])
        natural = geometry(s)["natural"]
        got, fx, fy = click_at(s, 0.5, 0.5)
        down = next((p for p in got if p[0] == "down"), None)
        ok = down is not None and near(down[1], fx * size[0], size[0] / 400) and near(down[2], fy * size[1], size[1] / 400) \
            and down[3] is True and down[4] == path
        h.check("a click on %s reaches the tool in full-size pixels %s" % (label, size), ok, (got, size, natural))
        if label.startswith("the DNG"):
            h.check("…the DNG shows a preview smaller than the photo", natural[0] < size[0], (natural, size))
    got, _, _ = click_at(s, 0.02, 0.98)
    h.check("pointer positions keep their place near a corner (bottom left)",
            got and near(got[0][1], 0.02 * 1600, 8) and near(got[0][2], 0.98 * 1200, 8), got)

    # An image that fails to display is read again.
    set_state(s, "project", {"shown": first, "selected": [first]})
    h.wait_for(s, "%s && (%s).dataset.path === %s" % (LOADED, IMAGE, json.dumps(first)), 10000)
    s.run("var ps = window.__velmorantTest.stores.photos, path = arguments[0];"
          " ps.setState({photos: ps.getState().photos.map(function (p) { return p.path !== path ? p :"
          " Object.assign({}, p, {base64: 'asset://localhost/' + encodeURIComponent(path + '.missing')}); })});"
          " done(true);", first)
    h.check("an image that fails is read again and shows",
            h.wait_for(s, "%s && (%s).src.indexOf('&r=1') > 0" % (LOADED, IMAGE), 10000)
            and any(l.startswith("[Canvas] image failed to display, reading it again: %s" % first) for l in h.console(s)))

    set_state(s, "project", {"shown": None, "selected": []})
    h.check("no shown photo: \"Select an image\"",
            h.wait_for(s, "(document.querySelector('[data-testid=canvas-select]') || {}).textContent === 'Select an image'"))
    empty = os.path.join(tmp, "empty shoot")
    os.makedirs(empty)
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [empty])
    h.check("an empty folder: \"No photos in this folder.\"",
            h.wait_for(s, "(document.querySelector('[data-testid=canvas-empty]') || {}).textContent === 'No photos in this folder.'", 15000),
            text(s, "#onboarding-viewer"))
    h.screenshot(s, "canvas-empty-folder")
