"""Project places on "POIs in image": adding by address and by a click on the
photo, the chips, card order and tags against a hand-derived table, renaming
and removing across every sidecar, "Clear all POIs?", and the travel times
(batches, drive time, route metres, the failure banner and its retry, the
local session that asks nothing)."""
import json
import os
import re
import time

from features._photos import linked_copy, shot
from features._preview import H, PHOTO, W, edits, layer, goto_pois_tab, jq, js, patch_edits, screen, unproject, wait_jq
from features._ui import APP_SHOWN, click, exists, open_folder, real_key, reload, set_state, set_storage, state, text

READY_PREFS = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"}


def launch(h, fakes, signed_in=True, messages=None, prefs=None):
    """A session (signed in through the fake account, or local) with a folder
    of two copies of the flight-data photo; answers (s, [a, b])."""
    tmp = h.tmp()
    env = h.base_env(tmp)
    if messages is not None:
        env["VELMORANT_TEST_MESSAGE"] = messages.env_value
    if prefs is not None:
        fakes.scenario("api", "GET /preferences", {"status": 200, "body": {"preferences": prefs}})
    fakes.account(signedIn=signed_in)
    s = h.launch(env, ready=APP_SHOWN)
    values = dict(READY_PREFS)
    values["velmorant_api_base"] = fakes.urls["api"]
    values["velmorant_test_hosts"] = json.dumps(fakes.test_hosts(account=signed_in))
    set_storage(s, values)
    reload(h, s)
    folder = linked_copy(h.P["gps"], os.path.join(h.tmp(), "places"), {"a.jpg": PHOTO, "b.jpg": PHOTO})
    open_folder(h, s, folder, 2)
    paths = [os.path.join(folder, n) for n in ("a.jpg", "b.jpg")]
    show(h, s, paths[0])
    return s, paths


def measure_from_drone(s):
    """Travel times start at an origin: the user chose the drone ("Skip")."""
    set_state(s, "folderOrigin", {"origin": {"kind": "drone"}})


def show(h, s, path):
    set_state(s, "project", {"shown": path, "selected": [path]})
    return h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                         " return e && e.calibration; })()" % js(path), 20000)


def places(s):
    return state(s, "project", "s.places")


def probe(s, name, *args):
    return s.run("Promise.resolve(window.__velmorantTest.places[arguments[0]].apply(null, arguments[1]))"
                 ".then(function (v) { done(v); }, function (e) { done('error: ' + e); });", name, list(args))


def real_click(s, x, y, count=1):
    acts = [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))}]
    for _ in range(count):
        acts += [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": acts}]})
    s.cmd("DELETE", "/actions", None)


def centre_of(s, css):
    return s.run("var e = document.querySelector(arguments[0]); if (!e) { done(null); return; }"
                 " var b = e.getBoundingClientRect(); done([b.left + b.width / 2, b.top + b.height / 2]);", css)


def type_into(s, css, value):
    el = s.cmd("POST", "/element", {"using": "css selector", "value": css})
    s.cmd("POST", "/element/%s/value" % next(iter(el.values())), {"text": value})


def sidecar(path):
    return path + ".velmor"


def card_ids(s):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=place-card]'),"
                 " function (e) { return e.getAttribute('data-place-id'); }));")


def card_tags(s, pid):
    return s.run("var c = document.querySelector('[data-testid=place-card][data-place-id=\"' + arguments[0] + '\"]');"
                 " done(c ? Array.prototype.map.call(c.querySelectorAll('.place-tag'), function (t) {"
                 " return t.textContent; }) : null);", pid)


def chip_counts(s):
    return s.run("var out = {}; ['all', 'on-frame', 'off-frame', 'adjusted'].forEach(function (c) {"
                 " var e = document.querySelector('[data-testid=chip-' + c + '] .chip-count');"
                 " out[c] = e ? Number(e.textContent) : null; }); done(out);")


# ---------------------------------------------------------------- adding

def adding(h, fakes, messages):
    s, (a, b) = launch(h, fakes, messages=messages)
    goto_pois_tab(h, s)
    empty = h.wait_for(s, "document.querySelector('[data-testid=places-empty]')")
    h.check("an empty project: \"No POIs yet\" with the flight-data line, and \"Add custom POI\"",
            empty and text(s, "[data-testid=places-empty]") ==
            "No POIs yetNo places on this photo yet. Add them in POI Search or Auto POI."
            and text(s, "[data-testid=add-custom-poi]").strip() == "Add custom POI",
            text(s, "[data-testid=places]"))

    lat, lon = unproject(s, a, 1000, 1100)
    pool = {"name": "Harbour Pool", "placeId": "ChIJ-harbour-pool", "lat": lat, "lon": lon, "address": "2 Quay Rd"}
    first = probe(s, "addFromAddress", pool)
    again = probe(s, "addFromAddress", pool)
    h.check("by address: \"Added Harbour Pool.\", then \"Harbour Pool is already on this photo.\"",
            first == "Added Harbour Pool." and again == "Harbour Pool is already on this photo.", [first, again])
    far_lat, far_lon = lat + 0.3, lon
    far = probe(s, "addFromAddress", {"name": "Far Farm", "placeId": "ChIJ-far", "lat": far_lat, "lon": far_lon})
    h.check("a place out of the frame: \"Added Far Farm. Not in this frame: see POIs in image.\"",
            far == "Added Far Farm. Not in this frame: see POIs in image.", far)

    # A profile place already on the photo is added again by hand: it becomes the user's.
    slat, slon = unproject(s, a, 600, 1200)
    prof = {"id": "poi-prof-1", "name": "Vale Primary School", "lat": slat, "lon": slon, "address": "",
            "placeId": "ChIJ-vale-school", "fromProfile": True}
    set_state(s, "project", {"places": places(s) + [prof]})
    patch_edits(s, a, {"enabledPoiIds": edits(s, a)["enabledPoiIds"] + ["poi-prof-1"]})
    line = probe(s, "addFromAddress", {"name": "Vale Primary School", "placeId": "ChIJ-vale-school",
                                       "lat": slat, "lon": slon})
    mine = [p for p in places(s) if p["id"] == "poi-prof-1"]
    h.check("a profile place on the photo, added by address, is added by hand and becomes the user's",
            line == "Added Vale Primary School." and mine and "fromProfile" not in mine[0], [line, mine])

    # The custom POI from a click on the photo; Escape stops waiting for the click.
    click(s, "[data-testid=add-custom-poi]")
    h.wait_for(s, "document.querySelector('[data-testid=add-custom-poi][aria-pressed=true]')", 2000)
    real_key(s, "\ue00c")
    h.check("Escape disarms \"Add custom POI\"",
            h.wait_for(s, "document.querySelector('[data-testid=add-custom-poi][aria-pressed=false]')", 2000))
    click(s, "[data-testid=add-custom-poi]")
    armed = h.wait_for(s, "document.querySelector('[data-testid=add-custom-poi]').textContent.trim() === "
                          "'Click a spot on the image…'", 3000)
    h.check("armed: the button reads \"Click a spot on the image…\"", armed, text(s, "[data-testid=add-custom-poi]"))
    # The pixel under the whole screen point the pointer goes to.
    x, y = [int(round(c)) for c in screen(s, 1400, 1150)]
    left, top, width, height = layer(s)
    u, v = (x - left) * W / width, (y - top) * H / height
    real_click(s, x, y)
    dialog = h.wait_for(s, "document.querySelector('[data-testid=custom-poi-dialog]')", 5000)
    located = text(s, "[data-testid=custom-poi-located]") or ""
    m = re.match(r"Located at (-?\d+\.\d{6}), (-?\d+\.\d{6})\. Name it and optionally save it to your library"
                 r" to reuse later\.$", located)
    ref = unproject(s, a, u, v)
    h.check("the click opens \"New custom POI\" at the clicked ground position (6 decimals)",
            dialog and m and abs(float(m.group(1)) - ref[0]) < 1e-4 and abs(float(m.group(2)) - ref[1]) < 1e-4,
            [located, ref])
    h.check("the name field's placeholder and the library tick",
            s.run("done(document.querySelector('[data-testid=custom-poi-name]').placeholder);")
            == "POI name (e.g. Pool, Gazebo, Lot 4)"
            and "Save to library (reuse across projects)" in text(s, "[data-testid=custom-poi-dialog]"))
    type_into(s, "[data-testid=custom-poi-name]", "Gazebo")
    shot(h, s, "custom-poi-dialog")
    click(s, "[data-testid=custom-poi-star]")
    click(s, "[data-testid=custom-poi-create]")
    gone = h.wait_for(s, "!document.querySelector('[data-testid=custom-poi-dialog]')", 3000)
    gazebo = [p for p in places(s) if p.get("customName") == "Gazebo"]
    favs = state(s, "favorites", "s.items")
    h.check("Create: \"Gazebo\" (name and custom name, no address) shown on the photo and starred",
            gone and gazebo and gazebo[0]["name"] == "Gazebo" and gazebo[0]["address"] == ""
            and gazebo[0]["id"] in edits(s, a)["enabledPoiIds"]
            and any(f["name"] == "Gazebo" and f["addedAt"] > 0 for f in favs), [gazebo, favs])

    click(s, "[data-testid=add-custom-poi]")
    h.wait_for(s, "document.querySelector('[data-testid=add-custom-poi][aria-pressed=true]')", 2000)
    real_click(s, *screen(s, 300, 1380))
    h.wait_for(s, "document.querySelector('[data-testid=custom-poi-dialog]')", 5000)
    s.run("var i = document.querySelector('[data-testid=custom-poi-name]'); i.dispatchEvent(new KeyboardEvent("
          "'keydown', {key: 'Enter', bubbles: true})); done(true);")
    h.wait_for(s, "!document.querySelector('[data-testid=custom-poi-dialog]')", 3000)
    h.check("Enter with an empty name creates \"Custom POI\"",
            any(p.get("customName") == "Custom POI" for p in places(s)), places(s))

    names = sorted(p["name"] for p in places(s))
    t, got = wait_jq("[.edit.pois[].name] | sort", sidecar(a), names, 10)
    h.check("the photo's sidecar holds every added place", t is not None, [got, names])
    return s, a, b


# ---------------------------------------------------------------- the tab's table

def table(h, s, a):
    """Seven places, each in one situation, against the order and tags worked out by hand."""
    # The tags' distances are the projection's, from the drone the user chose.
    measure_from_drone(s)

    def at(u, v):
        return unproject(s, a, u, v)
    # "Far" stands at the top of the frame; the photo looks too steeply down for any ground in it to lie
    # beyond a category's reach, so its projection is given a distance of 1800 m below.
    spots = {"on": at(900, 1150), "hidden": at(1200, 1250), "star": at(700, 1300), "moved": at(1300, 1100),
             "far": at(1000, 120)}
    lat0, lon0 = spots["on"]
    ps = [
        {"id": "t-on", "name": "On", "lat": spots["on"][0], "lon": spots["on"][1], "address": "1 On St"},
        {"id": "t-hidden", "name": "Hidden", "lat": spots["hidden"][0], "lon": spots["hidden"][1], "address": ""},
        {"id": "t-star", "name": "Star", "lat": spots["star"][0], "lon": spots["star"][1], "address": ""},
        {"id": "t-moved", "name": "Moved", "lat": spots["moved"][0], "lon": spots["moved"][1], "address": ""},
        {"id": "t-far", "name": "Far", "lat": spots["far"][0], "lon": spots["far"][1], "address": "",
         "categoryId": "transport"},
        {"id": "t-away", "name": "Away", "lat": lat0 + 0.4, "lon": lon0 + 0.4, "address": ""},
    ]
    set_state(s, "project", {"places": ps})
    set_state(s, "favorites", {"items": [{"key": "ll:%.5f,%.5f" % (ps[2]["lat"], ps[2]["lon"]), "name": "Star",
                                          "lat": ps[2]["lat"], "lon": ps[2]["lon"], "address": "", "addedAt": 1}]})
    patch_edits(s, a, {"enabledPoiIds": ["t-on", "t-star", "t-moved", "t-far", "t-away"],
                       "poiOffsets": {"t-moved": {"x": 30, "y": -20}}, "autoLabelOffsets": {}, "poiBaseOffsets": {}})
    projected = h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                              " var ids = (e.projectedPois || []).map(function (p) { return p.id; });"
                              " return ids.indexOf('t-on') >= 0 && ids.indexOf('t-far') >= 0 && e.projectedPois; })()"
                           % js(a), 10000)
    far_d = 1800.0
    pp = [dict(p, distance=far_d) if p["id"] == "t-far" else p for p in projected or []]
    patch_edits(s, a, {"projectedPois": pp})
    d = {p["id"]: p for p in pp}
    goto_pois_tab(h, s)
    h.wait_for(s, "document.querySelectorAll('[data-testid=place-card]').length === 6", 5000)
    # By hand: in reach and shown (starred first): Star, On, Moved; in reach and hidden: Hidden; the rest: Far, Away.
    h.check("chips: All 6, On-frame 4, Off-frame 2, Adjusted 1",
            chip_counts(s) == {"all": 6, "on-frame": 4, "off-frame": 2, "adjusted": 1}, chip_counts(s))
    h.check("card order: starred in reach, in reach and shown, in reach and hidden, the rest in list order",
            card_ids(s) == ["t-star", "t-on", "t-moved", "t-hidden", "t-far", "t-away"], card_ids(s))

    h.wait_for(s, "Object.keys(window.__velmorantTest.places.travel().times).some(function (k) {"
                  " return /\\|t-on$/.test(k); })", 5000)
    routes = {k.split("|")[1]: v for k, v in (probe(s, "travel") or {}).get("times", {}).items()}

    def visible(pid):
        # Default preferences (metric, route distances): the route's metres once known, else the straight distance.
        p = d[pid]
        metres = routes[pid]["meters"] if pid in routes else p["distance"]
        return "Visible: %dm • %d°" % (round(metres), round(p["bearing"]))
    want = {
        "t-on": [visible("t-on")],
        "t-hidden": ["Disabled in this image"],
        "t-moved": ["Adjusted", visible("t-moved")],
        "t-far": ["Too far: %.1fkm" % (far_d / 1000)],
        "t-away": ["Not in frame"],
    }
    got = {pid: card_tags(s, pid) for pid in want}
    h.check("each card's tags (\"Visible: {distance} • {bearing}°\", \"Disabled in this image\", \"Adjusted\","
            " \"Too far: {distance}\", \"Not in frame\")", got == want, [got, want])
    h.check("\"Reset position\" only on the moved place",
            s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=place-reset]'),"
                  " function (b) { return b.closest('[data-place-id]').getAttribute('data-place-id'); }));")
            == ["t-moved"])
    shot(h, s, "pois-in-image-tags")
    s.run("var b = document.querySelector('[data-testid=tool-panel] .tool-body'); b.scrollTop = b.scrollHeight;"
          " done(true);")
    shot(h, s, "pois-in-image-tags-lower")
    s.run("document.querySelector('[data-testid=tool-panel] .tool-body').scrollTop = 0; done(true);")
    click(s, "[data-place-id=t-moved] [data-testid=place-reset]")
    h.check("Reset position drops the label offset", h.wait_for(
        s, "!(window.__velmorantTest.stores.project.getState().edits[%s].poiOffsets || {})['t-moved']" % js(a), 3000))
    click(s, "[data-testid=chip-off-frame]")
    h.check("Off-frame lists Far and Away", card_ids(s) == ["t-far", "t-away"], card_ids(s))
    click(s, "[data-testid=chip-all]")
    click(s, "[data-place-id=t-hidden] [data-testid=place-show]")
    h.check("Show in this image enables the place",
            h.wait_for(s, "window.__velmorantTest.stores.project.getState().edits[%s].enabledPoiIds"
                          ".indexOf('t-hidden') >= 0" % js(a), 3000))


# ---------------------------------------------------------------- rename, remove, clear

def across_files(h, s, a, b, messages):
    # Both photos show "On": each sidecar names it.
    show(h, s, b)
    patch_edits(s, b, {"enabledPoiIds": ["t-on", "t-star"]})
    show(h, s, a)
    t1, _ = wait_jq("[.edit.pois[].id] | index(\"t-on\") != null", sidecar(b), True, 10)
    h.check("both sidecars name the place before the rename", t1 is not None)
    goto_pois_tab(h, s)
    real_click(s, *centre_of(s, "[data-place-id=t-on] [data-testid=place-name]"), count=2)
    field = h.wait_for(s, "document.querySelector('[data-place-id=t-on] [data-testid=place-rename]')", 3000)
    h.check("a double-click opens the name for editing", field)
    s.run("var i = document.querySelector('[data-place-id=t-on] [data-testid=place-rename]');"
          " var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
          " set.call(i, '  Corner   Shop '); i.dispatchEvent(new Event('input', {bubbles: true}));"
          " i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); done(true);")
    q = '[.edit.pois[] | select(.id == "t-on") | .customName][0]'
    ta, _ = wait_jq(q, sidecar(a), "Corner Shop", 10)
    tb, got = wait_jq(q, sidecar(b), "Corner Shop", 10)
    h.check("the rename (white space folded) reaches every sidecar", ta is not None and tb is not None, got)

    click(s, "[data-place-id=t-star] [data-testid=place-remove]")
    q = '[.edit.pois[].id] | index("t-star")'
    ta, _ = wait_jq(q, sidecar(a), None, 10)
    tb, got = wait_jq(q, sidecar(b), None, 10)
    h.check("\"Remove POI from all images\" leaves no sidecar naming it",
            ta is not None and tb is not None and not any(p["id"] == "t-star" for p in places(s)), got)
    h.check("the removal is remembered for Auto POI (flight-data mode)",
            "ll:%.5f,%.5f" % tuple(unproject(s, a, 700, 1300)) in (probe(s, "removedKeys") or []) or
            len(probe(s, "removedKeys") or []) == 1, probe(s, "removedKeys"))

    n = len(places(s))
    messages.push("cancel", "ok")
    click(s, "[data-testid=places-clear]")
    h.wait_for(s, "true", 500)
    time.sleep(0.5)
    kept = len(places(s))
    click(s, "[data-testid=places-clear]")
    cleared = h.wait_for(s, "window.__velmorantTest.stores.project.getState().places.length === 0", 5000)
    shown = messages.shown()
    want = ("This removes all %d POIs from the project (manual and profile) across every image. Favorites stay"
            " starred. This can't be undone." % n)
    h.check("\"Clear all POIs?\" with the count; Cancel keeps them, Clear POIs empties the project",
            kept == n and cleared and len(shown) == 2 and shown[0]["message"] == want
            and shown[0]["title"] == "Clear all POIs?", [kept, n, shown])
    h.check("the tab shows the empty state again",
            h.wait_for(s, "document.querySelector('[data-testid=places-empty]')", 3000))


# ---------------------------------------------------------------- travel times

def travel(h):
    fakes = h.fakes()
    s, (a, _b) = launch(h, fakes, prefs={"units": "metric", "distanceDisplay": "driveTime"})
    measure_from_drone(s)
    ps = []
    for i in range(26):
        lat, lon = unproject(s, a, 500 + (i % 13) * 80, 1100 + (i // 13) * 150)
        ps.append({"id": ("silent-%d" % i) if i == 25 else "tt-%02d" % i, "name": "P%d" % i, "lat": lat, "lon": lon,
                   "address": ""})
    fakes.clear_log()
    times = [{"id": p["id"], "seconds": 720 if p["id"] == "tt-00" else 300, "meters": 1234} for p in ps[:25]]
    fakes.scenario("api", "POST /places/travel-time", [{"status": 200, "body": {"times": times}},
                                                      {"status": 200, "body": {"times": [], "noRoute": []}}])
    set_state(s, "project", {"places": ps})
    patch_edits(s, a, {"enabledPoiIds": [p["id"] for p in ps]})
    t0 = time.time()
    done = h.wait_for(s, "Object.keys(window.__velmorantTest.places.travel().times).length === 25", 15000)
    took = round(time.time() - t0, 2)
    reqs = fakes.requests("api", "POST", "/places/travel-time")
    sizes = [len(r["body"]["destinations"]) for r in reqs]
    tr = probe(s, "travel")
    keys = list(tr["times"]) if tr else []
    h.check("26 places go out as batches of 25 and 1, keyed by the origin to 3 decimals",
            done and sizes == [25, 1] and all(re.match(r"^-?\d+\.\d{3},-?\d+\.\d{3}\|", k) for k in keys),
            [sizes, keys[:2]])
    print("   (26-place travel load: %.2f s from the change to the data)" % took, flush=True)
    label = h.wait_for(s, "(function () { var l = document.querySelector('[data-testid=poi-label][data-id=\"tt-00\"]');"
                          " return l && l.textContent.indexOf('12 min drive') >= 0 && l.textContent; })()", 5000)
    h.check("720 s reads \"12 min drive\" on the label", label, label)
    logs = h.console(s)
    h.check("a partial answer logs \"travel-time: 1 of 26 places not answered\"",
            any("travel-time: 1 of 26 places not answered" in l for l in logs), logs[-5:])
    banner = h.wait_for(s, "document.querySelector('[data-testid=travel-banner]')", 3000)
    h.check("while failed, the banner says travel times could not be loaded",
            banner and text(s, "[data-testid=travel-banner]") ==
            "Travel times could not be loaded: labels show straight-line distances until they load.",
            text(s, "[data-testid=travel-banner]"))
    shot(h, s, "travel-banner")

    # Every place answered now; the window's focus retries at once.
    fakes.scenario("api", "POST /places/travel-time", [
        {"status": 200, "body": {"times": times}},
        {"status": 200, "body": {"times": [{"id": "silent-25", "seconds": 900, "meters": 9000}]}}])
    fakes.clear_log()
    s.run("window.dispatchEvent(new Event('focus')); done(true);")
    back = h.wait_for(s, "!document.querySelector('[data-testid=travel-banner]')", 5000)
    h.check("the window's focus retries at once and the banner goes",
            back and len(fakes.requests("api", "POST", "/places/travel-time")) == 2)

    # A 500 keeps straight distances and shows the banner.
    fakes.scenario("api", "POST /places/travel-time", {"status": 500, "body": {"error": "boom"}})
    patch_edits(s, a, {"enabledPoiIds": [p["id"] for p in ps[:3]]})
    failed = h.wait_for(s, "document.querySelector('[data-testid=travel-banner]')", 5000)
    h.check("a 500 shows the banner", failed)
    fakes.scenario("api", "POST /places/travel-time", None)


def route_metres(h):
    """Default preferences: the straight distance first, the route metres once they arrive."""
    fakes = h.fakes()
    fakes.scenario("api", "POST /places/travel-time", {"delayMs": 2500, "body": None})
    s, (a, _b) = launch(h, fakes, prefs={"units": "metric"})
    measure_from_drone(s)
    lat, lon = unproject(s, a, 1000, 1200)
    set_state(s, "project", {"places": [{"id": "rm", "name": "Route", "lat": lat, "lon": lon, "address": ""}]})
    patch_edits(s, a, {"enabledPoiIds": ["rm"]})
    fakes.scenario("api", "POST /places/travel-time", {"delayMs": 2500})
    before = h.wait_for(s, "(function () { var l = document.querySelector('[data-testid=poi-label][data-id=\"rm\"]');"
                           " return l && /\\d+m/.test(l.textContent) && l.textContent; })()", 5000)
    after = h.wait_for(s, "(function () { var l = document.querySelector('[data-testid=poi-label][data-id=\"rm\"]');"
                          " return l && l.textContent.indexOf('500m') >= 0 && l.textContent; })()", 8000)
    h.check("the straight distance shows first, then the route's 500 m", before and after and before != after,
            [before, after])


def local_session(h):
    fakes = h.fakes()
    s, (a, _b) = launch(h, fakes, signed_in=False, prefs={"units": "metric", "distanceDisplay": "driveTime"})
    measure_from_drone(s)
    lat, lon = unproject(s, a, 1000, 1200)
    set_state(s, "project", {"places": [{"id": "lc", "name": "Local", "lat": lat, "lon": lon, "address": ""}]})
    patch_edits(s, a, {"enabledPoiIds": ["lc"]})
    h.wait_for(s, "document.querySelector('[data-testid=poi-label]')", 5000)
    time.sleep(1.5)
    h.check("the local session sends no travel-time request and shows no banner",
            fakes.requests("api", "POST", "/places/travel-time") == [] and not exists(s, "[data-testid=travel-banner]"))


LABEL = "(function () { var l = document.querySelector('[data-testid=poi-label][data-id=\"%s\"]'); return l && l.textContent; })()"


def export_request(h, s, out):
    """Exports both photos into `out`; answers the export_images request."""
    since = len(h.commands(s))
    s.run("var st = window.__velmorantTest.export.store; st.setState({settings: Object.assign({}, st.getState().settings,"
          " {scope: 'all', sameFolder: false, outputDir: arguments[0]})}); done(true);", out)
    click(s, "#tour-export-btn")
    h.wait_for(s, "document.querySelector('[data-testid=export-run]')", 5000)
    click(s, "[data-testid=export-run]")
    h.wait_for(s, "(window.__velmorantCommands || []).slice(%d).some(function (c) { return c.name === 'export_images'"
                  " && c.end !== undefined; })" % since, 60000)
    h.wait_for(s, "!window.__velmorantTest.export.store.getState().busy", 10000)
    sent = [c for c in h.commands(s, since) if c["name"] == "export_images"]
    return sent[0]["args"]["params"] if sent else {"images": []}


def export_travel(h):
    """No origin in flight data: no distance on the label, the card's warning
    look, none exported. With origins: an export asks the travel times of a
    photo measured from another point itself."""
    fakes = h.fakes()
    fakes.scenario("api", "POST /places/travel-time",
                   {"status": 200, "body": {"times": [{"id": "ex", "seconds": 300, "meters": 900}]}})
    s, (a, b) = launch(h, fakes, prefs={"units": "metric", "distanceDisplay": "driveTime"})
    lat, lon = unproject(s, a, 1000, 1200)
    set_state(s, "project", {"places": [{"id": "ex", "name": "Export", "lat": lat, "lon": lon, "address": ""}]})
    for p in (b, a):
        show(h, s, p)
        patch_edits(s, p, {"enabledPoiIds": ["ex"]})
        h.wait_for(s, "(window.__velmorantTest.stores.project.getState().edits[%s].projectedPois || []).length > 0" % js(p), 10000)
    bare = h.wait_for(s, LABEL % "ex", 5000)
    click(s, "#tour-tab-poi-search")
    warn = h.wait_for(s, "document.querySelector('[data-testid=origin-address-card].is-warning')", 5000)
    h.check("no shoot origin and no house pin: the label shows no distance and the address card its warning look",
            bare == "Export" and warn, bare)
    shot(h, s, "no-origin-warning")
    out = os.path.join(h.tmp(), "out")
    os.makedirs(out)
    params = export_request(h, s, out)
    h.check("…and the export draws none (show_distance false, no distance text)",
            [i.get("show_distance") for i in params["images"]] == [False, False]
            and not any("distance_text" in poi for i in params["images"] for poi in i["pois"]), params["images"])

    # The folder measured from the drone, the second photo from its own address 220 m north.
    measure_from_drone(s)
    own = {"kind": "address", "lat": lat + 0.002, "lon": lon, "name": "Elsewhere", "address": "", "scope": "photo"}
    patch_edits(s, b, {"origin": own})
    shown = h.wait_for(s, "(%s || '').indexOf('5 min drive') >= 0" % (LABEL % "ex"), 8000)
    h.check("a drone origin chosen: the label shows its drive time", shown, s.run("done(%s);" % (LABEL % "ex")))
    fakes.scenario("api", "POST /places/travel-time",
                   {"status": 200, "body": {"times": [{"id": "ex", "seconds": 720, "meters": 2400}]}})
    fakes.clear_log()
    params = export_request(h, s, out)
    asked = [(r["body"]["origin"], [d["id"] for d in r["body"]["destinations"]])
             for r in fakes.requests("api", "POST", "/places/travel-time")]
    texts = [[poi.get("distance_text") for poi in i["pois"]] for i in params["images"]]
    h.check("the export asks once, for the other photo's own origin, and draws each photo's own time",
            len(asked) == 1 and abs(asked[0][0]["lat"] - own["lat"]) < 1e-9 and asked[0][1] == ["ex"]
            and texts == [["5 min drive"], ["12 min drive"]], [asked, texts])
    h.close(s)


def run(h):
    from features._photos import photo_set
    h.P = photo_set()
    fakes = h.fakes()
    # Read at launch: "Clear all POIs?" is answered from this queue.
    messages = h.answers(h.tmp(), "messages")
    s, a, b = adding(h, fakes, messages)
    table(h, s, a)
    across_files(h, s, a, b, messages)
    travel(h)
    route_metres(h)
    local_session(h)
    export_travel(h)
