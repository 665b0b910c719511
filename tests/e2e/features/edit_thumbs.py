"""Edited thumbnails in the filmstrip: cropped, toned and boundary photos (edits
from hand-written sidecars) show thumbnails at the crop's shape with the
edited colours, read back in the page; a photo whose picture cannot decode
fails once and is tried again only when its edits change; and the figures of
a 500-photo folder with edits."""
import os
import shutil
import struct
import subprocess
import time
import zlib

from features._photos import rss_kb, shot, web_process
from features._preview import patch_edits, write_sidecar
from features._ui import APP_SHOWN, online, open_folder, reload, set_storage

W, H = 400, 300
RED, BLUE, GREY, GREEN = (200, 40, 40), (40, 60, 200), (128, 128, 128), (60, 160, 60)


def png(path, w, h, at):
    """An RGB PNG without colour profile; `at(x, y)` gives each pixel."""
    raw = b"".join(b"\x00" + b"".join(bytes(at(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def tone(**over):
    t = {"version": 1, "enabled": True, "exposure": 0, "contrast": 0, "highlights": 0, "shadows": 0,
         "temperature": 0, "tint": 0, "saturation": 0, "vibrance": 0}
    t.update(over)
    return t


def boundary(points, outside):
    return {"id": "block-1", "points": [{"x": x, "y": y} for x, y in points], "closed": True,
            "stroke": {"color": "#FFFFFF", "width": 2}, "fill": {"color": "#FFFFFF", "opacity": 0},
            "outside": outside, "texts": []}


# The crop: 150 x 250 on the blue half (aspect 0.6).
CROP = {"cx": 300, "cy": 150, "w": 150, "h": 250, "angleDeg": 0}
# A rectangle in the middle; outside it black-and-white under black at 50 %.
RING = [(100, 75), (300, 75), (300, 225), (100, 225)]
BW_HALF = {"color": "#000000", "opacity": 0.5, "effectBlur": False, "effectBw": True, "blurAmount": 24}
# Outside grey: round(luma(60, 160, 60)) = 132, half of it under black at 0.5.
OUTSIDE_GREY = 66

READ_TILES = """
var out = {};
Array.prototype.forEach.call(document.querySelectorAll('#tour-filmstrip [data-path]'), function (t) {
  var im = t.querySelector('[data-testid=edited-thumb]');
  var name = t.dataset.path.split('/').pop();
  if (!im || !im.complete || !im.naturalWidth) { out[name] = null; return; }
  var c = document.createElement('canvas'); c.width = im.naturalWidth; c.height = im.naturalHeight;
  var g = c.getContext('2d'); g.drawImage(im, 0, 0);
  function px(x, y) { return Array.from(g.getImageData(Math.floor(x), Math.floor(y), 1, 1).data).slice(0, 3); }
  out[name] = {w: im.naturalWidth, h: im.naturalHeight, src: im.src.slice(0, 5), centre: px(c.width / 2, c.height / 2),
               corner: px(2, 2)};
});
done(out);
"""


def near(a, b, tol):
    return a is not None and all(abs(x - y) <= tol for x, y in zip(a, b))


def thumb_lines(h, s, name):
    return [l for l in h.console(s) if l.startswith("[Thumb] edited thumbnail failed for %s:" % name)]


def launch(h, tmp):
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    s.cmd("POST", "/timeouts", {"script": 200000})
    return s


def five_photos(h, tmp):
    folder = os.path.join(tmp, "edited")
    os.makedirs(folder)
    png(os.path.join(folder, "a-cropped.png"), W, H, lambda x, y: RED if x < 200 else BLUE)
    png(os.path.join(folder, "b-toned.png"), W, H, lambda x, y: GREY)
    png(os.path.join(folder, "c-boundary.png"), W, H, lambda x, y: GREEN)
    png(os.path.join(folder, "d-plain.png"), W, H, lambda x, y: GREY)
    with open(os.path.join(folder, "e-broken.jpg"), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0 not a picture at all " * 40)
    write_sidecar(os.path.join(folder, "a-cropped.png"), {"crop": CROP})
    write_sidecar(os.path.join(folder, "b-toned.png"), {"adjustments": tone(exposure=1)})
    write_sidecar(os.path.join(folder, "c-boundary.png"), {"boundary": boundary(RING, BW_HALF)})
    write_sidecar(os.path.join(folder, "e-broken.jpg"), {"crop": CROP})
    return folder


def edited_photos(h):
    tmp = h.tmp()
    folder = five_photos(h, tmp)
    s = launch(h, tmp)
    open_folder(h, s, folder, 5)
    path = lambda n: os.path.join(folder, n)  # noqa: E731
    loaded = h.wait_for(s, "(function () { var t = document.querySelectorAll('[data-testid=edited-thumb]');"
                           " return t.length === 3 && Array.prototype.every.call(t, function (i) {"
                           " return i.complete && i.naturalWidth > 0; }); })()", 20000)
    tiles = s.run(READ_TILES)
    h.check("the cropped, toned and boundary photos show edited thumbnails; the plain and broken ones do not",
            loaded and [n for n, v in sorted(tiles.items()) if v] == ["a-cropped.png", "b-toned.png", "c-boundary.png"]
            and all(tiles[n]["src"] == "blob:" for n in ("a-cropped.png", "b-toned.png", "c-boundary.png")), tiles)
    a = tiles.get("a-cropped.png") or {}
    h.check("the cropped thumbnail has the crop's shape (150 x 250) and the blue of the cropped half",
            a and abs(a["w"] / a["h"] - 0.6) < 0.01 and near(a["centre"], BLUE, 3) and near(a["corner"], BLUE, 3), a)
    b = tiles.get("b-toned.png") or {}
    h.check("the toned thumbnail: grey 128 at +1 EV reads 150 (within 2), the photo's 4:3 shape",
            b and near(b["centre"], (150, 150, 150), 2) and abs(b["w"] / b["h"] - 4 / 3) < 0.02, b)
    c = tiles.get("c-boundary.png") or {}
    h.check("the boundary thumbnail: green inside, outside black-and-white under black at 50 %% (%d)" % OUTSIDE_GREY,
            c and near(c["centre"], GREEN, 3) and near(c["corner"], (OUTSIDE_GREY,) * 3, 3), c)
    fit = s.run("done(getComputedStyle(document.querySelector('#tour-filmstrip [data-testid=edited-thumb]')).objectFit);")
    h.check("the tile shows the edited thumbnail whole (its crop's shape inside the 3:2 box)", fit == "contain", fit)
    shot(h, s, "filmstrip-edited")

    broken = path("e-broken.jpg")
    first = h.wait_for(s, "(window.__velmorantConsole || []).some(function (l) {"
                          " return l.indexOf('[Thumb] edited thumbnail failed for e-broken.jpg:') === 0; })", 10000)
    lines = thumb_lines(h, s, "e-broken.jpg")
    h.check("a picture that cannot decode fails with one \"[Thumb]\" line naming the file and the reason",
            first and len(lines) == 1 and "thumbnail source failed to decode" in lines[0], lines)
    # Edits that leave the look alone (a rating) and other photos' edits: not tried again.
    patch_edits(s, broken, {"rating": 3})
    patch_edits(s, path("b-toned.png"), {"adjustments": tone(exposure=0.5)})
    h.wait_for(s, "false", 2500)
    stats = s.run("done(window.__velmorantTest.thumbs.stats());")
    h.check("it is not tried again while its edits stay (other photos are drawn again)",
            len(thumb_lines(h, s, "e-broken.jpg")) == 1 and stats["failures"] == 1, (stats["failures"], stats["renders"]))
    patch_edits(s, broken, {"crop": dict(CROP, w=140)})
    again = h.wait_for(s, "(window.__velmorantConsole || []).filter(function (l) {"
                          " return l.indexOf('[Thumb] edited thumbnail failed for e-broken.jpg:') === 0; }).length === 2",
                       5000)
    h.check("a change of its edits tries it once more", again, thumb_lines(h, s, "e-broken.jpg"))

    # Removing the edits brings the plain thumbnail back and frees the URL.
    before = s.run("done(window.__velmorantTest.thumbs.liveUrls());")
    patch_edits(s, path("a-cropped.png"), {"crop": None})
    gone = h.wait_for(s, "!document.querySelector('#tour-filmstrip [data-path$=\"a-cropped.png\"] [data-testid=edited-thumb]')"
                         " && window.__velmorantTest.thumbs.liveUrls() === %d" % (before - 1), 5000)
    h.check("without its crop the photo shows its plain thumbnail again; its URL is revoked", gone, before)

    # Another folder: every URL of this one is revoked.
    other = os.path.join(tmp, "other")
    os.makedirs(other)
    png(os.path.join(other, "only.png"), W, H, lambda x, y: GREY)
    open_folder(h, s, other, 1)
    freed = h.wait_for(s, "window.__velmorantTest.thumbs.liveUrls() === 0"
                          " && !document.querySelector('[data-testid=edited-thumb]')", 5000)
    h.check("opening another folder revokes every edited thumbnail's URL", freed)
    h.close(s)


# ---------------------------------------------------------------- 500 photos

MANY = 500
SIZE = (800, 600)


def many_photos(tmp):
    src = os.path.join(tmp, "src")
    folder = os.path.join(tmp, "many")
    os.makedirs(src)
    os.makedirs(folder)
    sources = []
    for i in range(5):
        p = os.path.join(src, "s%d.png" % i)
        png(p, SIZE[0], SIZE[1], lambda x, y, i=i: ((x * 255 // SIZE[0] + 40 * i) % 256, (y * 255 // SIZE[1]) % 256, 90 + 30 * i))
        j = p[:-4] + ".jpg"
        subprocess.run(["convert", p, "-quality", "88", j], check=True)
        sources.append(j)
    for n in range(MANY):
        p = os.path.join(folder, "frame%03d.jpg" % (n + 1))
        os.link(sources[n % 5], p)
        kind = n % 4
        edit = {}
        if kind in (0, 3):
            edit["crop"] = {"cx": 400, "cy": 300, "w": 500, "h": 400, "angleDeg": 5 if kind == 3 else 0}
        if kind in (1, 3):
            edit["adjustments"] = tone(exposure=0.5, contrast=20, saturation=15)
        if kind in (2, 3):
            edit["boundary"] = boundary([(200, 150), (600, 160), (580, 450), (220, 430)],
                                        {"color": "#000000", "opacity": 0.4, "effectBlur": True, "effectBw": kind == 2,
                                         "blurAmount": 24})
        write_sidecar(p, edit)
    return folder


FILL_WATCH = """
window.__fill = null;
var t0 = performance.now();
// The longest the page's main thread was held while the strip filled.
var last = performance.now(), stall = 0, restoredAt = null;
var beat = setInterval(function () {
  var now = performance.now(); stall = Math.max(stall, now - last - 5); last = now;
  var st = window.__velmorantTest.sidecars && window.__velmorantTest.sidecars.state();
  if (restoredAt === null && st && st.restored && st.folder) restoredAt = now;
}, 5);
var t = setInterval(function () {
  var strip = document.querySelector('#tour-filmstrip');
  if (!strip) return;
  // Asked to fill the end of the strip: not before it shows the end.
  if (window.__fillAtEnd && strip.scrollLeft < strip.scrollWidth - strip.clientWidth - 2) return;
  var b = strip.getBoundingClientRect(), n = 0, ok = true;
  Array.prototype.forEach.call(strip.querySelectorAll('.fs-thumb'), function (e) {
    var r = e.getBoundingClientRect();
    if (r.right <= b.left || r.left >= b.right) return;
    n++;
    var im = e.querySelector('[data-testid=edited-thumb]');
    if (!im || !im.complete || !im.naturalWidth) ok = false;
  });
  if (n > 0 && ok) {
    clearInterval(t); clearInterval(beat);
    var now = performance.now();
    window.__fill = {ms: now - t0, tiles: n, afterRestore: restoredAt === null ? null : now - restoredAt, stall: stall};
  }
}, 10);
done(true);
"""


def figures(h):
    tmp = h.tmp()
    t = time.time()
    folder = many_photos(tmp)
    print("   (500 photos of %dx%d with sidecars made in %.1f s)" % (SIZE[0], SIZE[1], time.time() - t), flush=True)
    s = launch(h, tmp)
    s.run("window.__velmorantTest.thumbs.clearStats(); done(true);")
    s.run(FILL_WATCH)
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [folder])
    fill = None
    deadline = time.time() + 120
    while fill is None and time.time() < deadline:
        fill = h.wait_for(s, "window.__fill", 15000)
    stats = s.run("done(window.__velmorantTest.thumbs.stats());")
    restored = s.run("var st = window.__velmorantTest.sidecars && window.__velmorantTest.sidecars.state();"
                     " done(!!(st && st.restored));")
    h.check("a 500-photo folder with edits fills the visible strip with edited thumbnails", bool(fill) and restored,
            (fill, stats["renders"]))
    ms = sorted(stats["ms"])

    def med(v):
        return round(v[len(v) // 2], 1) if v else None
    steps = ", ".join("%s %s" % (k, med(sorted(v))) for k, v in stats["steps"].items())
    first = (len(ms), med(ms), round(sum(ms) / len(ms), 1) if ms else None, stats["failures"])
    # Scrolled to the end: the last tiles are drawn, the first ones keep their results.
    s.run("window.__velmorantTest.thumbs.clearStats(); done(true);")
    s.run("window.__fillAtEnd = true; done(true);")
    s.run(FILL_WATCH)
    # The strip keeps the shown photo in view: scroll again until the end stays shown.
    for _ in range(10):
        s.run("var st = document.querySelector('#tour-filmstrip'); st.scrollLeft = st.scrollWidth; done(true);")
        if h.wait_for(s, "(function () { var st = document.querySelector('#tour-filmstrip');"
                         " return st.scrollLeft >= st.scrollWidth - st.clientWidth - 2; })()", 500):
            break
    fill2 = h.wait_for(s, "window.__fill", 60000)
    stats2 = s.run("done(window.__velmorantTest.thumbs.stats());")
    ms2 = sorted(stats2["ms"])
    live = s.run("done(window.__velmorantTest.thumbs.liveUrls());")
    heap = s.run("done(performance.memory ? [performance.memory.usedJSHeapSize, performance.memory.totalJSHeapSize]"
                 " : null);")
    pid = web_process(s)
    rss = rss_kb(pid) if pid else None
    idle = s.run("done(window.__velmorantTest.thumbs.idleCallback);")
    print("   FIGURE edited thumbnails, %d photos of %dx%d JPEG (crop / tone / boundary blur+B&W / all, in turn):"
          " visible strip (%s tiles) filled %s ms after the drop, %s ms after the sidecars were restored; longest main-thread"
          " stall %s ms; %d renders, %s ms median, %s ms mean per thumbnail,"
          " %d failed (medians by step, ms: %s); requestIdleCallback %s"
          % (MANY, SIZE[0], SIZE[1], fill and fill["tiles"], fill and round(fill["ms"]),
             fill and fill["afterRestore"] is not None and round(fill["afterRestore"]), fill and round(fill["stall"]), first[0], first[1], first[2],
             first[3], steps, "present" if idle else "absent (16 ms pauses)"), flush=True)
    print("   FIGURE after scrolling to the end: filled in %s ms (%d renders, %s ms median, longest stall %s ms);"
          " live object URLs %d;"
          " JS heap %s; web process RSS %s MB"
          % (fill2 and round(fill2["ms"]), len(ms2), med(ms2), fill2 and round(fill2["stall"]), live,
             "%.1f MB used of %.1f MB" % (heap[0] / 1e6, heap[1] / 1e6) if heap else "not reported by WebKitGTK",
             rss and round(rss / 1024)), flush=True)
    h.check("scrolled to the end, the new tiles fill too; one live object URL at most per photo drawn",
            bool(fill2) and len(ms2) > 0 and 0 < live <= first[0] + len(ms2), (fill2, len(ms2), live))
    shot(h, s, "filmstrip-500")

    # The same scroll over the same photos without sidecars: the stall the strip has on its own.
    plain = os.path.join(tmp, "plain")
    os.makedirs(plain)
    for n in sorted(os.listdir(folder)):
        if n.endswith(".jpg"):
            os.link(os.path.join(folder, n), os.path.join(plain, n))
    open_folder(h, s, plain, MANY)
    h.wait_for(s, "false", 3000)
    base = s.run("var st = document.querySelector('#tour-filmstrip'), last = performance.now(), stall = 0;"
                 " var beat = setInterval(function () { var now = performance.now();"
                 " stall = Math.max(stall, now - last - 5); last = now; }, 5);"
                 " st.scrollLeft = st.scrollWidth;"
                 " setTimeout(function () { clearInterval(beat); done(stall); }, 2500);")
    print("   FIGURE the same scroll without edits (plain thumbnails only): longest stall %s ms" % round(base), flush=True)
    h.close(s)


def run(h):
    if not shutil.which("convert"):
        h.check("ImageMagick is installed", False)
        return
    edited_photos(h)
    figures(h)
