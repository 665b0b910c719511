"""The test photos (tests/e2e/photos/make_photos.py), made once per run into
a temporary folder, and page helpers the folder and filmstrip modules share."""
import atexit
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "photos"))
import make_photos  # noqa: E402

_made = None


def photo_set():
    """The generated photos: {root, shoot, many, home, manifest}. Made on first
    use and removed when the run ends (every module of a run shares them)."""
    global _made
    if _made is None:
        # VELMORANT_E2E_PHOTOS names a folder to keep the photos in between
        # runs while working on a module; they are made there once.
        # Runners side by side (VELMORANT_E2E_JOBS) share one such folder: the
        # first makes the photos, the others wait for it.
        root = os.environ.get("VELMORANT_E2E_PHOTOS")
        lock = None
        if root:
            lock = open(root.rstrip("/") + ".lock", "w")
            fcntl.flock(lock, fcntl.LOCK_EX)
        if root and os.path.exists(os.path.join(root, "manifest.json")):
            with open(os.path.join(root, "manifest.json")) as f:
                manifest = json.load(f)
        else:
            if not root:
                root = tempfile.mkdtemp(prefix="velmorant-e2e-photos-")
                atexit.register(shutil.rmtree, root, True)
            t0 = time.time()
            manifest = make_photos.make(root)
            print("   (test photos made in %.1f s)" % (time.time() - t0), flush=True)
        if lock:
            lock.close()
        _made = {"root": root, "shoot": os.path.join(root, "shoot"), "many": os.path.join(root, "many"),
                 "home": os.path.join(root, "home"), "gps": os.path.join(root, "gps"),
                 "calib": os.path.join(root, "calib"), "manifest": manifest}
    return _made


def linked_copy(src, dest, names=None):
    """A folder of hard links to the photos of `src` (all, or `names` as
    {new name: source name}), so a test may change the folder freely."""
    os.makedirs(dest, exist_ok=True)
    if names is None:
        names = {n: n for n in os.listdir(src) if os.path.isfile(os.path.join(src, n))}
    for new, old in names.items():
        os.link(os.path.join(src, old), os.path.join(dest, new))
    return dest


def exiftool_n(path):
    """ExifTool's numeric values of one photo (the reference for the Info tab)."""
    out = subprocess.run(["exiftool", "-n", "-j", "-Model", "-ImageWidth", "-ImageHeight", "-GPSLatitude",
                          "-GPSLongitude", "-RelativeAltitude", "-GimbalYawDegree", "-FlightYawDegree",
                          "-GimbalPitchDegree", path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)[0]


# The camera list's descriptions of the models the test photos carry.
CAMERA_DESCRIPTIONS = {"L1D-20c": 'DJI Mavic 2 Pro - Hasselblad L1D-20c (1" sensor)'}


def info_rows_expected(path, flight_data=True):
    """The Info rows ExifTool's values give, in the tab's formats. In
    flight-data mode a photo of a known camera with both headings flies on the
    aircraft's heading: "Heading in use" shows it."""
    e = exiftool_n(path)

    def fixed(key, digits, unit=""):
        v = e.get(key)
        return "N/A" if v is None else "%.*f%s" % (digits, float(v), unit)
    model = e.get("Model")
    rows = [
        ["File name", os.path.basename(path)],
        ["Camera", CAMERA_DESCRIPTIONS.get(model, model) or "N/A"],
        ["Dimensions", "%d × %d" % (e["ImageWidth"], e["ImageHeight"])],
        ["Latitude", fixed("GPSLatitude", 6)],
        ["Longitude", fixed("GPSLongitude", 6)],
        ["Alt (rel)", fixed("RelativeAltitude", 1, "m")],
        ["Gimbal Yaw", fixed("GimbalYawDegree", 1, "°")],
        ["Flight Yaw", fixed("FlightYawDegree", 1, "°")],
        ["Gimbal Pitch", fixed("GimbalPitchDegree", 1, "°")],
    ]
    if (flight_data and model in CAMERA_DESCRIPTIONS and e.get("GimbalYawDegree") is not None
            and e.get("FlightYawDegree") is not None):
        rows.insert(8, ["Heading in use", fixed("FlightYawDegree", 1, "°")])
    return rows


# ---- page expressions ------------------------------------------------------

TILES = "Array.prototype.map.call(document.querySelectorAll('#tour-filmstrip [data-path]'), function (e) { return e.dataset.path; })"
SELECTED = ("Array.prototype.map.call(document.querySelectorAll('#tour-filmstrip .fs-tile.is-selected'),"
            " function (e) { return e.dataset.path; })")
SHOWN = "(document.querySelector('#tour-filmstrip .fs-tile.is-shown') || {dataset: {}}).dataset.path || null"
INFO_ROWS = ("Array.prototype.map.call(document.querySelectorAll('[data-testid=info-rows] .info-row'),"
             " function (r) { return [r.querySelector('dt').textContent, r.querySelector('dd').textContent]; })")


def text_of(testid):
    return "(document.querySelector('[data-testid=%s]') || {}).textContent || null" % testid


def tile(path):
    return "document.querySelector('#tour-filmstrip [data-path=\"' + %s + '\"]')" % json.dumps(path)


def shot(h, s, name, settle_ms=400):
    """A screenshot once the page has painted its latest state and images
    have had a moment to decode."""
    s.run("requestAnimationFrame(function () { requestAnimationFrame(function () {"
          " setTimeout(function () { done(true); }, arguments[0]); }); });".replace("arguments[0]", str(settle_ms)))
    return h.screenshot(s, name)


def thumbs_loaded(h, s, scope, limit_ms=15000):
    """Waits until every thumbnail box inside `scope` (a CSS selector) within
    the window shows a decoded image."""
    return h.wait_for(s, "(function () { var t = document.querySelectorAll(%s); var n = 0;"
                         " for (var i = 0; i < t.length; i++) { var r = t[i].getBoundingClientRect();"
                         " if (r.bottom < 0 || r.top > innerHeight || r.right < 0 || r.left > innerWidth) continue;"
                         " var im = t[i].querySelector('img'); if (!im || !im.complete || !im.naturalWidth) return false;"
                         " n++; } return n > 0; })()" % json.dumps(scope + " .thumb-tile"), limit_ms)


def drop(s, paths):
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", paths)


def click(s, css, wait_s=3.0):
    """A real click (pointer events included) on the first element matching `css`.
    An element still covered by a closing dialog or a passing toast is tried
    again for up to `wait_s` seconds instead of failing the module."""
    deadline = time.time() + wait_s
    while True:
        el = s.cmd("POST", "/element", {"using": "css selector", "value": css})
        key = next(iter(el.values()))
        try:
            s.cmd("POST", "/element/%s/click" % key, {})
            return
        except Exception as e:  # WebDriverError; the message names the cause
            if "not interactable" not in str(e) or time.time() > deadline:
                raise
            time.sleep(0.1)


def page_click(s, expr, mods=()):
    """A page-side click with modifier keys (Shift, Ctrl) on the element `expr`."""
    return s.run("var el = (%s); if (!el) { done(false); } else {"
                 " el.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, shiftKey: %s,"
                 " ctrlKey: %s})); done(true); }" % (expr, "true" if "shift" in mods else "false",
                                                   "true" if "ctrl" in mods else "false"))


def key(s, code, key_value=None, alt=False, ctrl=False, shift=False, target="document.body"):
    """A keydown on the page with the given KeyboardEvent.code."""
    return s.run("var t = (%s) || document.body; t.dispatchEvent(new KeyboardEvent('keydown', {code: arguments[0],"
                 " key: arguments[1], altKey: arguments[2], ctrlKey: arguments[3], shiftKey: arguments[4],"
                 " bubbles: true, cancelable: true})); done(true);" % target,
                 code, key_value or code, alt, ctrl, shift)


def long_scripts(s, ms=180000):
    """Lets page scripts run longer than the session's 20 s (long waits)."""
    s.cmd("POST", "/timeouts", {"script": ms})


def strip_lists(n):
    """A page expression: the filmstrip lists `n` photos (it mounts only the
    tiles in view, so the count is the strip's own) and shows the first ones."""
    return ("(function (f) { return !!f && f.dataset.count === '%d' && (%d === 0 || !!f.querySelector('[data-path]')); })"
            "(document.querySelector('#tour-filmstrip'))" % (n, n))


def wait_ready(h, s, n, limit_ms=30000):
    """Waits until the filmstrip lists `n` photos."""
    long_scripts(s, limit_ms + 10000)
    return h.wait_for(s, strip_lists(n), limit_ms)


WATCH_SRC = """
var path = arguments[0], seen = [];
window.__e2eSrcs = seen;
function look() {
  var t = document.querySelector('#tour-filmstrip [data-path="' + path + '"] img');
  var v = t && t.getAttribute('src');
  if (v && seen[seen.length - 1] !== v) seen.push(v);
}
new MutationObserver(look).observe(document.body, {subtree: true, childList: true, attributes: true,
                                                    attributeFilter: ['src']});
done(true);
"""


def watch_tile_src(s, path):
    """Records every image the tile of `path` shows (read with `tile_srcs`)."""
    s.run(WATCH_SRC, path)


def tile_srcs(s):
    return s.run("done((window.__e2eSrcs || []).map(function (v) { return v.slice(0, 200); }));")


def rss_kb(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def web_process(s):
    """The pid of the app's web content process (a WebKitWebProcess below the app)."""
    todo = list(s.app_pids())
    seen = set()
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        try:
            comm = open("/proc/%d/comm" % pid).read().strip()
        except OSError:
            continue
        if comm.startswith("WebKitWebProces"):
            return pid
        for f in os.listdir("/proc/%d/task" % pid):
            try:
                todo += [int(x) for x in open("/proc/%d/task/%s/children" % (pid, f)).read().split()]
            except OSError:
                pass
    return None
