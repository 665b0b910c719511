"""The tone preview in the real window: a grey-128 PNG at Exposure +1 reads
150 in the preview, in the exported PNG and through ImageMagick's formula;
"\\" held shows the unedited picture; a 24-patch chart with all eight sliders
matches the export's patches within one level; a 6000 x 4000 picture is
previewed at 3072 x 2048; and on a 20 MP photo, the time from an adjustments
change to the preview shown and the longest main-thread gap during a series
of rapid changes (reported)."""
import json
import os
import statistics
import subprocess

from features._fidelity import rgba
from features._photos import long_scripts, photo_set, shot
from features._preview import PHOTO, patch_edits
from features._ui import APP_SHOWN, online, open_folder, reload, set_state, set_storage

KEYS = ["exposure", "contrast", "highlights", "shadows", "temperature", "tint", "saturation", "vibrance"]
ALL_EIGHT = {"exposure": 0.6, "contrast": 30, "highlights": -40, "shadows": 35, "temperature": 25, "tint": -15,
             "saturation": 20, "vibrance": 30}
# 24 patches: a colour-checker-like set of sRGB colours, six columns by four rows.
PATCHES = ["#735244", "#c29682", "#627a9d", "#576c43", "#8580b1", "#67bdaa",
           "#d67e2c", "#505ba6", "#c15a63", "#5e3c6c", "#9dbc40", "#e0a32e",
           "#383d96", "#469449", "#af363c", "#e7c71f", "#bb5695", "#0885a1",
           "#f3f3f2", "#c8c8c8", "#a0a0a0", "#7a7a79", "#555555", "#343434"]
PATCH, GAP = 64, 16
# The full preview (a first, smaller one may show before it).
TONED = "document.querySelector('[data-testid=canvas-image][data-toned]:not([data-quick])')"
PLAIN = "document.querySelector('[data-testid=canvas-image]:not([data-toned])')"


def adjustments(**values):
    a = {"version": 1, "enabled": True}
    a.update({k: 0 for k in KEYS})
    a.update(values)
    return a


def convert(*args):
    subprocess.run(["convert"] + list(args), check=True)


def tagged(path):
    """A drone photo's metadata on a made picture (no ICC profile, no size tags: the picture's own size counts)."""
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-TagsFromFile", os.path.join(photo_set()["gps"], PHOTO),
                    "-all:all", "--ICC_Profile:all", "--ExifImageWidth", "--ExifImageHeight", "--ImageWidth",
                    "--ImageHeight", "--ThumbnailImage", path], check=True)
    return path


def chart(path):
    """24 flat 64-px patches on the 16-px grid (the JPEG encoder's blocks never straddle two)."""
    w, h = 6 * (PATCH + GAP) + GAP, 4 * (PATCH + GAP) + GAP
    draw = []
    centres = []
    for i, colour in enumerate(PATCHES):
        x, y = GAP + (i % 6) * (PATCH + GAP), GAP + (i // 6) * (PATCH + GAP)
        draw += ["-fill", colour, "-draw", "rectangle %d,%d %d,%d" % (x, y, x + PATCH - 1, y + PATCH - 1)]
        centres.append((x + PATCH // 2, y + PATCH // 2))
    convert("-size", "%dx%d" % (w, h), "xc:#202020", *draw, "-strip", "PNG24:" + path)
    tagged(path)
    return centres


def launch(h, tmp):
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    long_scripts(s, 180000)
    return s


def show(s, path):
    set_state(s, "project", {"shown": path, "selected": [path]})


def wait_toned(h, s, path, limit_ms=30000):
    """Waits for the canvas to show a decoded tone preview of `path`; answers its URL."""
    return h.wait_for(s, "(function () { var i = %s; return i && i.dataset.path === %s && i.complete"
                         " && i.naturalWidth > 0 && i.src; })()" % (TONED, json.dumps(path)), limit_ms)


def preview_pixels(s, points):
    """RGB of the shown preview at picture points, read back through a canvas in the page."""
    # Read once decoded: a picture still being decoded for the screen may draw nothing.
    return s.run("var img = %s, pts = arguments[0]; if (!img) { done(null); return; }"
                 " var read = function () {"
                 " var c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;"
                 " var g = c.getContext('2d'); g.drawImage(img, 0, 0);"
                 " done(pts.map(function (p) { var d = g.getImageData(p[0], p[1], 1, 1).data;"
                 " return [d[0], d[1], d[2]]; })); };"
                 " img.decode().then(read, read);" % TONED, points)


def export_png(s, path, out_dir, long_edge):
    """The export command's PNG of one photo (the request the scene module builds, opaque)."""
    os.makedirs(out_dir, exist_ok=True)
    res = s.run("var r = window.__velmorantTest.preview.exportRequest(arguments[0], arguments[1], arguments[2]);"
                " r.profile.transparent = false;"
                " window.__VELMORANT__.invoke('export_images', {params: r}).then("
                " function (e) { done(e); }, function (e) { done({ok: false, error: String(e)}); });",
                path, long_edge, out_dir, timeout=120)
    out = os.path.join(out_dir, "fidelity.png")
    return out if os.path.exists(out) else None, res


def png_pixels(path, points):
    w, _, data = rgba(path)
    return [list(data[4 * (y * w + x):4 * (y * w + x) + 3]) for x, y in points]


def hold_backslash(s, down):
    s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "kb", "actions": [
        {"type": "keyDown" if down else "keyUp", "value": "\\"}]}]})


def grey(h, s, tmp):
    folder = os.path.join(tmp, "grey")
    os.makedirs(folder)
    path = os.path.join(folder, "grey.png")
    convert("-size", "640x480", "xc:#808080", "-strip", "PNG24:" + path)
    tagged(path)
    open_folder(h, s, folder, 1)
    show(s, path)
    h.wait_for(s, PLAIN + " && %s.complete" % PLAIN, 15000)
    patch_edits(s, path, {"adjustments": adjustments(exposure=1)})
    h.check("a tone preview shows for Exposure +1", wait_toned(h, s, path))
    px = preview_pixels(s, [[320, 240], [5, 5], [634, 474]])
    h.check("the grey-128 preview reads 150 at +1 EV", px == [[150, 150, 150]] * 3, px)
    png, res = export_png(s, path, os.path.join(tmp, "grey-out"), 640)
    ex = png_pixels(png, [(320, 240), (5, 5)]) if png else res
    h.check("the exported PNG reads 150", ex == [[150, 150, 150]] * 2, ex)
    # The formula's value at a pixel, made a byte by the preview's own rule trunc(v x 255 + 0.5); ImageMagick's
    # own 8-bit write of the -fx picture is reported beside it (its Q16-to-8-bit step truncates).
    fx = "pow(pow(u,2.2)*sqrt(2),1/2.2)"
    value = float(subprocess.run(["convert", path, "-format", "%%[fx:%s]" % fx, "info:"], check=True,
                                 capture_output=True, text=True).stdout)
    im8 = list(subprocess.run(["convert", path, "-fx", fx, "-depth", "8", "-crop", "1x1+0+0", "rgb:-"], check=True,
                              capture_output=True).stdout)
    print("   (ImageMagick -fx '%s' on grey 128: %.4f x 255 = %.3f; its own 8-bit write %s)"
          % (fx, value, value * 255, im8), flush=True)
    h.check("ImageMagick's formula gives 150", int(value * 255 + 0.5) == 150, value * 255)

    hold_backslash(s, True)
    before = h.wait_for(s, "(function () { var i = %s; return i && i.complete && !i.src.startsWith('data:')"
                           " && i.src; })()" % PLAIN, 5000)
    h.check("holding \\ shows the unedited picture", bool(before) and not s.run("done(!!%s);" % TONED), before)
    hold_backslash(s, False)
    h.check("letting go of \\ shows the cached preview again at once",
            h.wait_for(s, "!!%s" % TONED, 2000))
    patch_edits(s, path, {"adjustments": adjustments()})
    h.check("all eight at 0: no preview", h.wait_for(s, "!%s && !!%s" % (TONED, PLAIN), 3000))
    patch_edits(s, path, {"adjustments": adjustments(exposure=1)})
    h.check("the same adjustments again: the cached preview", h.wait_for(s, "!!%s" % TONED, 1000))


def patches(h, s, tmp):
    folder = os.path.join(tmp, "chart")
    os.makedirs(folder)
    path = os.path.join(folder, "chart.png")
    centres = chart(path)
    w, _h, _ = rgba(path)
    open_folder(h, s, folder, 1)
    show(s, path)
    patch_edits(s, path, {"adjustments": adjustments(**ALL_EIGHT)})
    ok = wait_toned(h, s, path)
    h.check("the chart's tone preview shows", ok)
    shot(h, s, "toned-chart")
    pv = preview_pixels(s, [list(c) for c in centres])
    png, res = export_png(s, path, os.path.join(tmp, "chart-out"), w)
    ex = png_pixels(png, centres) if png else None
    diffs = [max(abs(a - b) for a, b in zip(p, e)) for p, e in zip(pv or [], ex or [])]
    worst = max(diffs) if diffs else None
    print("   (24-patch chart, all eight sliders: largest preview/export difference %s level(s); per patch %s)"
          % (worst, diffs), flush=True)
    h.check("every patch centre of the preview within 1 level of the export's", len(diffs) == 24 and worst <= 1,
            {"preview": pv, "export": ex, "export_result": res})
    moved = [max(abs(int(o[1:][2 * k:2 * k + 2], 16) - v[k]) for k in range(3)) for o, v in zip(PATCHES, ex or [])]
    h.check("the sliders changed the patches", len(moved) == 24 and max(moved) > 10, moved)
    # The edited thumbnail's renderer tones the same way. Drawn at the chart's own
    # size, a patch centre lies far from the JPEG blocks that hold its edges.
    def thumb_pixels(url_expr):
        return s.run("var pts = arguments[0], W = arguments[1];"
                     " Promise.resolve(%s).then(function (url) { if (!url) { done(null); return; }"
                     " var img = new Image(); img.onerror = function () { done(null); };"
                     " img.onload = function () { var c = document.createElement('canvas');"
                     " c.width = img.naturalWidth; c.height = img.naturalHeight; var g = c.getContext('2d');"
                     " g.drawImage(img, 0, 0); var k = img.naturalWidth / W;"
                     " done({w: img.naturalWidth, h: img.naturalHeight, px: pts.map(function (p) {"
                     " var d = g.getImageData(Math.floor(p[0] * k), Math.floor(p[1] * k), 1, 1).data;"
                     " return [d[0], d[1], d[2]]; })}); }; img.src = url; },"
                     " function () { done(null); });" % url_expr, [list(c) for c in centres], w)

    def worst_of(th):
        d = [max(abs(a - b) for a, b in zip(t, e)) for t, e in zip((th or {}).get("px") or [], ex or [])]
        return d, (max(d) if d else None)

    th = thumb_pixels("window.__velmorantTest.thumbs.renderAt(%s, %d, %d)" % (json.dumps(path), w, _h))
    tdiffs, tworst = worst_of(th)
    print("   (edited thumbnail at %sx%s: largest thumbnail/export patch difference %s level(s); per patch %s)"
          % ((th or {}).get("w"), (th or {}).get("h"), tworst, tdiffs), flush=True)
    h.check("every patch centre of the edited thumbnail within 2 levels of the export's",
            len(tdiffs) == 24 and tworst <= 2, {"thumbnail": th, "export": ex})
    # The filmstrip's tile, for the record: at its size a patch is about 15 px, so the
    # JPEG's chroma blocks mix each saturated patch with its dark border.
    h.wait_for(s, "(function () { var i = document.querySelector('[data-testid=edited-thumb]');"
                  " return i && i.complete && i.naturalWidth > 0; })()", 30000)
    tile = thumb_pixels("(document.querySelector('[data-testid=edited-thumb]') || {}).src")
    _, tile_worst = worst_of(tile)
    print("   (filmstrip tile %sx%s: largest patch difference %s level(s))"
          % ((tile or {}).get("w"), (tile or {}).get("h"), tile_worst), flush=True)


def big(h, s, tmp):
    folder = os.path.join(tmp, "big")
    os.makedirs(folder)
    six = os.path.join(folder, "a-6000x4000.png")
    convert("-size", "6000x4000", "gradient:#203040-#d0b090", "-strip", "PNG24:" + six)
    tagged(six)
    twenty = os.path.join(folder, "b-20mp.jpg")
    convert("-size", "684x456", "-seed", "7", "plasma:", "-resize", "5472x3648!", "-attenuate", "0.4", "+noise",
            "Uniform", "-strip", "-quality", "92", twenty)
    tagged(twenty)
    open_folder(h, s, folder, 2)

    show(s, six)
    h.wait_for(s, PLAIN + " && %s.complete" % PLAIN, 30000)
    patch_edits(s, six, {"adjustments": adjustments(exposure=0.5)})
    wait_toned(h, s, six, 60000)
    size = s.run("var i = %s; done(i ? [i.naturalWidth, i.naturalHeight] : null);" % TONED)
    h.check("a 6000 x 4000 picture gives a 3072 x 2048 preview", size == [3072, 2048], size)

    show(s, twenty)
    h.wait_for(s, PLAIN + " && %s.complete && %s.naturalWidth === 5472" % (PLAIN, PLAIN), 30000)
    first = s.run(TIMED, twenty, adjustments(exposure=0.3), timeout=120)
    timing = "done(window.__velmorantTest.tone.timings());"
    print("   (20 MP photo: worker ms: keeping the picture %s, first preview tone/encode %s)"
          % ([fmt(v) for v in s.run(timing)["keep"]], [fmt(v) for v in s.run(timing)["tone"]]), flush=True)
    times = [s.run(TIMED, twenty, adjustments(exposure=0.3, contrast=c), timeout=120) for c in (5, 10, 15, 20, 25, 30, 35)]
    ok = all(isinstance(t, (int, float)) for t in times)
    print("   (20 MP photo: last preview tone/encode ms %s)" % [fmt(v) for v in s.run(timing)["tone"]],
          flush=True)
    med = statistics.median(times) if ok else None
    print("   (20 MP photo: first preview %s ms (loading its picture); adjustments change to preview shown: median %s ms"
          " of %s)" % (fmt(first), fmt(med), [fmt(t) for t in times]), flush=True)
    h.check("20 MP: every change reached the canvas", ok, times)
    idle = s.run(GAPS, twenty, 0, timeout=120)
    drag = s.run(GAPS, twenty, 40, timeout=120)
    print("   (20 MP photo: longest main-thread gap (rAF) idle %s ms; during 40 changes 16 ms apart %s ms,"
          " long tasks reported %s, previews computed %s, last shown %s ms after the last change)"
          % (fmt(idle and idle["gap"]), fmt(drag and drag["gap"]), drag and drag["longtasks"],
             drag and drag["previews"], fmt(drag and drag["settled"])), flush=True)
    h.check("20 MP: the series of changes ends with its own preview shown", bool(drag and drag["settled"]), drag)
    shot(h, s, "toned-20mp")


def fmt(v):
    return "%.0f" % v if isinstance(v, (int, float)) else str(v)


# Sets the shown photo's adjustments and answers the milliseconds until the
# canvas shows the new preview decoded.
TIMED = """
var path = arguments[0], a = arguments[1], st = window.__velmorantTest.stores;
var prev = (st.tonePreview.getState().preview || {}).url;
var t0 = performance.now();
var un = st.tonePreview.subscribe(function (s) {
  if (!s.preview || s.preview.url === prev || s.preview.path !== path) return;
  un();
  var url = s.preview.url;
  (function wait() {
    var img = document.querySelector('[data-testid=canvas-image][data-toned]');
    if (!img || img.src !== url) { requestAnimationFrame(wait); return; }
    img.decode().then(function () { done(performance.now() - t0); }, function () { done('decode failed'); });
  })();
});
var e = Object.assign({}, st.project.getState().edits);
e[path] = Object.assign({}, e[path] || {}, {adjustments: a});
st.project.setState({edits: e});
setTimeout(function () { un(); done('timeout'); }, 60000);
"""

# The longest gap between animation frames while `n` adjustments changes come
# 16 ms apart (n = 0: idle for a second), until the last one's preview shows.
GAPS = """
var path = arguments[0], n = arguments[1], st = window.__velmorantTest.stores;
var gap = 0, last = performance.now(), on = true, longtasks = 0, previews = 0, tEnd = 0, settled = null;
function frame() { var t = performance.now(); gap = Math.max(gap, t - last); last = t; if (on) requestAnimationFrame(frame); }
requestAnimationFrame(frame);
var obs = null;
try { obs = new PerformanceObserver(function (l) { longtasks += l.getEntries().length; });
      obs.observe({entryTypes: ['longtask']}); } catch (e) { longtasks = 'unsupported'; }
var base = st.project.getState().edits[path].adjustments;
var want = null;
var un = st.tonePreview.subscribe(function (s) {
  if (!s.preview) return;
  previews++;
  if (want && s.preview.url && tEnd && settled === null && st.project.getState().edits[path].adjustments === want) {
    var img = document.querySelector('[data-testid=canvas-image][data-toned]');
    settled = performance.now() - tEnd;
  }
});
function finish() { on = false; un(); if (obs) obs.disconnect(); done({gap: gap, longtasks: longtasks, previews: previews, settled: settled}); }
if (n === 0) { setTimeout(finish, 1000); return; }
var i = 0;
(function step() {
  i++;
  var a = Object.assign({}, base, {temperature: i * 2, shadows: i});
  want = a;
  var e = Object.assign({}, st.project.getState().edits);
  e[path] = Object.assign({}, e[path], {adjustments: a});
  st.project.setState({edits: e});
  if (i < n) { setTimeout(step, 16); return; }
  tEnd = performance.now();
  (function wait() { if (settled !== null || performance.now() - tEnd > 30000) { setTimeout(finish, 200); return; }
    setTimeout(wait, 20); })();
})();
"""


def run(h):
    tmp = h.tmp()
    s = launch(h, tmp)
    grey(h, s, tmp)
    patches(h, s, tmp)
    big(h, s, tmp)
    h.close(s)
