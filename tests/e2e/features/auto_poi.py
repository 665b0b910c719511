"""Auto POI on a flight-data photo: key 5, one light nearby search with the
request order and reach, the pins a hand-derived table expects (places put at
designed pixels through the native unproject_to_gps), the run record in the
sidecar, learning signals, labels that do not overlap, Undo, the dated and the
outdated sentence after restarts, the four blocking reasons and the fake
service's empty, error, slow, short-reach and malformed answers; offline and
signed out (the local session) in a session of their own."""
import datetime
import json
import math
import os
import subprocess
import time

from features._photos import linked_copy, photo_set, shot
from features._preview import PHOTO, edits, jq, js, patch_edits, unproject, wait_jq
from features._ui import APP_SHOWN, click, exists, open_folder, real_key, reload, set_state, set_storage, state, storage, text

READY_PREFS = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"}
TAB = "document.querySelector('[data-testid=tool-panel] .tool-body[data-tab=auto-poi] [data-testid=auto-poi]')"
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
RULE_3500 = " Auto POI pins places inside the frame, below the horizon and within 3.5km of the drone."
# The fake's sentences (testing/fakeNearby.ts).
REFUSAL = "The places service is busy right now. Try again in a minute."
UNREACHABLE = "Auto POI could not reach the places service. Try again."

# The designed places: (id, name, category, u, v, relevance). W × H is 2000 × 1500; the thresholds are
# 0.04 W = 80 and 0.96 W = 1920 across, 0.95 H = 1425 down, dots 0.07 W = 140 × 0.035 H = 52.5 apart.
DESIGN = [
    ("s1", "Alpha School", "schools", 500, 800, 0.9),
    ("s2", "Beta College", "schools", 1500, 800, 0.8),
    ("s3", "Gamma Hall", "schools", 1000, 600, 0.95),      # no school word in its name: never a pin
    ("s4", "Near Primary", "schools", 560, 830, 0.5),      # 60 × 30 from Alpha's dot: passed over
    ("m1", "Echo Mall", "shopping", 300, 1300, 0.6),
    ("m2", "Edge Market", "shopping", 40, 1000, 0.99),     # 2 % W from the left edge: out of the frame band
    ("p1", "Delta Park", "parks", 1000, 1150, 0.7),
    ("p2", "Low Reserve", "parks", 1600, 1460, 0.95),      # below 95 % H
    ("l1", "Corner Cafe", "lifestyle", 1200, 1000, 1.0),   # lifestyle is not asked for
]
# By hand: eligible schools s1 .9, s2 .8, s4 .5; parks p1 .7; shopping m1 .6. Categories by their best:
# schools, parks, shopping. Round 1: s1, p1, m1; round 2: s2 (s4 is then too close to s1 and consumed).
EXPECTED_PINS = ["poi-place-s1", "poi-place-p1", "poi-place-m1", "poi-place-s2"]
EXPORT_CONFIG = """%Image::ExifTool::UserDefined = (
    'Image::ExifTool::XMP::Main' => { velmorant => { SubDirectory => { TagTable => 'Image::ExifTool::UserDefined::velmorant' } } },
);
%Image::ExifTool::UserDefined::velmorant = (
    GROUPS => { 0 => 'XMP', 1 => 'XMP-velmorant', 2 => 'Image' },
    NAMESPACE => { 'velmorant' => 'https://velmorant.app/ns/1.0/' },
    CropCX => { Writable => 'real' }, CropCY => { Writable => 'real' }, CropW => { Writable => 'real' },
    CropH => { Writable => 'real' }, CropAngleDeg => { Writable => 'real' },
    OriginalWidth => { Writable => 'real' }, OriginalHeight => { Writable => 'real' },
);
1;
"""


def exported_copy(folder, tmp):
    """A copy of the photo carrying the crop record this program's exports write (the whole frame)."""
    cfg = os.path.join(tmp, "velmorant.config")
    with open(cfg, "w") as f:
        f.write(EXPORT_CONFIG)
    out = os.path.join(folder, "exported.jpg")
    subprocess.run(["exiftool", "-config", cfg, "-q", "-o", out, "-XMP-velmorant:CropCX=1000",
                    "-XMP-velmorant:CropCY=750", "-XMP-velmorant:CropW=2000", "-XMP-velmorant:CropH=1500",
                    "-XMP-velmorant:CropAngleDeg=0", "-XMP-velmorant:OriginalWidth=2000",
                    "-XMP-velmorant:OriginalHeight=1500", os.path.join(folder, "a.jpg")], check=True)
    return out


# a.jpg, b.jpg, exported.jpg and cut.dng.
PHOTOS = 4


def cut_dng(folder, tmp):
    """A drone DNG whose default crop trims the raw image's edges, as most drone DNGs do."""
    import make_photos as mp
    work = os.path.join(tmp, "dng-work")
    os.makedirs(work, exist_ok=True)
    lat, lon = mp.PLACE
    # Raw larger than its 1600 px preview, as in a camera's file: the raw image carries the crop.
    mp.dng(folder, work, "cut.dng", (1800, 1200), "2024:05:17 11:21:00", lat, lon, 80.0, None,
           default_crop=(16, 8, 1768, 1184))
    return os.path.join(folder, "cut.dng")


def dng_with_default_crop(h, fakes, s, cut):
    """A DNG's default crop is its picture's geometry, not an export's crop: Auto POI runs on it."""
    exif = state(s, "photos", "(function () { var p = s.photos.find(function (x) { return x.path === %s; });"
                              " return p && p.exif ? {source: p.exif.source_crop, picture: p.exif.picture_crop} : null;"
                              " })()" % js(cut))
    h.check("the DNG's default crop is read as its picture's geometry, not as a source crop",
            exif and exif["source"] is None and exif["picture"] and exif["picture"]["w"] == 1768
            and exif["picture"]["h"] == 1184, exif)
    show(h, s, cut)
    open_tab(h, s)
    h.wait_for(s, "(function () { var b = document.querySelector('[data-testid=auto-poi-run]'); return b && !b.disabled; })()",
               10000)
    h.check("a DNG with a default crop is not blocked as an export: the run button is free",
            run_button_enabled(s) and (status(s) or [None])[0] != "auto-poi-blocked", status(s))
    fakes.nearby(scenario=None)
    fakes.clear_log()
    click(s, "[data-testid=auto-poi-run]")
    wait_status(h, s, "auto-poi-sentence", 20000)
    sent = fakes.requests("api", "POST", "/places/nearby")
    h.check("Auto POI runs on it: one POST /places/nearby and the run's sentence",
            len(sent) == 1 and (status(s) or [None])[0] == "auto-poi-sentence", [len(sent), status(s)])
    shot(h, s, "dng-default-crop")


def start(h, fakes, env, folder=None):
    s = h.launch(env, ready=APP_SHOWN)
    if folder is None:
        values = dict(READY_PREFS)
        values["velmorant_api_base"] = fakes.urls["api"]
        values["velmorant_test_hosts"] = json.dumps(fakes.test_hosts(account=True))
        set_storage(s, values)
        reload(h, s)
    return s


def ready(h, s, n):
    return h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length === %d"
                         " && window.__velmorantTest.stores.project.getState().ready" % n, 30000)


def show(h, s, path):
    set_state(s, "project", {"shown": path, "selected": [path]})
    return h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                         " return e && e.calibration; })()" % js(path), 20000)


def open_tab(h, s):
    real_key(s, "5")
    return h.wait_for(s, TAB, 5000)


def status(s):
    """The block under the button: the testid and text shown there."""
    return s.run("var ids = ['auto-poi-loading', 'auto-poi-error', 'auto-poi-undone', 'auto-poi-blocked',"
                 " 'auto-poi-outdated', 'auto-poi-sentence']; for (var i = 0; i < ids.length; i++) {"
                 " var e = document.querySelector('[data-testid=' + ids[i] + ']');"
                 " if (e) { done([ids[i], e.querySelector('p') ? e.querySelector('p').textContent : e.textContent]); return; } }"
                 " done(null);")


def run_button_enabled(s):
    return s.run("var b = document.querySelector('[data-testid=auto-poi-run]'); done(!!b && !b.disabled);")


def wait_status(h, s, kind, limit_ms=8000):
    return h.wait_for(s, "(function () { return !!document.querySelector('[data-testid=%s]'); })()" % kind, limit_ms)


def focus(s, css):
    s.run("document.querySelector(arguments[0]).focus(); done(true);", css)


def add_places(h, s, path, wanted):
    """Adds {id: (name, u, v)} to the project's places, enabled on the photo, and waits for their labels."""
    added = []
    for pid, (name, u, v) in wanted.items():
        lat, lon = unproject(s, path, u, v)
        added.append({"id": pid, "name": name, "lat": lat, "lon": lon, "address": ""})
    set_state(s, "project", {"places": state(s, "project", "s.places") + added})
    patch_edits(s, path, {"enabledPoiIds": list(wanted)})
    return h.wait_for(s, "document.querySelectorAll('[data-testid=poi-label]').length === %d" % len(wanted), 15000)


def haversine(a, b):
    r = 6371008.8
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    dp, dl = p2 - p1, math.radians(b[1] - a[1])
    x = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * r * math.asin(math.sqrt(x))


def label_rects(s):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=poi-label]'), function (e) {"
                 " var b = e.getBoundingClientRect(); return [e.getAttribute('data-id'), b.left, b.top, b.right, b.bottom]; }));")


def overlapping(rects):
    out = []
    for i, a in enumerate(rects):
        for b in rects[i + 1:]:
            if a[1] < b[3] and b[1] < a[3] and a[2] < b[4] and b[2] < a[4]:
                out.append((a[0], b[0]))
    return out


def dated(at, sentence):
    t = datetime.datetime.fromisoformat(at.replace("Z", "+00:00")).astimezone()
    return "On %d %s %d: %s" % (t.day, MONTHS[t.month - 1], t.year, sentence)


# ---------------------------------------------------------------- the run

def the_run(h, fakes, s, a):
    drone = state(s, "photos", "(function () { var p = s.photos.find(function (x) { return x.path === %s; });"
                               " return [p.exif.lat, p.exif.lon]; })()" % js(a))
    pois = []
    far = []
    for pid, name, cat, u, v, rel in DESIGN:
        lat, lon = unproject(s, a, u, v)
        d = haversine(drone, (lat, lon))
        if d > 3500 * 0.995:
            far.append((pid, d))
        pois.append({"id": pid, "name": name, "lat": lat, "lon": lon, "address": "%s Rd" % name,
                     "categoryId": cat, "relevance": rel, "distance_meters": round(d)})
    h.check("fixture: every designed place lies within the 3500 m maximum distance (0.5 % margin)", far == [], far)
    fakes.nearby(pois=pois, categoryReachM=None, scenario=None)

    h.check("key 5 opens the Auto POI tab", open_tab(h, s))
    h.check("\"Selected categories only\" is off: the Family line",
            text(s, "[data-testid=auto-poi-family]") == "Searches the Family preset: schools, parks and shopping.")
    shot(h, s, "selection-off")
    fakes.clear_log()
    click(s, "[data-testid=auto-poi-run]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-sentence]')", 20000)
    reqs = fakes.requests("api", "POST", "/places/nearby")
    body = reqs[0]["body"] if len(reqs) == 1 else None
    h.check("\"Auto POI\" makes one POST /places/nearby: the Family categories in request order, mode \"light\","
            " each reach 3500 m (one drone position: the default search reach)",
            body is not None and body.get("categories") == ["schools", "shopping", "parks"] and body.get("mode") == "light"
            and body.get("reachM") == {"schools": 3500, "shopping": 3500, "parks": 3500}
            and abs(body["lat"] - drone[0]) < 1e-9 and abs(body["lon"] - drone[1]) < 1e-9, reqs)
    car = a + ".velmor"
    _, enabled = wait_jq(".edit.enabledPoiIds", car, EXPECTED_PINS)
    h.check("the sidecar's enabledPoiIds are the hand-derived pins in pick order", enabled == EXPECTED_PINS, enabled)
    run = jq(".edit.autoPoiRun", car) or {}
    h.check("the run record: its sentence, no rule, 3500 m, the pins created by the run, a mark and previous offsets per pin",
            run.get("line") == "Suggested 4 places." and run.get("rule") is False and run.get("maxDistanceM") == 3500
            and run.get("pinIds") == EXPECTED_PINS and run.get("createdIds") == EXPECTED_PINS and run.get("placed") == 4
            and sorted(run.get("marks", {})) == sorted(EXPECTED_PINS) and run.get("shownIds") == []
            and sorted(run.get("prevOffsets", {})) == sorted(EXPECTED_PINS), run)
    h.check("the tab shows the run's sentence", status(s) == ["auto-poi-sentence", "Suggested 4 places."], status(s))
    h.wait_for(s, "document.querySelectorAll('[data-testid=poi-label]').length === 4", 10000)
    time.sleep(1.0)
    signals = [r["body"] for r in fakes.requests("api", "POST", "/learning/signal")]
    got = sorted((b.get("signal"), b.get("via"), b.get("placeId")) for b in signals)
    h.check("one learning signal \"add\" via \"auto\" per pin",
            got == sorted(("add", "auto", pid[len("poi-place-"):]) for pid in EXPECTED_PINS), got)
    rects = label_rects(s)
    h.check("four labels drawn, no two overlapping", len(rects) == 4 and overlapping(rects) == [], rects)
    names = [e for e in s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=auto-poi-pin-name]'),"
                              " function (e) { return e.textContent; }));")]
    h.check("\"Pins from this run\" lists the pins in pick order",
            names == ["Alpha School", "Delta Park", "Echo Mall", "Beta College"], names)
    h.check("Undo, \"Open in POIs in image\" and \"Undo removes these 4 pins.\"",
            exists(s, "[data-testid=auto-poi-undo]") and text(s, "[data-testid=auto-poi-open-pois]") == "Open in POIs in image"
            and text(s, "[data-testid=auto-poi-undo-preview]") == "Undo removes these 4 pins.")
    h.check("the label arrangement follows the run", exists(s, "[data-testid=auto-poi] ~ [data-testid=arrange]")
            or exists(s, "[data-testid=arrange]"))
    shot(h, s, "finished-run")
    s.run("var b = document.querySelector('[data-testid=tool-panel] .tool-body'); b.scrollTop = b.scrollHeight; done(true);")
    shot(h, s, "finished-run-lower")

    # Starring a pin changes its fingerprint: Undo keeps it and takes back the others.
    click(s, "[data-testid=auto-poi-pin]:first-child [data-testid=auto-poi-pin-star]")
    h.check("starring a pin from the list stores it and shows \"Your starred places first\"",
            h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-starred-first]')", 3000)
            and [f.get("name") for f in state(s, "favorites", "s.items")] == ["Alpha School"]
            and text(s, "[data-testid=auto-poi-undo-preview]") == "Undo removes these 3 pins.",
            text(s, "[data-testid=auto-poi-undo-preview]"))
    click(s, "[data-testid=auto-poi-undo]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-undone]')", 5000)
    h.check("Undo after a pin was starred: \"Removed the 3 pins left from this run.\"",
            status(s) == ["auto-poi-undone", "Removed the 3 pins left from this run."], status(s))
    kept = ["poi-place-s1"]
    t, after = wait_jq("[.edit.autoPoiRun, (.edit.enabledPoiIds // []), ([.edit.pois[]?.id] | map(select(startswith(\"poi-place-\"))))]",
                       car, [None, kept, kept])
    h.check("Undo removes autoPoiRun and the untouched created places from the sidecar; the starred pin stays",
            after == [None, kept, kept], after)
    removed = sorted(b["placeId"] for b in (r["body"] for r in fakes.requests("api", "POST", "/learning/signal"))
                     if b.get("signal") == "remove" and b.get("via") == "undo")
    h.check("one learning signal \"remove\" via \"undo\" per removed place", removed == ["m1", "p1", "s2"], removed)
    shot(h, s, "after-undo")

    # A second run, kept for the restarts: the starred pin already on the photo is taken, the others come back.
    click(s, "[data-testid=auto-poi-run]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-sentence]')", 20000)
    # s1 is now a reserved pin: schools' best is Beta College (.8), then parks (.7) and shopping (.6).
    again = ["poi-place-s2", "poi-place-p1", "poi-place-m1"]
    _, run = wait_jq(".edit.autoPoiRun", car, lambda r: isinstance(r, dict) and r.get("pinIds") == again)
    h.check("a second run skips the starred place already on the photo: \"Suggested 3 places.\"",
            (run or {}).get("line") == "Suggested 3 places." and jq(".edit.enabledPoiIds", car) == kept + again, run)
    return run or {}


def hand_over(h, fakes, s, a, b):
    """Undo hides the places another photo still shows, and that photo's run record takes them over."""
    show(h, s, b)
    open_tab(h, s)
    click(s, "[data-testid=auto-poi-run]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-sentence]')", 20000)
    shared = ["poi-place-s2", "poi-place-p1", "poi-place-m1"]
    _, rb = wait_jq(".edit.autoPoiRun", b + ".velmor", lambda r: isinstance(r, dict) and len(r.get("pinIds", [])) == 4)
    h.check("a run on the second photo reuses the project's places: the starred one first, nothing created",
            (rb or {}).get("pinIds") == ["poi-place-s1"] + shared and (rb or {}).get("createdIds") == [], rb)
    show(h, s, a)
    fakes.clear_log()
    click(s, "[data-testid=auto-poi-undo]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-undone]')", 5000)
    h.check("Undo of places another photo shows: \"Removed the 3 pins this run added.\"",
            status(s) == ["auto-poi-undone", "Removed the 3 pins this run added."], status(s))
    _, on_a = wait_jq(".edit.enabledPoiIds", a + ".velmor", ["poi-place-s1"])
    _, taken = wait_jq(".edit.autoPoiRun.createdIds", b + ".velmor", shared)
    h.check("…they are hidden on this photo, stay in the project, and the other photo's run record now counts them as"
            " created (its sidecar rewritten)",
            on_a == ["poi-place-s1"] and taken == shared
            and all(p in [q["id"] for q in state(s, "project", "s.places")] for p in shared), [on_a, taken])
    time.sleep(0.5)
    hidden = sorted(r["body"]["placeId"] for r in fakes.requests("api", "POST", "/learning/signal")
                    if r["body"].get("signal") == "hide" and r["body"].get("via") == "undo")
    h.check("one learning signal \"hide\" via \"undo\" per hidden pin", hidden == ["m1", "p1", "s2"], hidden)

    # A third run on the first photo shows them again (nothing created), then Undo on the second photo hands
    # them back.
    click(s, "[data-testid=auto-poi-run]")
    _, ra = wait_jq(".edit.autoPoiRun", a + ".velmor", lambda r: isinstance(r, dict) and r.get("pinIds") == shared)
    show(h, s, b)
    click(s, "[data-testid=auto-poi-undo]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-undone]')", 5000)
    _, back = wait_jq(".edit.autoPoiRun.createdIds", a + ".velmor", shared)
    _, on_b = wait_jq(".edit.enabledPoiIds // []", b + ".velmor", [])
    h.check("Undo on the second photo hides its four pins and hands the shared places back to the first photo's run",
            status(s) == ["auto-poi-undone", "Removed the 4 pins this run added."] and back == shared and on_b == [],
            [status(s), back, on_b])
    show(h, s, a)
    _, run = wait_jq(".edit.autoPoiRun", a + ".velmor", lambda r: isinstance(r, dict) and r.get("createdIds") == shared)
    return run or {}


def restarts(h, fakes, s, env, a, run):
    car = a + ".velmor"
    s = h.restart(s, env, ready=APP_SHOWN)
    ready(h, s, PHOTOS) or open_folder(h, s, os.path.dirname(a), PHOTOS)
    show(h, s, a)
    open_tab(h, s)
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-sentence]')", 10000)
    want = dated(run.get("at", ""), "Suggested 3 places.")
    h.check("after a restart the run reads \"On {day} {month} {year}: …\"",
            status(s) == ["auto-poi-sentence", want], [status(s), want])
    h.check("…and can still be undone", exists(s, "[data-testid=auto-poi-undo]"))
    h.close(s)
    later = "2099-01-01T00:00:00.000Z"
    text_ = subprocess.run(["jq", "--arg", "t", later, ".meta.updatedAt = $t", car], capture_output=True, text=True,
                           check=True).stdout
    with open(car, "w") as f:
        f.write(text_)
    s = h.launch(env, ready=APP_SHOWN)
    ready(h, s, PHOTOS) or open_folder(h, s, os.path.dirname(a), PHOTOS)
    show(h, s, a)
    open_tab(h, s)
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-outdated]')", 10000)
    h.check("a sidecar saved by another version after the run: the outdated sentence, without Undo",
            status(s) == ["auto-poi-outdated", "Another version of Velmorant saved this photo after its last Auto POI run,"
                                               " so that run can no longer be undone."]
            and not exists(s, "[data-testid=auto-poi-undo]"), status(s))
    return s


# ---------------------------------------------------------------- answers of the service

def answers(h, fakes, s, b):
    # No starred place from here on: an empty answer then ends the run at once.
    set_state(s, "favorites", {"items": []})
    show(h, s, b)
    open_tab(h, s)

    def run_with(scenario, kind, limit_ms=8000):
        fakes.nearby(scenario=scenario)
        h.wait_for(s, "(function () { var b = document.querySelector('[data-testid=auto-poi-run]'); return b && !b.disabled; })()",
                   5000)
        click(s, "[data-testid=auto-poi-run]")
        t0 = time.time()
        wait_status(h, s, kind, limit_ms)
        return time.time() - t0

    run_with("empty", "auto-poi-sentence")
    h.check("\"empty\": no place qualified, with the rule sentence, and no pin",
            status(s) == ["auto-poi-sentence", "No place qualified for a pin in this photo." + RULE_3500]
            and not (edits(s, b).get("enabledPoiIds") or []), status(s))
    rec = edits(s, b).get("autoPoiRun") or {}
    h.check("…and the run that placed nothing is kept in the photo's state, with empty lists",
            rec.get("placed") == 0 and rec.get("pinIds") == [] and rec.get("line") == "No place qualified for a pin in this photo."
            and rec.get("rule") is True, rec)

    run_with("error without body", "auto-poi-error")
    h.check("\"error\" (503 without a body): \"The Auto POI search failed (error 503). Try again.\" and \"Try again\"",
            status(s) == ["auto-poi-error", "The Auto POI search failed (error 503). Try again."]
            and text(s, "[data-testid=auto-poi-try-again]") == "Try again", status(s))
    _, rec = wait_jq(".edit.autoPoiRun", b + ".velmor", None)
    h.check("…and the failure deletes the earlier run record", rec is None, rec)
    shot(h, s, "error")

    fakes.nearby(scenario="slow")
    click(s, "[data-testid=auto-poi-try-again]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-loading]')", 3000)
    h.check("while the search runs: \"Finding places...\" and the button disabled",
            status(s) == ["auto-poi-loading", "Finding places..."] and not run_button_enabled(s), status(s))
    t0 = time.time()
    wait_status(h, s, "auto-poi-error", 30000)
    took = time.time() - t0
    h.check("\"slow\": the network sentence after the 20 s time-out",
            status(s) == ["auto-poi-error", "Auto POI could not reach the places service. Try again."] and 18 < took < 26,
            [status(s), round(took, 1)])

    run_with("short reach", "auto-poi-search-note")
    note = text(s, "[data-testid=auto-poi-search-note]")
    h.check("\"short reach\": the short reach note for schools and parks",
            note == "Schools and parks were taken from this area's earlier POI Search, which looked for schools within 1.5km"
                    " and parks within 1.0km.", note)

    # Failures that follow another failure: wait for this run's request and its outcome, not the block already shown.
    def failed_with(scenario):
        fakes.nearby(scenario=scenario)
        fakes.clear_log()
        click(s, "[data-testid=auto-poi-run]")
        deadline = time.time() + 10
        while time.time() < deadline:
            if fakes.requests("api", "POST", "/places/nearby") and (status(s) or [None])[0] not in (None, "auto-poi-loading"):
                break
            time.sleep(0.1)
        return status(s)

    got = failed_with("error")
    h.check("\"error\" (500 with {code, error}): the refusal sentence and \"Try again\"",
            got == ["auto-poi-error", REFUSAL] and text(s, "[data-testid=auto-poi-try-again]") == "Try again", got)
    _, rec = wait_jq(".edit.autoPoiRun", b + ".velmor", None)
    h.check("…and the short-reach run's record is gone", rec is None and not exists(s, "[data-testid=auto-poi-search-note]"),
            rec)
    for scenario in ("malformed: not JSON", "malformed: pois not a list"):
        got = failed_with(scenario)
        h.check("\"%s\": a failure of the answered request (error 200), never \"no place qualified\"" % scenario,
                got == ["auto-poi-error", "The Auto POI search failed (error 200). Try again."]
                and not (edits(s, b).get("enabledPoiIds") or []), got)

    # Bad entries at designed pixels where a kept one would be pinned first: only the two sound ones are pinned.
    def at(pid):
        _, name, cat, u, v, rel = next(d for d in DESIGN if d[0] == pid)
        lat, lon = unproject(s, b, u, v)
        return {"name": name, "lat": lat, "lon": lon, "categoryId": cat, "relevance": rel}

    s1, s2, p1, m1 = at("s1"), at("s2"), at("p1"), at("m1")
    bad = [
        dict(s1),                                                     # no id
        {"id": "no-position", "name": "Beta College", "categoryId": "schools", "relevance": 0.95},
        dict(s2, id="text-position", lat=str(s2["lat"])),             # a position given as text
        {k: v for k, v in dict(s1, id="no-lon").items() if k != "lon"},
        {k: v for k, v in dict(m1, id="nameless").items() if k != "name"},
        dict(p1, id="good", name="Good Park"),
    ]
    fakes.nearby(pois=bad, categoryReachM=None, scenario=None)
    fakes.clear_log()
    click(s, "[data-testid=auto-poi-run]")
    wait_status(h, s, "auto-poi-sentence", 20000)
    want = ["poi-place-good", "poi-place-nameless"]
    _, run = wait_jq(".edit.autoPoiRun", b + ".velmor", lambda r: isinstance(r, dict) and r.get("placed") == 2)
    names = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=auto-poi-pin-name]'),"
                  " function (e) { return e.textContent; }));")
    h.check("\"malformed\" entries: no id or no usable position never becomes a pin; a missing name is kept empty",
            (run or {}).get("pinIds") == want and status(s) == ["auto-poi-sentence", "Suggested 2 places."]
            and names == ["Good Park", ""]
            and [p.get("name") for p in state(s, "project", "s.places") if p["id"] == "poi-place-nameless"] == [""],
            [run, status(s), names])
    patch_edits(s, b, {"autoPoiRun": None, "enabledPoiIds": []})
    fakes.nearby(scenario=None)


# ---------------------------------------------------------------- blocking reasons and the controls

def blocking(h, fakes, s, b, exported):
    show(h, s, exported)
    open_tab(h, s)
    wait_status(h, s, "auto-poi-blocked")
    h.check("a photo exported by this program is blocked",
            status(s) == ["auto-poi-blocked", "This photo is an Velmorant export: its labels are already in the picture,"
                                              " so Auto POI does not pin it."] and not run_button_enabled(s), status(s))
    shot(h, s, "blocked")
    show(h, s, b)
    patch_edits(s, b, {"autoPoiRun": None})
    patch_edits(s, b, {"crop": {"cx": 1000, "cy": 750, "w": 1000, "h": 750, "angleDeg": 0}})
    wait_status(h, s, "auto-poi-blocked")
    h.check("a photo cropped here is blocked",
            status(s) == ["auto-poi-blocked", "Auto POI does not pin a photo cropped in Velmorant yet. POI Search adds places."],
            status(s))
    patch_edits(s, b, {"crop": None})

    click(s, "[data-testid=auto-poi-selected-only-switch]")
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-presets]')", 3000)
    h.check("\"Selected categories only\" is stored at once as \"1\"", storage(s, "velmorant_auto_poi_selected_only") == "1")
    h.check("the Family chip is highlighted for the default selection",
            exists(s, "[data-testid=auto-poi-preset-family][aria-pressed=true]") and not exists(s, "[data-testid=auto-poi-custom]"))
    click(s, "[data-testid=auto-poi-category-lifestyle]")
    h.check("a selection matching no preset shows \"Custom\", stored at once in offer order",
            text(s, "[data-testid=auto-poi-custom]") == "Custom"
            and json.loads(storage(s, "velmorant_auto_poi_categories") or "null") == ["schools", "parks", "shopping", "lifestyle"])
    shot(h, s, "selection-on")
    for c in ("schools", "parks", "shopping", "lifestyle"):
        click(s, "[data-testid=auto-poi-category-%s]" % c)
    wait_status(h, s, "auto-poi-blocked")
    h.check("no category selected: blocked",
            status(s) == ["auto-poi-blocked", "Select at least one category, or turn off Selected categories only."]
            and storage(s, "velmorant_auto_poi_categories") == "[]", status(s))
    click(s, "[data-testid=auto-poi-preset-family]")

    # Units from the account preferences: the imperial slider.
    prefs = state(s, "placesUi", "s.prefs")
    set_state(s, "placesUi", {"prefs": dict(prefs, units="imperial")})
    h.check("imperial: \"up to 2.2mi\" for 3500 m",
            h.wait_for(s, "(document.querySelector('[data-testid=auto-poi-distance-value]') || {}).textContent === 'up to 2.2mi'",
                       3000))
    focus(s, "[data-testid=auto-poi-distance] [role=slider]")
    real_key(s, "\ue012")  # ArrowLeft
    h.check("one step left stores 2.1 mi on the 100 m grid (3400 m)",
            h.wait_for(s, "localStorage.getItem('velmorant_auto_poi_max_distance_m') === '3400'", 3000)
            and text(s, "[data-testid=auto-poi-distance-value]") == "up to 2.1mi", storage(s, "velmorant_auto_poi_max_distance_m"))
    shot(h, s, "imperial-slider")
    set_state(s, "placesUi", {"prefs": prefs})
    real_key(s, "\ue014")  # ArrowRight: back to 3500 m

    # Eight pins on the photo: places at designed pixels, all enabled.
    wanted = {"f%d" % i: ("Full %d" % i, 150 + 230 * i, 700 + (i % 2) * 300) for i in range(8)}
    add_places(h, s, b, wanted)
    wait_status(h, s, "auto-poi-blocked")
    h.check("8 pins shown: blocked with the \"up to 8\" sentence",
            status(s) == ["auto-poi-blocked", "This photo shows 8 pins already; Auto POI fills a photo up to 8."], status(s))
    patch_edits(s, b, {"enabledPoiIds": ["f0", "f1", "f2", "f3", "f4", "f5"]})
    focus(s, "[data-testid=auto-poi-count] [role=slider]")
    real_key(s, "\ue014")  # 6 → 7
    h.check("6 pins shown and 7 asked for: the room hint",
            h.wait_for(s, "(document.querySelector('[data-testid=auto-poi-room]') || {}).textContent ==="
                          " 'This photo has room for 2 more pins; Auto POI fills a photo up to 8.'", 3000)
            and storage(s, "velmorant_auto_poi_count") == "7", text(s, "[data-testid=auto-poi-room]"))


# ---------------------------------------------------------------- signed out and offline

def session_on(h, fakes, P, signed_in):
    fakes.account(signedIn=signed_in)
    s = h.launch(h.base_env(h.tmp()), ready=APP_SHOWN)
    values = dict(READY_PREFS, velmorant_api_base=fakes.urls["api"],
                  velmorant_test_hosts=json.dumps(fakes.test_hosts(account=signed_in, probe_period_ms=1000)))
    set_storage(s, values)
    reload(h, s)
    folder = linked_copy(P["gps"], os.path.join(h.tmp(), "local"), {"c.jpg": PHOTO})
    open_folder(h, s, folder, 1)
    show(h, s, os.path.join(folder, "c.jpg"))
    open_tab(h, s)
    return s


def local_session(h, fakes, P):
    """The local session (no account): Auto POI is disabled with the reason and
    asks nothing. Signed in, with the API and both probe hosts stopped, the
    network sentence stays."""
    s = session_on(h, fakes, P, False)
    fakes.clear_log()
    h.wait_for(s, "!!document.querySelector('[data-testid=auto-poi-blocked]')", 10000)
    click(s, "[data-testid=auto-poi-run]")
    h.wait_for(s, "false", 800)
    h.check("local session: \"Auto POI\" disabled, the reason under it, nothing asked",
            not run_button_enabled(s) and text(s, "[data-testid=auto-poi-blocked]") == "Auto POI needs a signed-in account."
            and fakes.requests("api", "POST", "/places/nearby") == [], status(s))
    shot(h, s, "local-session")
    h.close(s)

    s = session_on(h, fakes, P, True)
    h.wait_for(s, "(function () { var b = document.querySelector('[data-testid=auto-poi-run]'); return b && !b.disabled; })()",
               10000)
    for svc in ("api", "probe1", "probe2"):
        fakes.stop(svc)
    try:
        click(s, "[data-testid=auto-poi-run]")
        left = h.wait_for(s, "(function () { var e = document.querySelector('[data-testid=auto-poi-error] p');"
                             " return !!e && e.textContent === %s; })()" % js(UNREACHABLE), 25000)
        banner = h.wait_for(s, "!!document.querySelector('[data-testid=offline-banner]')", 15000)
        h.check("signed in, \"offline\": the banner, and the network sentence with \"Try again\"",
                left and banner and status(s) == ["auto-poi-error", UNREACHABLE]
                and text(s, "[data-testid=auto-poi-try-again]") == "Try again", status(s))
        shot(h, s, "offline")
    finally:
        for svc in ("api", "probe1", "probe2"):
            fakes.start(svc)
    fakes.account(signedIn=True)
    h.close(s)


def run(h):
    P = photo_set()
    fakes = h.fakes()
    fakes.account(signedIn=True)
    tmp = h.tmp()
    env = h.base_env(tmp)
    s = start(h, fakes, env)
    folder = linked_copy(P["gps"], os.path.join(h.tmp(), "autopoi"), {"a.jpg": PHOTO, "b.jpg": PHOTO})
    exported = exported_copy(folder, tmp)
    cut = cut_dng(folder, tmp)
    open_folder(h, s, folder, PHOTOS)
    ready(h, s, PHOTOS)
    a, b = os.path.join(folder, "a.jpg"), os.path.join(folder, "b.jpg")
    show(h, s, a)
    the_run(h, fakes, s, a)
    run_record = hand_over(h, fakes, s, a, b)
    answers(h, fakes, s, b)
    blocking(h, fakes, s, b, exported)
    dng_with_default_crop(h, fakes, s, cut)
    s = restarts(h, fakes, s, env, a, run_record)
    h.close(s)
    local_session(h, fakes, P)
