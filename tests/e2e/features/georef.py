"""Georeferencing auto-align in the real app against the loopback "/match"
stand-in, which answers pairs turned about the camera by a known heading
error: one POST per shoot with the token from the credential store, the
calibrations written to the sidecars ("georef", "georef-propagated"), the
anchored photo and the DNG left alone, the log lines and the notice; a 500,
a low confidence, no URL, "off", the web API's flag, a plain-http URL and
calibration mode. Measured, not checked: the warp and one whole alignment."""
import json
import os
import subprocess
import time

from features._photos import exiftool_n, photo_set, shot
from features._preview import jq, wait_jq, write_sidecar
from features._sample import remove_stand_in, sample_folder
from features._ui import APP_SHOWN, open_folder, reload, set_storage
import make_photos as mp

TOKEN = "gr_e2e_Wq9-Secret-2718"
DELTA = 6.5  # the heading error the stand-in's pairs carry, degrees
# No reopening of the last folder at a reload: each run below belongs to the folder the test opens.
SEEN = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7", "velmorant_reopen_last_folder": "off"}
PLACE = (47.376887, 8.541694)
# name, position, gimbal yaw, flight yaw, gimbal pitch, relative altitude
SHOOT = [
    ("a1.jpg", PLACE, 20.0, 20.0, -20.0, 80.0),
    ("a2.jpg", mp.mf.offset(*PLACE, 100, 0), 20.0, 20.0, -20.0, 80.0),
    ("anchored.jpg", mp.mf.offset(*PLACE, 50, 40), 20.0, 20.0, -20.0, 80.0),
    ("level.jpg", mp.mf.offset(*PLACE, -2500, 0), 20.0, 20.0, -2.0, 80.0),
]
NAMES = ["a1.jpg", "a2.jpg", "aerial.dng", "anchored.jpg", "cut.dng", "level.jpg"]
# A DNG whose default crop trims its raw image's edges: beside aerial.dng, and no export for all that.
CUT_CROP = (16, 8, 1768, 1184)
ANCHOR = {"pixelX": 2000, "pixelY": 1800, "lat": PLACE[0] + 0.001, "lon": PLACE[1] + 0.0005, "name": "Tower",
          "address": "1 Tower Rd"}
TOAST = "(document.querySelector('[data-testid=georef-toast]') || {}).textContent || null"
TEXT = "Auto-aligned 1 shoot (+1 photos propagated) — click an anchor anytime for precision"


def make_photos(h):
    """The shoot (two JPEGs 100 m apart, an anchored one), a DNG 1 km off and a
    nearly level photo 2.5 km off, made once; answers the source folder."""
    src = os.path.join(h.tmp(), "georef-src")
    work = os.path.join(h.tmp(), "work")
    os.makedirs(src)
    os.makedirs(work)
    for spec in SHOOT:
        mp.calib_photo(src, work, spec)
    os.link(os.path.join(photo_set()["shoot"], "aerial.dng"), os.path.join(src, "aerial.dng"))
    mp.dng(src, work, "cut.dng", (1800, 1200), "2024:05:17 11:21:00", 47.3695, 8.5349, 84.2, None, default_crop=CUT_CROP)
    return src


def fresh(h, src, name):
    """A folder of links to the photos with only the anchored photo's sidecar."""
    d = os.path.join(h.tmp(), name)
    os.makedirs(d)
    for n in NAMES:
        os.link(os.path.join(src, n), os.path.join(d, n))
    write_sidecar(os.path.join(d, "anchored.jpg"), {"anchor": ANCHOR})
    return d


def georef_lines(h, s):
    return [l for l in h.console(s) if l.startswith("[Georef]")]


def settle(h, s, folder, runs_before):
    """Opens the folder and waits for its auto-align run to end; answers its outcome."""
    open_folder(h, s, folder, len(NAMES))
    h.wait_for(s, "window.__velmorantTest.georef.runs().length > %d" % runs_before, 90000)
    runs = s.run("done(window.__velmorantTest.georef.runs());")
    return runs[-1] if len(runs) > runs_before else "no run"


def runs_count(s):
    return s.run("done(window.__velmorantTest.georef.runs().length);")


def position(path):
    e = exiftool_n(path)
    return {"lat": e["GPSLatitude"], "lon": e["GPSLongitude"]}


def matches(f):
    return f.requests("georef", "POST", "/match")


def run(h):
    tmp = h.tmp()
    env = h.base_env(tmp)
    subprocess.run(["secret-tool", "store", "--label=Velmorant georeferencing token", "application", "velmorant",
                    "name", "velmorant_georef_token"], input=TOKEN, text=True, env=env, check=True)
    try:
        flows(h, tmp, env)
    finally:
        subprocess.run(["secret-tool", "clear", "application", "velmorant", "name", "velmorant_georef_token"],
                       env=env)


def flows(h, tmp, env):
    src = make_photos(h)
    f = h.fakes()
    cams = {n: position(os.path.join(src, n)) for n in ("a1.jpg", "a2.jpg")}
    s = h.launch(env, ready=APP_SHOWN)
    base = dict(SEEN, velmorant_test_hosts=json.dumps(f.test_hosts(account=False)), velmorant_api_base=f.urls["api"],
                velmorant_georef_url=f.urls["georef"] + "/", velmorant_georef_enabled="on")
    set_storage(s, base)
    reload(h, s)

    # ---- flight-data mode: one shoot aligned, one propagated --------------------------------
    f.georef(yawErrorDeg=DELTA, cameras=[cams["a1.jpg"]])
    folder = fresh(h, src, "flight")
    anchored_before = jq(".edit", os.path.join(folder, "anchored.jpg.velmor"))
    t0 = time.time()
    outcome = settle(h, s, folder, runs_count(s))
    whole = time.time() - t0
    # The notice shows for 8 s: look at it first.
    toast = h.wait_for(s, TOAST, 5000)
    place = s.run("""var t = document.querySelector('[data-testid=georef-toast]');
if (!t) { done(null); } else { var r = t.getBoundingClientRect();
  var top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  done({left: r.left, bottom: innerHeight - r.bottom, width: r.width, height: r.height, onTop: t.contains(top)}); }""")
    h.check("the notice in the georeferencing toast's place, bottom left and on top",
            toast == TEXT and place and place["onTop"] and place["left"] == 16 and place["bottom"] == 22, (toast, place))
    # A picture takes longer than the notice's 8 s on a busy machine: the same
    # notice is put back in its place for a minute to be photographed.
    s.run("window.__velmorantTest.showSlotToast('georef', arguments[0], 60000); done(true);", TEXT)
    shot(h, s, "auto-aligned-toast")
    posts = matches(f)
    h.check("one POST per shoot that reaches the service: only a1.jpg's",
            outcome == {"shoots": 1, "propagated": 1} and len(posts) == 1, (outcome, len(posts)))
    if posts:
        p = posts[0]
        west, south, east, north = p["body"]["bbox"]
        inside = all(west < c["lon"] < east and south < c["lat"] < north for c in cams.values())
        h.check("the POST: Bearer token, provider \"qld\", a JPEG view and a bbox around the shoot's positions",
                p["headers"].get("authorization") == "Bearer " + TOKEN and p["body"]["provider"] == "qld"
                and p["body"]["image_b64"].startswith("/9j/") and inside and p["path"] == "/match",
                {k: v for k, v in p.items() if k not in ("body", "rawBody")})
    a1 = os.path.join(folder, "a1.jpg.velmor")
    a2 = os.path.join(folder, "a2.jpg.velmor")
    _, got1 = wait_jq(".edit | {calibration, calibrationSource}", a1, lambda v: v and v["calibrationSource"] == "georef")
    _, got2 = wait_jq(".edit | {calibration, calibrationSource}", a2,
                      lambda v: v and v["calibrationSource"] == "georef-propagated")

    def near(v, yaw):
        return (v and v["calibration"] and abs(v["calibration"]["yawOffset"] - yaw) <= 0.1
                and abs(v["calibration"]["pitchOffset"]) <= 0.1)
    h.check("a1.jpg's sidecar: \"georef\", yawOffset δ ± 0.1°, pitchOffset 0 ± 0.1°", near(got1, DELTA), got1)
    h.check("a2.jpg's sidecar: \"georef-propagated\" with the same offsets",
            near(got2, DELTA) and got2["calibration"] == (got1 or {}).get("calibration"), (got1, got2))
    anchored_after = jq(".edit", os.path.join(folder, "anchored.jpg.velmor"))
    h.check("the anchored photo keeps its anchor and takes no calibration",
            anchored_after.get("anchor", {}).get("lat") == ANCHOR["lat"] and not anchored_after.get("calibration")
            and anchored_after.get("calibrationSource") is None, (anchored_before, anchored_after))
    lines = georef_lines(h, s)
    # The DNG with a default crop is a candidate like any photo, in the other DNG's shoot.
    want = ["[Georef] auto-align: 5 candidate(s), 3 shoot cluster(s)",
            "[Georef] shoot cluster of 2: no warpable photo (DNG warp path pending) — skipped",
            "[Georef] level.jpg: pitch-outside-envelope (pitch -2.0°)"]
    aligned = [l for l in lines if l.startswith("[Georef] aligned a1.jpg: ")]
    h.check("the log: candidates (the cut DNG among them) and clusters, a1.jpg aligned, the DNGs' shoot skipped,"
            " the level photo refused",
            all(w in lines for w in want) and len(aligned) == 1
            and aligned[0].endswith("(service 144/164)") and len(lines) == 4, lines)
    sent_paths = [c["args"]["params"]["image_path"] for c in h.commands(s) if c["name"] == "build_pseudo_ortho"]
    h.check("only a1.jpg is warped: never the DNG", [os.path.basename(p) for p in sent_paths] == ["a1.jpg"],
            sent_paths)

    warp = [c for c in h.commands(s) if c["name"] == "build_pseudo_ortho"]
    aligns = [a for a in s.run("done(window.__velmorantTest.georef.aligns());") if a["path"].endswith("a1.jpg")]
    if warp and aligns:
        print("   measured: build_pseudo_ortho %.0f ms (canvas %sx%s); one whole alignment %.0f ms; "
              "folder drop to run end %.1f s" % (warp[0]["end"] - warp[0]["start"],
                                                warp[0]["args"]["params"]["canvas_width"],
                                                warp[0]["args"]["params"]["canvas_height"], aligns[0]["ms"], whole),
              flush=True)

    leaked = subprocess.run(["grep", "-rl", TOKEN, os.path.join(tmp, "data"), os.path.join(tmp, "cache"),
                             os.path.join(tmp, "config"), folder], capture_output=True, text=True).stdout
    h.check("the token is in no file of the app's folders and in no console line",
            leaked == "" and not any(TOKEN in l for l in h.console(s)), leaked)

    # ---- the scenarios ------------------------------------------------------------------------
    def scenario(name, setup, expect_posts, check):
        f.clear_log("georef")
        f.clear_log("api")
        setup()
        before = len(georef_lines(h, s))
        outcome = settle(h, s, fresh(h, src, name), runs_count(s))
        lines = georef_lines(h, s)[before:]
        posts = matches(f)
        ok, detail = check(outcome, lines, posts)
        h.check("%s: %d POST(s)" % (name, expect_posts), ok and len(posts) == expect_posts,
                (outcome, lines, len(posts), detail))
        f.scenario("georef", "POST /match", None)

    # The notice still up from the picture goes when the next folder opens.
    scenario("a 500 ends the run (and the notice went with the folder)",
             lambda: f.scenario("georef", "POST /match", {"status": 500}), 1,
             lambda o, lines, p: (lines[1:] == ["[Georef] a1.jpg: service-unreachable (HTTP 500)"]
                                  and o == {"shoots": 0, "propagated": 0} and s.run("done(%s);" % TOAST) is None,
                                  None))

    def low_confidence():
        f.georef(cameras=[cams["a1.jpg"], cams["a2.jpg"]])
        f.scenario("georef", "POST /match", [{"body": {"ok": False, "reason": "too few features"}}, {}])
    scenario("low confidence tries the next photo", low_confidence, 2,
             lambda o, lines, p: ("[Georef] a1.jpg: service-low-confidence (too few features)" in lines
                                  and any(l.startswith("[Georef] aligned a2.jpg: ") for l in lines)
                                  and o == {"shoots": 1, "propagated": 1}, None))

    def few_pairs():
        f.georef(cameras=[cams["a1.jpg"]], maxPairs=3)
    scenario("fewer than 4 pairs in the frame: the next photo is tried", few_pairs, 2,
             lambda o, lines, p: ("[Georef] a1.jpg: no-usable-pairs (1 in-frame)" in lines
                                  and "[Georef] a2.jpg: no-usable-pairs (1 in-frame)" in lines
                                  and o == {"shoots": 0, "propagated": 0}, None))
    f.georef(maxPairs=None, cameras=[cams["a1.jpg"]])

    scenario("a malformed answer", lambda: f.scenario("georef", "POST /match", {"raw": "{\"ok\": tru"}), 1,
             lambda o, lines, p: (any(l.startswith("[Georef] a1.jpg: service-unreachable (") for l in lines), None))

    scenario("\"off\" sends nothing", lambda: set_storage(s, {"velmorant_georef_enabled": "off"}), 0,
             lambda o, lines, p: (o is None and lines == [], None))
    scenario("no URL sends nothing",
             lambda: set_storage(s, {"velmorant_georef_enabled": "on", "velmorant_georef_url": None}), 0,
             lambda o, lines, p: (o is None and lines == [], None))
    scenario("a plain-http remote URL sends nothing",
             lambda: set_storage(s, {"velmorant_georef_url": "http://192.0.2.7:8080"}), 0,
             lambda o, lines, p: ("[Georef] a1.jpg: service-unreachable (insecure URL)" in lines, None))

    # Absent: the web API's flag decides, asked once while the app runs.
    set_storage(s, {"velmorant_georef_url": f.urls["georef"], "velmorant_georef_enabled": None})
    reload(h, s)
    scenario("absent, the flag false: nothing sent", lambda: None, 0,
             lambda o, lines, p: (o is None and lines == [], None))
    f.scenario("api", "GET /app-config", {"body": {"georef_auto_align": True}})
    reload(h, s)
    scenario("absent, the flag true: aligned", lambda: None, 1,
             lambda o, lines, p: (o == {"shoots": 1, "propagated": 1}, None))
    scenario("the flag is asked once per run", lambda: None, 1,
             lambda o, lines, p: (f.requests("api", "GET", "/app-config") == [], None))
    f.scenario("api", "GET /app-config", None)
    s.close()

    # ---- calibration mode ---------------------------------------------------------------------
    f.clear_log("georef")
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, dict(base, velmorant_exif_first="off"))
    reload(h, s)
    folder = fresh(h, src, "calibration-mode")
    outcome = settle(h, s, folder, runs_count(s))
    _, got1 = wait_jq(".edit | {calibration, calibrationSource}", os.path.join(folder, "a1.jpg.velmor"),
                      lambda v: v and v["calibrationSource"] == "georef")
    _, got2 = wait_jq(".edit | {calibration, calibrationSource}", os.path.join(folder, "a2.jpg.velmor"),
                      lambda v: v and v["calibrationSource"] == "georef-propagated")
    h.check("calibration mode: the same alignment and propagation",
            outcome == {"shoots": 1, "propagated": 1} and near(got1, DELTA) and near(got2, DELTA)
            and len(matches(f)) == 1, (outcome, got1, got2))
    s.close()

    # ---- the onboarding sample is never aligned -----------------------------------------------
    sample, _, made = sample_folder(h)
    try:
        f.clear_log("georef")
        s = h.launch(env, ready=APP_SHOWN)
        set_storage(s, base)
        reload(h, s)
        before = runs_count(s)
        n = len([p for p in os.listdir(sample) if p.lower().endswith(".jpg")])
        open_folder(h, s, sample, n)
        h.wait_for(s, "window.__velmorantTest.georef.runs().length > %d" % before, 30000)
        runs = s.run("done(window.__velmorantTest.georef.runs());")
        h.check("the onboarding sample folder is not georeferenced",
                len(runs) == before + 1 and runs[-1] is None and matches(f) == [], (runs, matches(f)))
        s.close()
    finally:
        remove_stand_in(made)
