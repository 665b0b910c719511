"""Saved edits (the ".velmor" files next to the photos) in the real app: a
rating written when the photo changes and by the auto-save, the content
identity, a restart bringing ratings and a calibration back; damaged and
foreign files kept as they are; the v1 migration; a failing listing with
"Try again"; closing the window and "Install & Restart" writing first; in
flight-data mode the folder origin settled from the files, the house pin
written where the native projection puts it, the mode switch writing first
and "Reset Image Edits". Files are checked with jq and sha256sum. Measured,
not checked: restoring 500 photos and hashing them."""
import json
import os
import shutil
import subprocess
import time

from harness import WINDOW_CLOSE
from features._photos import linked_copy, page_click, photo_set, shot, tile
from features._ui import APP_SHOWN, click, open_folder, reload, set_state, set_storage, state, text
from features.positioning import (ALL_EXIF, BANNER, PLACE, STATUS, burst_type, click_button, click_photo, mf,
                                  pointer, probe, project_point, real_key)

SEEN = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"}
STARS = "#onboarding-viewer [data-testid=rating-stars]"
RATING = "(document.querySelector('%s') || {dataset: {}}).dataset.rating || null" % STARS
BODY = "document.body.innerText"
LISTING_LINE = ("This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each"
                " attempt.")
UNREADABLE_LINE = "This photo's saved edits could not be read. Editing it will replace them."


def sidecar(photo):
    return photo + ".velmor"


def jq(filter_, path):
    """jq's compact answer for one file, parsed (None when jq fails)."""
    p = subprocess.run(["jq", "-c", filter_, path], capture_output=True, text=True)
    return json.loads(p.stdout) if p.returncode == 0 and p.stdout.strip() else None


def sha256sum(path):
    return subprocess.run(["sha256sum", path], capture_output=True, text=True, check=True).stdout.split()[0]


def named(h, s, name, since=0):
    return [c for c in h.commands(s, since) if c["name"] == name]


def logged(h, s, prefix):
    return [l for l in h.console(s) if l.startswith(prefix)]


def show(h, s, path):
    """Shows a photo the way the user does: a click on its tile."""
    page_click(s, tile(path))
    return h.wait_for(s, "(document.querySelector('#tour-filmstrip .fs-tile.is-shown') || {dataset: {}})"
                         ".dataset.path === %s" % json.dumps(path))


def rate(s, stars):
    """Alt+digit on the page: rates the shown photo. Answers the page's clock
    (ms since load, as the command record) at the key."""
    return s.run("var t = performance.now();"
                 " document.body.dispatchEvent(new KeyboardEvent('keydown', {code: 'Digit' + arguments[0],"
                 " key: String(arguments[0]), altKey: true, bubbles: true, cancelable: true})); done(t);", stars)


def rating_shown(h, s, path):
    show(h, s, path)
    return h.wait_for(s, RATING, 4000)


def wait_file(path, check=None, limit=10.0):
    """Seconds until `path` exists (and `check(path)` holds), or None."""
    t0 = time.time()
    while time.time() - t0 < limit:
        if os.path.exists(path) and (check is None or check(path)):
            return round(time.time() - t0, 2)
        time.sleep(0.05)
    return None


def launch(h, env, folder, count, storage=None):
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, dict(SEEN, **(storage or {})))
    reload(h, s)
    if folder:
        open_folder(h, s, folder, count)
    return s


def wiring_present(h, s):
    """Whether opening a folder lists its saved edits (the persistence wiring)."""
    return bool(h.wait_for(s, "(window.__velmorantCommands || []).some(function (c) {"
                              " return c.name === 'scan_sidecars'; })", 8000))


# ---------------------------------------------------------------- saving and restoring

def saving_and_restoring(h, P):
    fakes = h.fakes()
    fakes.account(signedIn=True)
    tmp = h.tmp()
    env = h.base_env(tmp)
    folder = linked_copy(P["calib"], os.path.join(tmp, "calib"))
    a, b, c = [os.path.join(folder, n) for n in ("calib1.jpg", "calib2.jpg", "calib3.jpg")]
    storage = {"velmorant_exif_first": "off", "velmorant_api_base": fakes.urls["api"],
               "velmorant_test_hosts": json.dumps(fakes.test_hosts(account=True))}
    s = launch(h, env, folder, 3, storage)
    if not wiring_present(h, s):
        print("SKIP  sidecars: opening a folder does not list its saved edits (no scan_sidecars call):"
              " the persistence wiring is not in this build", flush=True)
        return False
    h.wait_for(s, ALL_EXIF, 20000)
    h.wait_for(s, "!document.body.innerText.includes(\"Reading this folder's photos and saved edits\")", 10000)

    # A rating, then another photo: the first photo's file is written at once.
    show(h, s, a)
    rate(s, 3)
    h.wait_for(s, "(%s) === '3'" % RATING, 3000)
    show(h, s, b)
    dt = wait_file(sidecar(a), limit=6)
    print("   (A's sidecar %s s after B was shown)" % dt, flush=True)
    h.check("rate A, show B: A's sidecar is written at once (before the 2 s auto-save)", dt is not None and dt < 1.5,
            dt)
    got = jq("[.edit.rating, .meta.appVersion, .meta.schemaVersion]", sidecar(a))
    h.check("jq: A's rating 3, appVersion \"desktop/1.4.7\", schemaVersion 2", got == [3, "desktop/1.4.7", 2], got)

    # B shown for more than 1.5 s, then rated: the auto-save ~2 s later, with the content identity
    # (the upper bound leaves room for a loaded machine; what matters is "not at once, and not lost").
    time.sleep(2.0)
    before = len(h.console(s))
    t_rate = rate(s, 4)
    line = h.wait_for(s, "(window.__velmorantConsole || []).slice(%d).filter(function (l) {"
                         " return l.indexOf('[Sidecar] Auto-saved: ') === 0; })[0] || null" % before, 8000)
    saves = [c for c in named(h, s, "save_sidecar") if c["args"].get("imagePath") == b and c["start"] >= t_rate]
    dt = round((saves[0]["start"] - t_rate) / 1000, 2) if saves else None
    print("   (B's auto-save started %s s after the rating)" % dt, flush=True)
    h.check("rate B and wait: \"[Sidecar] Auto-saved: calib2.jpg.velmor\" about 2 s later",
            line == "[Sidecar] Auto-saved: calib2.jpg.velmor" and dt is not None and 1.95 <= dt <= 5, (line, dt))
    got = jq("[.edit.rating, .source.hashStrategy, .source.hashValue]", sidecar(b))
    want = [4, "sha256", "sha256:" + sha256sum(b)]
    h.check("jq: B saved with hashStrategy \"sha256\" and hashValue = \"sha256:\" + its sha256sum", got == want,
            (got, want))

    # C calibrated in calibration mode, with a fine tune.
    calibrated = calibrate(h, s, fakes, c)
    show(h, s, a)
    h.wait_for(s, "false", 500)
    got = jq("[.edit.calibration, .edit.fineTune.yawFineTune, .edit.anchor.name]", sidecar(c))
    h.check("C's sidecar holds its calibration and its fine tune (+0.5°)",
            calibrated and got and got[0] and abs(got[0]["yawOffset"] - calibrated["yawOffset"]) < 1e-9
            and got[1] == 0.5, (got, calibrated))

    # Restart: everything back.
    h.quit(s)
    s = launch(h, env, folder, 3, storage)
    h.wait_for(s, ALL_EXIF, 20000)
    h.wait_for(s, "!document.body.innerText.includes(\"Reading this folder's photos and saved edits\")", 10000)
    ratings = [rating_shown(h, s, p) for p in (a, b)]
    show(h, s, c)
    back = h.wait_for(s, "(function () { var c = window.__velmorantTest.positioning.calibration(%s);"
                         " return c && c.calibration && c; })()" % json.dumps(c), 8000)
    h.check("restart: the ratings (3, 4), C's calibration and its fine tune are back",
            ratings == ["3", "4"] and back and calibrated
            and abs(back["calibration"]["yawOffset"] - calibrated["yawOffset"]) < 1e-9
            and back.get("yawFineTune") == 0.5, (ratings, back))
    # Restored edits shown unchanged are not written again (past the 2 s auto-save).
    sums = [sha256sum(sidecar(p)) for p in (a, b, c)]
    h.wait_for(s, "false", 2600)
    rewritten = [c_["args"].get("imagePath") for c_ in named(h, s, "save_sidecar")]
    h.check("restart: showing the restored photos writes none of their sidecars again",
            not rewritten and sums == [sha256sum(sidecar(p)) for p in (a, b, c)], rewritten)
    return True


def calibrate(h, s, fakes, photo):
    """Calibrates `photo` through the Calibrate tab (as the positioning module
    does) and adds a fine tune of +0.5°; answers the calibration."""
    show(h, s, photo)
    click(s, "#tour-tab-calibrate")
    h.wait_for(s, "document.querySelector('[data-testid=canvas-image]') &&"
                  " document.querySelector('[data-testid=canvas-image]').complete")
    h.wait_for(s, STATUS)
    north, east = 150, 60
    anchor = mf.offset(*PLACE, north, east)
    uv = project_point(s, photo, anchor[0], anchor[1], 4, -1)
    if uv is None:
        h.check("the native projection puts the anchor inside the photo", False)
        return None
    fakes.scenario("api", "GET /places/details", {"status": 200, "body": {
        "lat": anchor[0], "lon": anchor[1], "name": "Town Hall", "address": "1 Main St, Zurich"}})
    click_button(s, "Set Anchor Point")
    h.wait_for(s, BANNER)
    click_photo(s, *uv)
    h.wait_for(s, "(%s) === 'Anchor placed'" % STATUS)
    burst_type(s, "[data-testid=anchor-address] input", "Town")
    h.wait_for(s, "document.querySelectorAll('[data-testid=address-suggestions] li').length === 3")
    pick = s.run("var li = document.querySelector('[data-testid=address-suggestions] li');"
                 " var r = li.getBoundingClientRect(); done([r.left + 20, r.top + r.height / 2]);")
    pointer(s, *pick)
    if not h.wait_for(s, "(%s) === 'Calibrated'" % STATUS, 10000):
        h.check("C is calibrated through the Calibrate tab", False, text(s, "[data-testid=calibrate-tab]"))
        return None
    click(s, "[data-testid=fine-tuning] .cal-collapse")
    h.wait_for(s, "document.querySelector('[data-testid=fine-yaw] [role=slider]')")
    s.run("document.querySelector('[data-testid=fine-yaw] [role=slider]').focus(); done(true);")
    for _ in range(5):
        real_key(s, "\uE014")  # right arrow
    h.wait_for(s, "document.querySelector('[data-testid=fine-yaw-value]').textContent === '+0.5°'")
    s.run("document.activeElement && document.activeElement.blur(); done(true);")
    click(s, "#tour-tab-info")
    return probe(s, photo)["calibration"]


# ---------------------------------------------------------------- damaged and foreign files

NEWER = {
    "meta": {"schemaVersion": 3, "appVersion": "desktop/9.0.0", "createdAt": "2030-01-01T00:00:00.000Z",
             "updatedAt": "2030-01-02T00:00:00.000Z", "futureMeta": {"b": 1, "a": [2, "x"]}},
    "source": {"fileName": "img1.jpg", "hashStrategy": "fingerprint", "hashValue": None,
               "futureSource": "kept"},
    "edit": {"rating": 2, "futureEdit": {"7": "seven", "__proto__": {"p": 1}, "constructor": True}},
    "futureTop": [1, {"z": None}],
}
V1 = {
    "meta": {"appVersion": "desktop/1.0.0", "createdAt": "2024-01-01T00:00:00.000Z",
             "updatedAt": "2024-01-01T00:00:00.000Z"},
    "source": {"fileName": "calib1.jpg"},
    "edit": {"calibration": {"yawOffset": 10, "pitchOffset": -2}, "rating": 1},
}


def damaged_and_foreign(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "mixed"),
                         {n: n for n in ("img1.jpg", "img3.jpg", "img4.jpg", "img5.jpg")})
    linked_copy(P["calib"], folder, {"calib1.jpg": "calib1.jpg"})
    newer, bad_json, bad_utf8, plain, old = [os.path.join(folder, n) for n in (
        "img1.jpg", "img3.jpg", "img4.jpg", "img5.jpg", "calib1.jpg")]
    with open(sidecar(newer), "w") as f:
        f.write(json.dumps(NEWER, indent=2))
    with open(sidecar(bad_json), "w") as f:
        f.write('{"meta": {"schemaVersion": 2},\n "edit": {"rating": 3,')
    with open(sidecar(bad_utf8), "wb") as f:
        f.write(b'{"meta":{"schemaVersion":2},"source":{"fileName":"img4\xff.jpg"},"edit":{"rating":3}}')
    with open(sidecar(old), "w") as f:
        f.write(json.dumps(V1, indent=2))
    kept = {p: sha256sum(sidecar(p)) for p in (bad_json, bad_utf8)}

    env = h.base_env(tmp)
    s = launch(h, env, folder, 5, {"velmorant_exif_first": "off"})
    body = h.wait_for(s, "%s.includes('could not be read') && %s" % (BODY, BODY), 15000) or ""
    h.check("the restore notice names the invalid-JSON and the invalid-UTF-8 sidecar",
            "img3.jpg" in body and "img4.jpg" in body and "could not be read" in body, body[-1500:])
    shot(h, s, "restore-notice")
    migrated = [l for l in h.console(s) if l.startswith("[Sidecar] calib1.jpg.velmor: ")]
    h.check("the v1 sidecar logs the carried-over warning (\"[Sidecar] calib1.jpg.velmor: …\")",
            any("carried over approximately" in l for l in migrated), migrated or logged(h, s, "[Sidecar]"))

    show(h, s, bad_utf8)
    h.check("the unreadable line on a photo whose sidecar cannot be read",
            h.wait_for(s, "%s.includes(%s)" % (BODY, json.dumps(UNREADABLE_LINE)), 5000))
    shot(h, s, "unreadable-line")

    # Edits elsewhere: the damaged files stay byte for byte.
    for p, stars in ((plain, 2), (newer, 5), (old, 4)):
        show(h, s, p)
        rate(s, stars)
    show(h, s, plain)
    wait_file(sidecar(old), lambda f: jq(".edit.rating", f) == 4, 6)
    same = {os.path.basename(p): sha256sum(sidecar(p)) == kept[p] for p in kept}
    h.check("other photos edited: the two damaged sidecars are byte-identical (sha256sum)", all(same.values()), same)

    # The newer version's file keeps every unknown key in place.
    wait_file(sidecar(newer), lambda f: jq(".edit.rating", f) == 5, 6)
    got = jq("[keys_unsorted, (.meta | keys_unsorted), .meta.futureMeta, .source.futureSource,"
             " (.edit | keys_unsorted | .[-1]), .edit.futureEdit, .futureTop, .meta.schemaVersion, .edit.rating]",
             sidecar(newer))
    with open(sidecar(newer), "rb") as f:
        raw = f.read()
    h.check("a newer version's sidecar after an edit: unknown keys kept in place and unchanged (jq)",
            got is not None and got[0] == ["meta", "source", "edit", "futureTop"] and got[1][-1] == "futureMeta"
            and got[2] == {"b": 1, "a": [2, "x"]} and got[3] == "kept" and got[4] == "futureEdit"
            and got[5] == {"7": "seven", "__proto__": {"p": 1}, "constructor": True}
            and got[6] == [1, {"z": None}] and got[7] == 2 and got[8] == 5
            and not raw.startswith(b"\xef\xbb\xbf") and not raw.endswith(b"\n"), got)

    got = jq("[.meta.schemaVersion, .edit.projectionModel, .edit.migrationOutcome, .edit.calibration, .edit.rating]",
             sidecar(old))
    h.check("the v1 sidecar is saved as v2: yaw + 3.4, \"carried-approximate\"",
            got is not None and got[0] == 2 and got[1] == "v2" and got[2] == "carried-approximate"
            and abs(got[3]["yawOffset"] - 13.4) < 1e-9 and got[3]["pitchOffset"] == -2 and got[4] == 4, got)

    # Editing the damaged photos replaces their files.
    for p in (bad_json, bad_utf8):
        show(h, s, p)
        rate(s, 1)
    show(h, s, plain)
    ok = {os.path.basename(p): wait_file(sidecar(p), lambda f: jq(".edit.rating", f) == 1, 6) is not None
          for p in (bad_json, bad_utf8)}
    h.check("editing a damaged photo replaces its sidecar (valid JSON with the new rating)", all(ok.values()), ok)
    h.close(s)


# ---------------------------------------------------------------- the listing fails

def listing_failure(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "unlisted"), {n: n for n in ("img1.jpg", "img3.jpg")})
    first = os.path.join(folder, "img1.jpg")
    with open(sidecar(first), "w") as f:
        f.write(json.dumps({"meta": {"schemaVersion": 2, "appVersion": "desktop/1.4.7",
                                     "createdAt": "2026-01-01T00:00:00.000Z",
                                     "updatedAt": "2026-01-01T00:00:00.000Z"},
                            "source": {"fileName": "img1.jpg"}, "edit": {"rating": 2}}, indent=2))
    before = sha256sum(sidecar(first))
    # Three forced failures: the opening's, "Try again"'s and the first timed
    # retry's, so the photo change and screenshot below have 10 s before the
    # listing succeeds, even on a slow machine.
    env = h.base_env(tmp, VELMORANT_TEST_FAIL_SCAN="3")
    s = launch(h, env, folder, 2, {"velmorant_exif_first": "off"})
    # The retry timer runs from the first failure: click "Try again" as soon as
    # the banner shows, so the timer does not fire first.
    banner = h.wait_for(s, "%s.includes('Saved Edits Not Listed')" % BODY, 8000)
    scans = named(h, s, "scan_sidecars")
    t_click = s.run("done(performance.now());")
    clicked = s.run("var b = Array.prototype.find.call(document.querySelectorAll('button'), function (x) {"
                    " return x.textContent.trim() === 'Try again'; }); if (b) b.click(); done(!!b);")
    retried = h.wait_for(s, "(window.__velmorantCommands || []).filter(function (c) {"
                            " return c.name === 'scan_sidecars'; }).length > %d" % len(scans), 3000)
    again = named(h, s, "scan_sidecars")
    h.check("\"Try again\" lists again at once",
            banner and clicked and retried and len(scans) == 1 and again[len(scans)]["start"] - t_click < 1000,
            (clicked, [(c["start"], c["ok"]) for c in again], t_click))

    show(h, s, first)
    body = h.wait_for(s, "%s.includes('Saved Edits Not Listed') && %s.includes(%s) && %s"
                      % (BODY, BODY, json.dumps(LISTING_LINE), BODY), 8000) or ""
    h.check("a failed listing: the banner \"Saved Edits Not Listed\" and the canvas text",
            "Saved Edits Not Listed" in body and LISTING_LINE in body, body[-1500:])
    shot(h, s, "listing-banner")

    # Rated while the listing keeps failing (img1's own XMP rating is 5): nothing
    # written, not even by a photo change.
    rate(s, 4)
    show(h, s, os.path.join(folder, "img3.jpg"))
    show(h, s, first)
    time.sleep(2.2)
    h.check("a photo with a sidecar rated meanwhile is not written", sha256sum(sidecar(first)) == before)
    # The second timed retry (10 s after the click) succeeds: the saved edits
    # show, the notice names the photo.
    shown = h.wait_for(s, "(%s) === '2'" % RATING, 16000)
    body = h.wait_for(s, "%s.includes('was changed before its saved edits were read') && %s" % (BODY, BODY), 5000) or ""
    h.check("after the retry the saved rating (2) shows and the changed-before-read notice names img1.jpg",
            shown and "img1.jpg was changed before its saved edits were read" in body, (shown, body[-1200:]))
    scans = named(h, s, "scan_sidecars")
    gaps = [round((scans[i + 1]["start"] - scans[i]["start"]) / 1000, 1) for i in range(len(scans) - 1)]
    h.check("four listings: three forced failures, then retries 5 s apart until one succeeds",
            [c["ok"] for c in scans[:4]] == [False, False, False, True] and len(gaps) >= 3
            and all(4.5 <= g <= 7 for g in gaps[1:3]),
            ([c["ok"] for c in scans], gaps))
    h.close(s)


# ---------------------------------------------------------------- closing

def closing(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "closing"), {n: n for n in ("img1.jpg", "img3.jpg")})
    photo = os.path.join(folder, "img3.jpg")
    env = h.base_env(tmp)
    s = launch(h, env, folder, 2)
    h.wait_for(s, "!document.body.innerText.includes(\"Reading this folder's photos and saved edits\")", 10000)
    show(h, s, photo)
    app = s.app_pids()
    t0 = time.time()
    rate(s, 4)
    s.run(WINDOW_CLOSE)
    ended = s.wait_app_exit(app, 10)
    dt = round(time.time() - t0, 2)
    print("   (the app ended %s s after the rating)" % dt, flush=True)
    # Ended before the 2 s auto-save could fire: the close request's flush wrote it.
    h.check("rate, then close the window as the window manager does: the app ends (before the auto-save is due)"
            " and the sidecar holds the rating",
            ended and dt < 2.0 and os.path.exists(sidecar(photo)) and jq(".edit.rating", sidecar(photo)) == 4,
            (ended, dt, os.path.exists(sidecar(photo))))
    h.close(s)
    install_and_restart(h, P)


def install_and_restart(h, P):
    """The update feed of the glue module; a rating right before "Install & Restart"."""
    from features._shell_common import SignedUpdate
    from harness import APP
    tmp = h.tmp()
    up = SignedUpdate(tmp, APP)
    folder = linked_copy(P["shoot"], os.path.join(tmp, "update"), {n: n for n in ("img1.jpg", "img3.jpg")})
    photo = os.path.join(folder, "img1.jpg")
    s = h.launch(h.base_env(tmp, **up.env()), binary=up.installed, ready=APP_SHOWN)
    try:
        set_storage(s, dict(SEEN, velmorant_test_hosts=json.dumps(up.hosts())))
        reload(h, s)
        open_folder(h, s, folder, 2)
        h.wait_for(s, "!document.body.innerText.includes(\"Reading this folder's photos and saved edits\")", 10000)
        banner = h.wait_for(s, "document.querySelector('[data-testid=update-banner]') &&"
                               " document.querySelector('[data-testid=update-banner]').textContent", 15000)
        show(h, s, photo)
        t0 = time.time()
        rate(s, 2)  # its XMP rating is 5
        s.run("var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=update-banner] button'),"
              " function (x) { return x.textContent === 'Install & Restart'; }); b.click(); done(true);")
        waited = wait_file(up.marker, limit=30)
        written = os.path.exists(sidecar(photo)) and jq(".edit.rating", sidecar(photo)) == 2
        saved = round(os.stat(sidecar(photo)).st_mtime - t0, 2) if written else None
        restarted = round(os.stat(up.marker).st_mtime - t0, 2) if waited is not None else None
        print("   (sidecar written %s s, restart %s s after the rating)" % (saved, restarted), flush=True)
        # Written before the restart, and before the 2 s auto-save was due.
        h.check("rate, then \"Install & Restart\" at once: the sidecar is written (by the flush) before the restart",
                banner and written and restarted is not None and saved <= restarted and saved < 2.0,
                (banner, saved, restarted))
    finally:
        h.close(s)
        up.close()


# ---------------------------------------------------------------- flight-data mode

def doc(name, edit, updated="2026-01-01T00:00:00.000Z"):
    return json.dumps({"meta": {"schemaVersion": 2, "appVersion": "desktop/1.4.7",
                                "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": updated},
                       "source": {"fileName": name}, "edit": edit}, indent=2)


def wait_reloaded(h, s, expr, limit=20):
    """Polls across a reload of the page (a script running across it fails)."""
    from webdriver import WebDriverError
    deadline = time.time() + limit
    while time.time() < deadline:
        try:
            if h.wait_for(s, expr, 2000):
                return True
        except WebDriverError:
            time.sleep(0.2)
    return False


def flight_data_mode(h, P):
    tmp = h.tmp()
    answers = h.answers(tmp, "messages")
    folder = linked_copy(P["calib"], os.path.join(tmp, "flight"))
    a, b, c = [os.path.join(folder, n) for n in ("calib1.jpg", "calib2.jpg", "calib3.jpg")]
    home = mf.offset(*PLACE, 150, 60)
    mill = mf.offset(*PLACE, 120, -40)
    X = {"kind": "address", "lat": home[0], "lon": home[1], "name": "Town Hall", "address": "1 Main St, Zurich",
         "placeId": "e2e-town-hall"}
    Y = {"kind": "address", "lat": mill[0], "lon": mill[1], "name": "Old Mill", "address": "2 Mill Rd, Zurich"}
    # Two files carry the address as the folder's (one still with the scope "folder"), one its own.
    for p, edit in ((a, {"origin": X, "rating": 1}), (b, {"origin": dict(X, scope="folder"), "rating": 2}),
                    (c, {"origin": dict(Y, scope="photo"), "rating": 3})):
        with open(sidecar(p), "w") as f:
            f.write(doc(os.path.basename(p), edit))
    env = h.base_env(tmp, VELMORANT_TEST_MESSAGE=answers.env_value)
    s = launch(h, env, folder, 3)
    h.wait_for(s, ALL_EXIF, 20000)
    h.wait_for(s, "window.__velmorantTest.sidecars.state().restored", 10000)
    settled = state(s, "folderOrigin", "s.origin")
    own = state(s, "project", "[%s].map(function (p) { return (s.edits[p] || {}).origin || null; })"
                % ", ".join(json.dumps(p) for p in (a, b, c)))
    h.check("flight-data mode: the files' address origin becomes the folder origin; the files equal to it lose"
            " their own, the other keeps it", settled == X and own == [None, None, Y], (settled, own))

    # An edit of each photo: the house pin is written from the address, where the native projection puts it.
    for p, stars in ((a, 4), (b, 5), (c, 2)):
        show(h, s, p)
        rate(s, stars)
    show(h, s, a)
    for p, stars in ((a, 4), (b, 5), (c, 2)):
        wait_file(sidecar(p), lambda f, r=stars: jq(".edit.rating", f) == r, 6)
    cal = (probe(s, a) or {}).get("calibration") or {}
    uv = project_point(s, a, X["lat"], X["lon"], cal.get("yawOffset", 0), cal.get("pitchOffset", 0)) if cal else None
    got = jq("[.edit.anchor, .edit.origin]", sidecar(a))
    pin = got and got[0]
    h.check("after an edit the house pin is written with fromAddress at the native projection's pixel (within 1 px)",
            uv is not None and pin and pin.get("fromAddress") is True and pin.get("name") == "Town Hall"
            and abs(pin["pixelX"] - uv[0]) <= 1 and abs(pin["pixelY"] - uv[1]) <= 1, (pin, uv, cal))
    origins = {os.path.basename(p): jq(".edit.origin", sidecar(p)) for p in (a, b, c)}
    h.check("jq: the files equal to the folder origin carry it without a scope of their own; the other keeps"
            " its own (scope \"photo\")",
            origins == {"calib1.jpg": X, "calib2.jpg": X, "calib3.jpg": dict(Y, scope="photo")}, origins)

    # Reset Image Edits: the file goes, the log says so.
    show(h, s, c)
    set_state(s, "project", {"activeTab": "info"})
    # A rating alone is not work that Reset offers to remove: a hand-placed pin is.
    s.run("var path = arguments[0], st = window.__velmorantTest.stores.project; st.setState(function (p) {"
          " var e = Object.assign({}, p.edits);"
          " e[path] = Object.assign({}, e[path], {anchor: {pixelX: 10, pixelY: 20, lat: 47.3, lon: 8.5,"
          " name: 'Shed', address: ''}}); return {edits: e}; }); done(true);", c)
    offered = h.wait_for(s, "document.querySelector('.info-reset-button:not(:disabled)')", 8000)
    if not offered:
        h.check("Info offers Reset Image Edits for an edited photo", False,
                state(s, "project", "[s.activeTab, s.edits[%s]]" % json.dumps(c)))
        h.close(s)
        return
    answers.push("ok")
    click(s, ".info-reset-button")
    t0 = time.time()
    while os.path.exists(sidecar(c)) and time.time() - t0 < 5:
        time.sleep(0.05)
    line = h.wait_for(s, "(window.__velmorantConsole || []).filter(function (l) {"
                         " return l.indexOf('[Sidecar] Reset: ') === 0; })[0] || null", 3000)
    h.check("\"Reset Image Edits\" deletes the file and logs \"[Sidecar] Reset: calib3.jpg.velmor deleted\"",
            not os.path.exists(sidecar(c)) and line == "[Sidecar] Reset: calib3.jpg.velmor deleted", line)
    # The photo stays shown: the emptied state armed an auto-save, which must not bring the file back.
    time.sleep(5)
    h.check("the reset photo shown 5 s more gets no sidecar back",
            not os.path.exists(sidecar(c)) and s.run("done((document.querySelector('#tour-filmstrip .fs-tile.is-shown')"
                                                     " || {dataset: {}}).dataset.path);") == c,
            (os.path.exists(sidecar(c)) and open(sidecar(c)).read()[:300]))

    # The mode switch right after a rating: the file is written before the reload.
    show(h, s, a)
    t_rate = time.time()
    rate(s, 1)
    h.wait_for(s, "(%s) === '1'" % RATING, 2000)
    s.run("document.querySelector('button[aria-label=Settings]').click(); done(true);")
    h.wait_for(s, "document.querySelector('[data-testid=settings-dialog]')")
    answers.push("ok")
    s.run("document.querySelector('[data-testid=settings-flight-data] button[role=switch]').click(); done(true);")
    switched = wait_reloaded(h, s, "localStorage.getItem('velmorant_exif_first') === 'off' && %s" % APP_SHOWN)
    written = jq(".edit.rating", sidecar(a)) == 1
    dt = round(os.stat(sidecar(a)).st_mtime - t_rate, 2) if written else None
    print("   (the switch reloaded; calib1's sidecar written %s s after the rating)" % dt, flush=True)
    h.check("the mode switch under 2 s after a rating writes the sidecar before the reload",
            switched and written and dt < 2.0, (switched, written, dt))
    h.close(s)


# ---------------------------------------------------------------- figures (measured, not checked)

def wait_long(h, s, expr, limit_s):
    """wait_for beyond one script's time limit: polls in rounds of 15 s."""
    deadline = time.time() + limit_s
    while time.time() < deadline:
        v = h.wait_for(s, expr, 15000)
        if v:
            return v
    return None


def figures(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["many"], os.path.join(tmp, "many"))
    photos = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".jpg"))
    for i, p in enumerate(photos):
        with open(sidecar(p), "w") as f:
            f.write(doc(os.path.basename(p), {"rating": i % 5 + 1}))
    s = launch(h, h.base_env(tmp), None, 0)
    # A page-side watch notes the moment the folder counts as restored (the drop included).
    t0 = s.run("window.__figRestored = null; var t = setInterval(function () {"
               " var st = window.__velmorantTest.sidecars && window.__velmorantTest.sidecars.state();"
               " if (st && st.restored && st.folder) { clearInterval(t); window.__figRestored = performance.now(); }"
               " }, 5); done(performance.now());")
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [folder])
    t1 = wait_long(h, s, "window.__figRestored", 180)
    scans = named(h, s, "scan_sidecars")
    loads = named(h, s, "load_sidecar")
    loaded = logged(h, s, "[Sidecar] Loaded ")
    restore_ms = (loads[-1]["end"] - scans[-1]["end"]) if scans and loads and loads[-1]["end"] else None
    print("   FIGURE restore of %d photos with sidecars: %s ms from the drop to restored; %s ms from the listing's"
          " answer to the last read (%d reads); %s" % (len(photos), t1 and round(t1 - t0),
                                                      restore_ms and round(restore_ms), len(loads), loaded[-1:]),
          flush=True)

    # The content identity over the same 500 photos, in the resolver's chunks of 8, one call at a time.
    s.run("var paths = arguments[0]; var t0 = performance.now(); var i = 0; var bad = 0; window.__figHash = null;"
          " (function next() { if (i >= paths.length) { window.__figHash = [performance.now() - t0, bad]; return; }"
          " window.__VELMORANT__.invoke('file_sha256_batch', {paths: paths.slice(i, i + 8)}).then(function (r) {"
          " if (!r || !r.ok) { window.__figHash = [-1, r && r.error]; return; }"
          " r.value.forEach(function (x) { if (!x.sha256) bad++; }); i += 8; next(); },"
          " function (e) { window.__figHash = [-1, String(e)]; }); })(); done(true);", photos)
    r = wait_long(h, s, "window.__figHash", 120)
    size = sum(os.path.getsize(p) for p in photos)
    if r and r[0] > 0:
        print("   FIGURE file_sha256_batch over %d photos (%.1f MB) in chunks of 8: %.0f ms, %.0f photos/s, %.0f MB/s,"
              " %d without a hash" % (len(photos), size / 1e6, r[0], len(photos) / (r[0] / 1000),
                                      size / 1e6 / (r[0] / 1000), r[1]), flush=True)
    else:
        print("   FIGURE file_sha256_batch failed: %s" % (r,), flush=True)
    h.close(s)


def run(h):
    if not shutil.which("jq"):
        h.check("jq is installed", False)
        return
    P = photo_set()
    if not saving_and_restoring(h, P):
        return
    damaged_and_foreign(h, P)
    listing_failure(h, P)
    closing(h, P)
    flight_data_mode(h, P)
    figures(h, P)
