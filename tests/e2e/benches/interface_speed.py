"""Interface speed at the size of a real shoot, in the real app: a folder of
500 drone-like 4000 x 3000 JPEGs (EXIF with GPS and a thumbnail, the drone's
XMP packet), dropped on the window with no sidecars, and once more at the end
with the sidecars its tone steps wrote. Prints figures; checks only that each
measure was taken (it never passes or fails on a time).

Every time is taken in the page with performance.now() from the drop, the key
event or the store change that starts it; main-thread gaps are the intervals
between requestAnimationFrame callbacks.

  VELMORANT_E2E_BENCH=interface_speed tests/e2e/run
  VELMORANT_BENCH_FOLDER   where the 500 photos are made once (default
                           /tmp/velmorant-bench-500)
  VELMORANT_BENCH_BINARY   another build of the app to measure (an older
                           commit's, for a before/after table)
  VELMORANT_BENCH_ROUNDS   openings measured (median; default 3)
Run it under `taskset -c 0,1,2` for the three cores of a small machine."""
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

from features._photos import long_scripts, rss_kb, web_process
from features._ui import APP_SHOWN, online, reload, set_storage

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "photos"))
import make_photos  # noqa: E402

COUNT = 500
SOURCES = 10
FOLDER = os.environ.get("VELMORANT_BENCH_FOLDER", "/tmp/velmorant-bench-500")
DONE_MARK = ".made"


def make_folder():
    """The 500 photos: ten drawn drone photos with grain (quality 90, about 3.8 MB each),
    each copied 50 times (real copies, not links: every file is read on its own)."""
    mark = os.path.join(FOLDER, DONE_MARK)
    if os.path.exists(mark):
        return FOLDER
    t = time.time()
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    tmp = tempfile.mkdtemp(prefix="velmorant-bench-src-")
    sources = []
    # Grain over the drawn terrain, so each file is as large as a camera's.
    drawn = make_photos.scene

    def grainy(path, size, colours, label, seed, quality=None, fmt_args=()):
        drawn(path, size, colours, label, seed, quality, ("-attenuate", "0.32", "+noise", "Gaussian") + tuple(fmt_args))
    make_photos.scene = grainy
    for i in range(SOURCES):
        spec = ("src%02d.jpg" % i, (4000, 3000), "2024:06:0%d 10:%02d:00" % (1 + i % 9, 5 * i), 1 + i % 5,
                (46.95 + 0.0007 * i, 7.44 + 0.0009 * i), -170 + 35 * i, -169.5 + 35 * i, -35 - i, 70 + 3 * i, 90,
                ["#5f7f4a-#c2b48a", "#4d6e3f-#a9a27c", "#6d8451-#d1c49a"][i % 3])
        make_photos.drone_photo(tmp, tmp, spec, "bench %d" % i)
        sources.append(os.path.join(tmp, spec[0]))
    make_photos.scene = drawn
    for n in range(COUNT):
        shutil.copyfile(sources[n % SOURCES], os.path.join(FOLDER, "DJI_%04d.JPG" % (n + 1)))
    shutil.rmtree(tmp, ignore_errors=True)
    size = sum(os.path.getsize(os.path.join(FOLDER, f)) for f in os.listdir(FOLDER)) / COUNT / 1e6
    with open(mark, "w") as f:
        f.write("%d photos\n" % COUNT)
    print("   (made %d photos of 4000 x 3000, %.1f MB each on average, in %.0f s)" % (COUNT, size, time.time() - t),
          flush=True)
    return FOLDER


def clean_sidecars(folder):
    """The shoot as it comes off the drone: the sidecars an earlier run's tone steps wrote are removed."""
    for f in os.listdir(folder):
        if f.endswith(".velmor"):
            os.remove(os.path.join(folder, f))
    shutil.rmtree(os.path.join(folder, ".velmorant"), ignore_errors=True)


def launch(h):
    tmp = h.tmp()
    binary = os.environ.get("VELMORANT_BENCH_BINARY") or None
    s = h.launch(h.base_env(tmp), binary=binary, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1",
                    "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    long_scripts(s, 240000)
    return s


# The drop, and what follows it: the strip listing every photo, the visible
# tiles' thumbnails drawn, every photo's EXIF applied, the folder ready; the
# frame gaps from the drop until both the thumbnails and the ready state.
OPEN = """
var folder = arguments[0], n = arguments[1], st = window.__velmorantTest.stores;
var t0 = performance.now(), out = {listed: null, thumbs: null, exif: null, ready: null};
var gaps = [], last = t0, on = true;
function stripListed() {
  var f = document.querySelector('#tour-filmstrip');
  if (!f) return false;
  if (f.dataset.count !== undefined) return f.dataset.count === String(n) && !!f.querySelector('[data-path]');
  return f.querySelectorAll('[data-path]').length === n;
}
function thumbsDrawn() {
  var f = document.querySelector('#tour-filmstrip');
  if (!f) return false;
  var b = f.getBoundingClientRect(), k = 0, ok = true;
  Array.prototype.forEach.call(f.querySelectorAll('.fs-thumb'), function (e) {
    var r = e.getBoundingClientRect();
    if (r.right <= b.left || r.left >= b.right) return;
    k++;
    var im = e.querySelector('img');
    if (!im || !im.complete || !im.naturalWidth) ok = false;
  });
  return k > 0 && ok;
}
function frame() {
  var t = performance.now();
  gaps.push(t - last); last = t;
  if (out.listed === null && stripListed()) out.listed = t - t0;
  if (out.listed !== null && out.thumbs === null && thumbsDrawn()) out.thumbs = t - t0;
  if (out.thumbs !== null && out.ready !== null) { finish(); return; }
  if (on) requestAnimationFrame(frame);
}
function allExif(s) {
  if (s.photos.length !== n) return false;
  for (var i = 0; i < s.photos.length; i++) if (s.photos[i].exif === undefined) return false;
  return true;
}
var unPhotos = st.photos.subscribe(function (s) {
  if (out.exif === null && allExif(s)) { out.exif = performance.now() - t0; unPhotos(); }
});
var unProject = st.project.subscribe(function (s) {
  if (out.ready === null && s.ready && s.folder === folder) { out.ready = performance.now() - t0; unProject(); }
});
function finish() {
  if (!on) return;
  on = false; unPhotos(); unProject();
  var g = gaps.slice(1);
  out.gap = Math.max.apply(null, g.concat([0]));
  out.gaps50 = g.filter(function (x) { return x > 50; }).length;
  done(out);
}
requestAnimationFrame(frame);
window.__VELMORANT__.testDrop([folder]);
setTimeout(function () { finish(); }, 120000);
"""

# Scrolls the strip by 60 px a frame for 90 frames as soon as it lists the
# photos (the thumbnails still loading); answers the frame intervals.
SCROLL = """
var folder = arguments[0], n = arguments[1];
var frames = [], last = 0, k = 0;
function listed() {
  var f = document.querySelector('#tour-filmstrip');
  if (!f) return null;
  var ok = f.dataset.count !== undefined ? f.dataset.count === String(n) && !!f.querySelector('[data-path]')
                                         : f.querySelectorAll('[data-path]').length === n;
  return ok ? f : null;
}
function wait() {
  var f = listed();
  if (!f) { requestAnimationFrame(wait); return; }
  last = performance.now();
  requestAnimationFrame(function step(t) {
    var now = performance.now();
    frames.push(now - last); last = now;
    f.scrollLeft += 60;
    if (++k < 90) requestAnimationFrame(step); else done(frames.slice(1));
  });
}
window.__VELMORANT__.testDrop([folder]);
requestAnimationFrame(wait);
"""

# One photo switch by the right arrow key: the longest frame gap from the key
# until the canvas shows the next photo decoded (and 300 ms after), and when
# it showed.
SWITCH = """
var st = window.__velmorantTest.stores;
var before = st.project.getState().shown;
function img() { return document.querySelector('[data-testid=canvas-image]'); }
var prevSrc = img() ? img().currentSrc || img().src : null;
var t0 = performance.now(), last = t0, gap = 0, shownAt = null, on = true;
function frame() {
  var t = performance.now();
  gap = Math.max(gap, t - last); last = t;
  var i = img();
  if (shownAt === null && st.project.getState().shown !== before && i && (i.currentSrc || i.src) !== prevSrc
      && i.complete && i.naturalWidth > 0) shownAt = t - t0;
  if (shownAt !== null && t - t0 > shownAt + 300) { on = false; done({gap: gap, shown: shownAt}); return; }
  if (t - t0 > 15000) { on = false; done({gap: gap, shown: null}); return; }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
document.body.dispatchEvent(new KeyboardEvent('keydown', {code: 'ArrowRight', key: 'ArrowRight', bubbles: true,
                                                         cancelable: true}));
"""

# Sets the shown photo's adjustments (as a slider step does) and answers the
# milliseconds until the canvas shows a toned picture for them: the first
# (a display-size preview drawn over the picture, or the full one if that
# comes first) and the full one loaded in the canvas's picture.
TONE = """
var a = arguments[0], st = window.__velmorantTest.stores, path = st.project.getState().shown;
var s0 = st.tonePreview.getState();
var prev = (s0.preview || {}).url, prevQuick = (s0.quick || {}).url;
var t0 = performance.now(), gap = 0, last = t0, settled = false, first = null, full = null;
function fullShown() {
  var s = st.tonePreview.getState(), url = s.preview && s.preview.path === path && s.preview.url;
  if (!url || url === prev || s.preview.quick) return false;
  var img = document.querySelector('[data-testid=canvas-image][data-toned]');
  return !!(img && img.src === url && img.complete && img.naturalWidth > 0);
}
function quickShown() {
  var s = st.tonePreview.getState(), img = document.querySelector('[data-testid=canvas-image][data-toned]');
  // (A build that showed the first preview as a picture.)
  if (s.preview && s.preview.quick && s.preview.path === path && img && img.src === s.preview.url && img.complete
      && img.naturalWidth > 0) return true;
  var url = s.quick && s.quick.path === path && s.quick.url;
  if (!url || url === prevQuick) return false;
  var c = document.querySelector('canvas[data-testid=tone-preview]');
  return !!(c && c.dataset.url === url && c.style.visibility !== 'hidden');
}
(function frame() {
  var t = performance.now(); gap = Math.max(gap, t - last); last = t;
  if (first === null && (quickShown() || fullShown())) first = t - t0;
  // Loaded and a frame drawn after (an explicit decode() would make the app keep full-size frames).
  if (full === null && fullShown()) {
    full = t - t0;
    requestAnimationFrame(function () { settled = true; done({ms: full, first: first === null ? full : first, gap: gap}); });
  }
  if (!settled) requestAnimationFrame(frame);
})();
var e = Object.assign({}, st.project.getState().edits);
e[path] = Object.assign({}, e[path] || {}, {adjustments: a});
st.project.setState({edits: e});
setTimeout(function () { if (!settled) { settled = true; done({ms: null, first: first, gap: gap}); } }, 60000);
"""

ADJUSTMENTS = {"enabled": True, "exposure": 0, "contrast": 0, "highlights": 0, "shadows": 0, "temperature": 0,
               "tint": 0, "vibrance": 0, "saturation": 0}


def med(v):
    v = [x for x in v if isinstance(x, (int, float))]
    return statistics.median(v) if v else None


def pct(v, p):
    v = sorted(x for x in v if isinstance(x, (int, float)))
    return v[min(len(v) - 1, int(len(v) * p))] if v else None


def fmt(v):
    return "%.0f" % v if isinstance(v, (int, float)) else "-"


def run(h):
    folder = make_folder()
    rounds = int(os.environ.get("VELMORANT_BENCH_ROUNDS", "3"))
    label = os.environ.get("VELMORANT_BENCH_BINARY") or "this build"
    print("   measuring %s on %d core(s)" % (label, len(os.sched_getaffinity(0))), flush=True)

    # Opening: a fresh app each round (nothing cached in the page).
    clean_sidecars(folder)
    opens = []
    for _ in range(rounds):
        s = launch(h)
        opens.append(s.run(OPEN, folder, COUNT, timeout=180))
        h.close(s)
    h.check("the opening was measured", all(o and o.get("ready") is not None for o in opens), opens)

    # Scrolling the strip while its thumbnails load.
    s = launch(h)
    frames = s.run(SCROLL, folder, COUNT, timeout=180) or []
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready", 120000)

    # Photo switches from the 200th photo on (the strip keeps the shown one in view as the
    # arrows walk along it), then tone steps on the photo the last switch showed.
    s.run("var st = window.__velmorantTest.stores, p = st.photos.getState().photos[199].path;"
          " st.project.setState({shown: p, selected: [p]}); done(true);")
    time.sleep(1.5)
    switches = [s.run(SWITCH, timeout=30) for _ in range(9)]
    h.check("the photo switches were measured", all(w and w.get("shown") is not None for w in switches), switches)
    pid = web_process(s)
    rss0 = rss_kb(pid) if pid else None
    tones = []
    for i in range(9):
        a = dict(ADJUSTMENTS, exposure=round(0.1 * (i + 1), 2), contrast=5 * (i + 1))
        tones.append(s.run(TONE, a, timeout=90))
    time.sleep(1.0)
    rss1 = rss_kb(pid) if pid else None
    # The first step on the next photo, shown with the Edit image tab open for a moment (as when the
    # user moves on and reaches for a slider).
    s.run("window.__velmorantTest.stores.project.setState({activeTab: 'edit'}); done(true);")
    s.run(SWITCH, timeout=30)
    time.sleep(1.5)
    ready_first = s.run(TONE, dict(ADJUSTMENTS, exposure=0.5), timeout=90) or {}
    h.check("the tone steps were measured", all(t and t.get("ms") is not None for t in tones), tones)
    h.close(s)

    # The folder opened again, its toned photos' sidecars written: their edited thumbnails are drawn as
    # the strip shows them.
    s = launch(h)
    reopened = s.run(OPEN, folder, COUNT, timeout=180) or {}
    h.close(s)

    def col(k):
        return [o.get(k) for o in opens]
    tone_ms = [t.get("ms") for t in tones]
    first_ms = [t.get("first") for t in tones]
    table = [
        ("drop -> filmstrip lists 500 / visible thumbnails", "%s / %s ms" % (fmt(med(col("listed"))),
                                                                              fmt(med(col("thumbs"))))),
        ("drop -> every photo's EXIF applied / folder ready", "%s / %s ms" % (fmt(med(col("exif"))),
                                                                               fmt(med(col("ready"))))),
        ("longest main-thread gap while opening", "%s ms (%s gaps > 50 ms)" % (fmt(med(col("gap"))),
                                                                                fmt(med(col("gaps50"))))),
        ("filmstrip scroll while thumbnails load: frame median / p95", "%s / %s ms" % (fmt(med(frames)),
                                                                                        fmt(pct(frames, 0.95)))),
        ("photo switch: longest main-thread gap (median of 9) / shown after",
         "%s ms / %s ms" % (fmt(med([w.get("gap") for w in switches if w])),
                            fmt(med([w.get("shown") for w in switches if w])))),
        ("tone step -> first visible preview: median (first step)", "%s ms (%s)"
         % (fmt(med(first_ms[1:])), fmt(first_ms[0]))),
        ("first tone step 1.5 s after a switch, Edit image tab open: first visible / full",
         "%s / %s ms" % (fmt(ready_first.get("first")), fmt(ready_first.get("ms")))),
        ("tone step -> full preview on canvas: median (first step)", "%s ms (%s); longest gap %s ms"
         % (fmt(med(tone_ms[1:])), fmt(tone_ms[0]), fmt(max([t.get("gap") or 0 for t in tones])))),
        ("web-process memory after 9 tone previews", "%s MB" % (("%+.0f" % ((rss1 - rss0) / 1024))
                                                               if rss0 and rss1 else "-")),
        ("reopened with its toned photos: EXIF applied / ready; longest gap",
         "%s / %s ms; %s ms" % (fmt(reopened.get("exif")), fmt(reopened.get("ready")), fmt(reopened.get("gap")))),
    ]
    print("   FIGURES interface speed, %s, %d cores, medians of %d openings:" % (label, len(os.sched_getaffinity(0)),
                                                                                  rounds), flush=True)
    for name, value in table:
        print("   | %-66s | %s |" % (name, value), flush=True)
    print("   raw: " + json.dumps({"opens": opens, "switches": switches, "tones": tones, "ready_first": ready_first,
                                 "reopened": reopened}),
          flush=True)
