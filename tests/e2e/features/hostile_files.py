"""Files a careless user or a hostile folder brings, in the real app: a photo
whose name is not UTF-8 is read, shown and rated, and its sidecar keeps the
real name; a sidecar whose boundary has a million points is refused with its
reason and left as it is, one at the limit is shown. Measured, not checked: the slowest answer of a
page script meanwhile."""
import hashlib
import json
import os
import subprocess
import sys
import time

from features._photos import linked_copy, page_click, photo_set, shot, tile
from features._ui import APP_SHOWN, open_folder, reload, set_storage

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "export", "make_tangled_boundary.py")
SEEN = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7",
        "velmorant_exif_first": "off"}
NOTICES = "(document.querySelector('[data-testid=notices]') || {textContent: ''}).textContent"
STARS = "#onboarding-viewer [data-testid=rating-stars]"
RATING = "(document.querySelector('%s') || {dataset: {}}).dataset.rating || null" % STARS


def launch(h, env, folder, count):
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, SEEN)
    reload(h, s)
    open_folder(h, s, folder, count)
    return s


def show(h, s, path):
    page_click(s, tile(path))
    return h.wait_for(s, "(document.querySelector('#tour-filmstrip .fs-tile.is-shown') || {dataset: {}})"
                         ".dataset.path === %s" % json.dumps(path))


def slowest_answer(s, seconds):
    """The longest a trivial page script waited for its answer, polled for `seconds`."""
    worst = 0.0
    end = time.time() + seconds
    while time.time() < end:
        t = time.time()
        s.run("done(1);")
        worst = max(worst, time.time() - t)
        time.sleep(0.1)
    return round(worst, 2)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def name_not_utf8(h, P):
    tmp = h.tmp()
    env = h.base_env(tmp)
    folder = linked_copy(P["calib"], os.path.join(tmp, "names"), {"calib2.jpg": "calib2.jpg"})
    real = os.path.join(folder.encode(), b"caf\xe9.jpg")  # Latin-1 "café.jpg"
    os.link(os.path.join(P["calib"], "calib1.jpg"), real)
    listed = os.path.join(folder, "caf\ufffd.jpg")
    s = launch(h, env, folder, 2)
    show(h, s, listed)
    h.wait_for(s, "(window.__velmorantCommands || []).some(function (c) { return c.name === 'read_exif'"
                  " && c.args.path === %s && c.end !== null; })" % json.dumps(listed), 15000)
    exif = [c for c in h.commands(s) if c["name"] == "read_exif" and c["args"]["path"] == listed]
    loaded = h.wait_for(s, "(function () { var i = %s.querySelector('img');"
                           " return i && i.complete && i.naturalWidth > 0; })()" % tile(listed), 15000)
    time.sleep(0.5)
    notices = s.run("done(%s);" % NOTICES)
    s.run("document.body.dispatchEvent(new KeyboardEvent('keydown', {code: 'Digit3', key: '3', altKey: true,"
          " bubbles: true, cancelable: true})); done(true);")
    h.wait_for(s, "(%s) === '3'" % RATING, 3000)
    show(h, s, os.path.join(folder, "calib2.jpg"))
    sidecar = real + b".velmor"
    t0 = time.time()
    while time.time() - t0 < 6 and not os.path.exists(sidecar):
        time.sleep(0.05)
    rating = None
    if os.path.exists(sidecar):
        with open(sidecar, "rb") as f:
            rating = json.load(f)["edit"].get("rating")
    shot(h, s, "name-not-utf8")
    names = sorted(n for n in os.listdir(folder.encode()) if n.endswith(b".velmor"))
    h.check("name_not_utf8: a photo named caf\\xe9.jpg is read (EXIF answered), its tile shows, no"
            " \"Failed to Read Metadata\"; rated 3, its sidecar is caf\\xe9.jpg.velmor, not U+FFFD",
            exif and exif[-1].get("ok") and isinstance(exif[-1].get("answer"), dict) and loaded
            and "Failed to Read Metadata" not in notices and rating == 3 and names == [b"caf\xe9.jpg.velmor"],
            (exif[-1:], loaded, notices[:200], rating, names))
    h.close(s)


def boundaries(h):
    tmp = h.tmp()
    env = h.base_env(tmp)
    for points, pattern in ((1_000_000, "lattice"), (1_000_000, "random"), (10_000, "lattice")):
        folder = os.path.join(tmp, "%s-%d" % (pattern, points))
        subprocess.run([sys.executable, GENERATOR, folder, "--points", str(points), "--pattern", pattern], check=True)
        photo = os.path.join(folder, "tangle.png")
        before = sha256(photo + ".velmor")
        t0 = time.time()
        s = h.launch(env, ready=APP_SHOWN)
        set_storage(s, SEEN)
        reload(h, s)
        s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () {}); done(true);", [folder])
        worst = slowest_answer(s, 6)
        shown = show(h, s, photo)
        worst = max(worst, slowest_answer(s, 4))
        if points > 10_000:
            h.wait_for(s, "document.body.innerText.indexOf('The boundary has') >= 0", 20000)
        notices = s.run("done(document.body.innerText);")
        shot(h, s, "boundary-%s-%d" % (pattern, points))
        print("   FIGURE %s %d points: slowest script answer %.2f s over %.0f s" % (pattern, points, worst,
                                                                                   time.time() - t0), flush=True)
        # Measured, not checked: the machine's load decides the slowest answer.
        if points > 10_000:
            h.check("%s boundary of %d points: the notice names the photo and the reason; the sidecar is left as"
                    " it is" % (pattern, points),
                    "tangle.png: The boundary has %d points, more than the 10000 a boundary may have." % points
                    in notices and sha256(photo + ".velmor") == before, notices[-400:])
        else:
            h.check("%s boundary at the limit (%d points): the photo is shown" % (pattern, points), bool(shown))
        h.close(s)


def run(h):
    P = photo_set()
    name_not_utf8(h, P)
    boundaries(h)
