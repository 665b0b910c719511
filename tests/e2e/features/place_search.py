"""POI Search against the fake web API: the stored category selection and the
request's category order; "many results" in relevance and name order; the
In frame / Not in frame split of places set at chosen pixels; "Add all" as one
bulk add; the address box's three outcome lines; the empty, error, malformed,
slow (folder change, 60 s time-out), offline and signed-out answers; the
calibration-mode form; and the time from an answer of 150 places to its rows."""
import json
import os
import time
import unicodedata

from features._photos import linked_copy, long_scripts, shot
from features._preview import PHOTO, js, unproject
from features._ui import APP_SHOWN, click, exists, open_folder, reload, set_state, set_storage, state, text, texts, tooltip

READY_PREFS = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1",
               "velmorant_whatsnew_seen": "1.4.7"}
SELECTION_KEY = "velmorant_discover_categories"
OFFERED = ["schools", "parks", "transport", "shopping", "hospitals", "landmarks", "lifestyle"]
TABLE_ORDER = ["schools", "shopping", "parks", "lifestyle", "hospitals", "transport", "landmarks"]
# The fake's "many results" (testing/fakeNearby.ts): names, relevance missing on every fifth place.
NAMES = ["Émile", "école", "Zebra", "apple", "Ångström", "Bay", "oak", "Öresund", "delta", "Chalet"]
REFUSAL = "The places service is busy right now. Try again in a minute."
UNREACHABLE = ("Couldn't reach the POI service"
               "The request failed (network or server) \u2014 this isn't \"no results\". Try again.Try again")

ROWS = "[data-testid=ps-row]"
STATUS = "window.__velmorantTest.placeSearch.state().status"


def launch(h, fakes, signed_in=True, storage=None, probe_period_ms=60000, posed=True):
    """A session on a folder of two copies of the flight-data photo, showing
    the first (with its pose unless told otherwise); answers (s, paths)."""
    env = h.base_env(h.tmp())
    fakes.account(signedIn=signed_in)
    s = h.launch(env, ready=APP_SHOWN)
    values = dict(READY_PREFS, velmorant_api_base=fakes.urls["api"],
                  velmorant_test_hosts=json.dumps(fakes.test_hosts(account=signed_in, probe_period_ms=probe_period_ms)))
    values.update(storage or {})
    set_storage(s, values)
    reload(h, s)
    paths = open_copies(h, s, "search", ("a.jpg", "b.jpg"), posed)
    return s, paths


def open_copies(h, s, label, names, posed=True):
    folder = linked_copy(h.P["gps"], os.path.join(h.tmp(), label), {n: PHOTO for n in names})
    open_folder(h, s, folder, len(names))
    paths = [os.path.join(folder, n) for n in names]
    set_state(s, "project", {"shown": paths[0], "selected": [paths[0]]})
    if posed:
        h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                      " return e && e.calibration; })()" % js(paths[0]), 20000)
    click(s, "#tour-tab-poi-search")
    h.wait_for(s, "document.querySelector('[data-testid=poi-search]')", 5000)
    return paths


def pressed(s):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll("
                 "'[data-testid=ps-categories] [aria-pressed=true]'), function (b) { return b.dataset.category; }));")


def toggle(s, cid):
    click(s, "[data-testid=ps-categories] [data-category=%s]" % cid)


def select_only(s, ids):
    if exists(s, "[data-testid=ps-clear-categories]"):
        click(s, "[data-testid=ps-clear-categories]")
    for cid in ids:
        toggle(s, cid)


IN_FRAME_ROWS = ROWS + "[data-frame=in]"
OUT_ROWS = ROWS + "[data-frame=out]"


def row_ids(s, rows=ROWS):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll(arguments[0]),"
                 " function (r) { return r.dataset.placeId; }));", rows)


def search(h, s, fakes, status="results", button="[data-testid=ps-search]", limit_ms=10000):
    """Clicks Search (or Try again); answers the request once it went out
    and the tab shows `status`."""
    fakes.clear_log("api")
    click(s, button)
    sent = []
    deadline = time.time() + limit_ms / 1000
    while not sent and time.time() < deadline:
        sent = fakes.requests("api", "POST", "/places/nearby")
        time.sleep(0.05)
    h.wait_for(s, "%s === %s" % (STATUS, js(status)), limit_ms)
    return sent[-1] if sent else None


def wait_split(h, s, n):
    return h.wait_for(s, "document.querySelectorAll('%s, %s').length === %d" % (IN_FRAME_ROWS, OUT_ROWS, n), 10000)


def many(n=150):
    out = []
    for i in range(n):
        out.append({"id": "many-%03d" % i, "name": "%s %d" % (NAMES[i % len(NAMES)], i),
                    "distance": 100 + (i * 37) % 3000, "relevance": None if i % 5 == 0 else 1 - i / n})
    return out


def relevance_order(places):
    return [p["id"] for p in sorted(places, key=lambda p: (-(p["relevance"] if p["relevance"] is not None else -1),
                                                             p["distance"]))]


def name_order(places):
    def folded(t):
        return "".join(c for c in unicodedata.normalize("NFD", t) if not unicodedata.combining(c)).lower()
    return [p["id"] for p in sorted(places, key=lambda p: folded(p["name"]))]


def grouped_as(s, want):
    """Each group's rows in the order `want` gives them."""
    groups = [row_ids(s, IN_FRAME_ROWS), row_ids(s, OUT_ROWS)]
    return all(g == [i for i in want if i in set(g)] for g in groups) and sorted(groups[0] + groups[1]) == sorted(want)


def shot_at(h, s, css, name):
    """A screenshot with `css` scrolled to the top of the tool panel."""
    s.run("var e = document.querySelector(arguments[0]); if (e) e.scrollIntoView({block: 'start'}); done(true);", css)
    shot(h, s, name)


def console_has(h, s, prefix):
    return any(line.find(prefix) >= 0 for line in h.console(s))


# ---------------------------------------------------------------- selection, order, split, adding

def selection_and_results(h, fakes):
    s, (a, _b) = launch(h, fakes, storage={SELECTION_KEY: json.dumps(["parks", "quarries"])})
    h.check("idle: \"Nearby places\", the idle line, no calibration-mode line",
            text(s, "[data-testid=poi-search] .panel-heading") == "Nearby places"
            and text(s, "[data-testid=ps-idle]") == "Select categories and click Search"
            and not exists(s, ".ps-mode-line"), text(s, "[data-testid=poi-search]"))
    grid = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=ps-categories] button'),"
                 " function (b) { return [b.dataset.category, b.textContent, !!b.querySelector('svg path')]; }));")
    h.check("the grid offers the seven categories in order, each with its label and icon",
            [g[0] for g in grid] == OFFERED and [g[1] for g in grid] ==
            ["Schools", "Parks", "Transport", "Shopping", "Hospitals", "Landmarks", "Lifestyle"]
            and all(g[2] for g in grid), grid)
    h.check("a stored selection with an id this version does not know reads as parks alone",
            pressed(s) == ["parks"], pressed(s))
    shot(h, s, "idle")
    for cid in ["lifestyle", "landmarks", "hospitals", "transport", "shopping", "schools"]:
        toggle(s, cid)
    stored = s.run("done(localStorage.getItem(arguments[0]));", SELECTION_KEY)
    h.check("each toggle is stored at once, the unknown id kept after the known ones",
            json.loads(stored) == OFFERED + ["quarries"], stored)

    fakes.nearby(scenario="many results")
    sent = search(h, s, fakes)
    drone = state(s, "photos", "s.photos[0].exif")
    body = sent["body"] if sent else {}
    h.check("the request asks for the categories in table order around the drone (no origin, no anchor)",
            body.get("categories") == TABLE_ORDER and abs(body.get("lat") - float(drone["lat"])) < 1e-9
            and abs(body.get("lon") - float(drone["lon"])) < 1e-9 and "authorization" in {k.lower() for k in sent["headers"]},
            sent)
    ok = wait_split(h, s, 150)
    places = many()
    h.check("\"many results\": 150 rows in relevance order, the places without relevance last (by distance)",
            ok and text(s, "[data-testid=ps-results-title]") == "Results (150)" and grouped_as(s, relevance_order(places)),
            row_ids(s)[:12])
    click(s, "[data-testid=ps-sort] [data-sort=name]")
    h.wait_for(s, "window.__velmorantTest.placeSearch.state().sort === 'name'", 3000)
    h.check("\"Name\" ignores case and accents (école, Émile; apple, Ångström)",
            grouped_as(s, name_order(places)), [r for r in texts(s, "[data-testid=ps-name]")][:12])
    click(s, "[data-testid=ps-sort] [data-sort=distance]")
    h.check("\"Distance\": nearest first",
            h.wait_for(s, "window.__velmorantTest.placeSearch.state().sort === 'distance'", 3000)
            and grouped_as(s, [p["id"] for p in sorted(places, key=lambda p: p["distance"])]))
    hint = tooltip(h, s, "[data-testid=ps-sort]")
    h.check("the sort choice's hint",
            hint == "Order of the results below (relevance, distance or name); nothing else changes", hint)
    first = places[1]
    s.run("document.querySelector('[data-testid=ps-row][data-place-id=%s]').scrollIntoView({block: 'center'});"
          " done(true);" % first["id"])
    rating = s.run("var r = document.querySelector('[data-testid=ps-row][data-place-id=%s] [data-testid=ps-rating]');"
                   " done(r ? r.textContent : null);" % first["id"])
    h.check("a row's rating: one decimal and a star", rating == "3.1 \u2605", rating)
    hint = tooltip(h, s, "[data-testid=ps-row][data-place-id=%s] [data-testid=ps-rating]" % first["id"])
    h.check("the rating's hint: \"{rating} stars \u00b7 {count} reviews\"", hint == "3.1 stars \u00b7 13 reviews", hint)
    measure(h, s, fakes)
    split_and_add(h, s, fakes, a)
    address_box(h, s, fakes, a)
    h.close(s)


def measure(h, s, fakes):
    """From the answer of 150 places to their rows under In frame / Not in frame (projection included)."""
    figures = []
    for _ in range(3):
        click(s, "[data-testid=ps-clear-results]")
        click(s, "[data-testid=ps-search]")
        shown = s.run("var t0 = performance.now(); (function wait() {"
                      " var n = document.querySelectorAll('%s, %s').length;"
                      " if (n === 150) { done(performance.now()); return; }"
                      " if (performance.now() - t0 > 15000) { done(null); return; } requestAnimationFrame(wait); })();"
                      % (IN_FRAME_ROWS, OUT_ROWS))
        t = s.run("done(window.__velmorantTest.placeSearch.timing());")
        if shown is not None and t["answeredAt"] is not None:
            figures.append((round(shown - t["answeredAt"]), round(t["projectedAt"] - t["answeredAt"])))
    print("   measured: 150 results, answer to split rows shown (ms, with the 150 ms delay), answer to projection"
          " landed: %s" % figures, flush=True)
    h.check("150 results reach their split rows every time (figures printed above)", len(figures) == 3, figures)


def designed_places(h, s, a):
    """Eight places at chosen pixels in the frame and four behind the drone
    (mirrored about it), each with a provider id; answers (pois, in-frame ids)."""
    drone = state(s, "photos", "s.photos[0].exif")
    dlat, dlon = float(drone["lat"]), float(drone["lon"])
    pois, inside = [], []
    pixels = [(300, 900), (700, 1000), (1100, 950), (1500, 1050), (1800, 1200), (500, 1300), (1000, 1350), (1400, 1250)]
    for i, (u, v) in enumerate(pixels):
        lat, lon = unproject(s, a, u, v)
        pid = "ChIJ-frame-%d" % i
        inside.append(pid)
        pois.append({"id": pid, "name": "Frame %d" % i, "address": "%d Frame St" % i, "lat": lat, "lon": lon,
                     "categoryId": "parks", "relevance": 1 - i / 20, "rating": 4.0, "userRatingCount": 10 + i})
        if i < 4:
            pois.append({"id": "ChIJ-behind-%d" % i, "name": "Behind %d" % i, "address": "", "lat": 2 * dlat - lat,
                         "lon": 2 * dlon - lon, "categoryId": "schools", "relevance": 0.5 - i / 20})
    return pois, inside


def split_and_add(h, s, fakes, a):
    pois, inside = designed_places(h, s, a)
    fakes.nearby(pois=pois, scenario=None)
    click(s, "[data-testid=ps-clear-results]")
    search(h, s, fakes)
    wait_split(h, s, len(pois))
    got_in = row_ids(s, IN_FRAME_ROWS)
    h.check("In frame / Not in frame: the places set at pixels in the frame, the mirrored ones not",
            sorted(got_in) == sorted(inside) and sorted(row_ids(s, OUT_ROWS))
            == sorted(p["id"] for p in pois if p["id"] not in inside)
            and texts(s, ".ps-group-title") == ["In frame 8", "Not in frame 4"], [got_in, texts(s, ".ps-group-title")])
    shot_at(h, s, "[data-testid=ps-results]", "results")

    before = len(state(s, "project", "s.places"))
    click(s, "[data-testid=ps-row][data-place-id=ChIJ-frame-0] [data-testid=ps-tick]")
    h.check("a tick counts in \"Add (1)\"", text(s, "[data-testid=ps-add-ticked]") == "Add (1)",
            text(s, "[data-testid=ps-add-ticked]"))
    fakes.clear_log("api")
    click(s, "[data-testid=ps-add-all]")
    n = len(pois)
    h.wait_for(s, "document.querySelectorAll('[data-testid=ps-added]').length === %d" % n, 5000)
    time.sleep(1.0)
    signals = [r["body"] for r in fakes.requests("api", "POST", "/learning/signal")]
    on_photo = state(s, "project", "s.edits[%s].enabledPoiIds" % js(a))
    badge = text(s, "#tour-tab-pois-in-image [data-testid=pois-badge]")
    h.check("\"Add all\": one bulk add of every result (signal \"add\" via \"bulk\" each), all on the photo",
            len(state(s, "project", "s.places")) == before + n and len(on_photo) == n
            and sorted(b.get("via") for b in signals) == ["bulk"] * n, [signals[:2], len(on_photo)])
    h.check("the POIs in image badge equals the count", badge == str(n), badge)
    h.check("added rows: \"Added\", no tick, no \"+ Add\"; \"Add all\" disabled; the ticks cleared",
            not exists(s, "[data-testid=ps-tick]") and not exists(s, "[data-testid=ps-add-one]")
            and s.run("done(document.querySelector('[data-testid=ps-add-all]').disabled);")
            and text(s, "[data-testid=ps-add-ticked]") == "Add (0)")


def address_box(h, s, fakes, a):
    def pick(typed, main):
        # Typing replaces the selected text of the last pick.
        s.run("var i = document.querySelector('[data-testid=ps-address] input'); i.focus(); i.select(); done(true);")
        el = s.cmd("POST", "/element", {"using": "css selector", "value": "[data-testid=ps-address] input"})
        s.cmd("POST", "/element/%s/value" % next(iter(el.values())), {"text": typed})
        h.wait_for(s, "Array.prototype.some.call(document.querySelectorAll('[data-testid=address-suggestions] li'),"
                      " function (l) { return l.querySelector('.address-main').textContent === %s; })" % js(main), 5000)
        s.run("var m = arguments[0]; var li = Array.prototype.find.call("
              "document.querySelectorAll('[data-testid=address-suggestions] li'),"
              " function (l) { return l.querySelector('.address-main').textContent === m; });"
              " li.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true})); done(true);", main)
        return h.wait_for(s, "(document.querySelector('[data-testid=ps-address-line]') || {}).textContent", 5000)

    placeholder = s.run("done(document.querySelector('[data-testid=ps-address] input').placeholder);")
    h.check("the address box reads \"Add POI by address...\"", placeholder == "Add POI by address...", placeholder)
    # The fake's table puts Harbour Pool across the world from the photo.
    far = pick("Harbour", "Harbour Pool")
    again = pick("Harbour", "Harbour Pool")
    lat, lon = unproject(s, a, 1000, 1100)
    fakes.scenario("api", "GET /places/details", {"status": 200, "body": {"lat": lat, "lon": lon, "name": "Vale Market",
                                                                           "address": "9 Market St"}})
    near = pick("Vale Mar", "Vale Market")
    fakes.scenario("api", "GET /places/details", None)
    h.check("the address box's outcome lines: far away, already there, in reach",
            [far, again, near] == ["Added Harbour Pool. Not in this frame: see POIs in image.",
                                   "Harbour Pool is already on this photo.", "Added Vale Market."], [far, again, near])


# ---------------------------------------------------------------- answers and failures

def answers(h, fakes):
    s, (a, b) = launch(h, fakes)
    select_only(s, ["parks", "schools"])
    fakes.nearby(scenario="empty")
    search(h, s, fakes)
    h.check("\"empty\": \"Results (0)\", \"No results found\" / \"Try different categories\", no sort choice",
            h.wait_for(s, "document.querySelector('[data-testid=ps-empty]')", 3000)
            and text(s, "[data-testid=ps-empty]") == "No results foundTry different categories"
            and text(s, "[data-testid=ps-results-title]") == "Results (0)" and not exists(s, "[data-testid=ps-sort]"))
    shot(h, s, "empty")

    fakes.nearby(scenario="error")
    search(h, s, fakes, "error")
    h.check("\"error\" (500 with a sentence): the refusal and \"Try again\"; logged",
            text(s, "[data-testid=ps-error]") == REFUSAL + "Try again" and console_has(h, s, "Discover search failed:"),
            text(s, "[data-testid=ps-error]"))
    fakes.nearby(scenario="error without body")
    search(h, s, fakes, "error", button="[data-testid=ps-retry]")
    h.check("\"error\" (503 without a body): \"Couldn't reach the POI service\" with its explanation",
            text(s, "[data-testid=ps-error]") == UNREACHABLE, text(s, "[data-testid=ps-error]"))
    shot(h, s, "error")
    for name in ("malformed: not JSON", "malformed: pois not a list"):
        fakes.nearby(scenario=name)
        search(h, s, fakes, "error", button="[data-testid=ps-retry]")
        h.check("\"%s\" fails the search" % name, text(s, "[data-testid=ps-error]") == UNREACHABLE)
    fakes.nearby(scenario="malformed: bad entries")
    search(h, s, fakes, "results", button="[data-testid=ps-retry]")
    wait_split(h, s, 2)
    names = s.run("done(Array.prototype.map.call(document.querySelectorAll('%s'), function (r) {"
                  " return [r.dataset.placeId, r.querySelector('[data-testid=ps-name]').textContent]; }));" % ROWS)
    h.check("\"malformed\" entries: no id, no position or a text position dropped; a missing name kept empty",
            sorted(names) == [["good", "Good Park"], ["nameless", ""]], names)

    # "slow": loading, then a folder change drops the answer; a new search times out after 60 s.
    long_scripts(s)
    fakes.nearby(scenario="slow")
    click(s, "[data-testid=ps-clear-results]")
    t0 = time.time()
    click(s, "[data-testid=ps-search]")
    loading = h.wait_for(s, "document.querySelector('[data-testid=ps-loading]')", 3000)
    h.check("\"slow\": \"Searching...\", three placeholder rows, Search disabled",
            loading and text(s, "[data-testid=ps-loading] .ps-status-line").strip() == "Searching..."
            and len(texts(s, "[data-testid=ps-placeholder-row]")) == 3
            and s.run("done(document.querySelector('[data-testid=ps-search]').disabled);"))
    shot_at(h, s, "[data-testid=ps-search]", "loading")
    open_copies(h, s, "other", ("c.jpg",))
    h.check("a folder change ends the wait: back to idle",
            h.wait_for(s, "%s === 'idle'" % STATUS, 5000) and exists(s, "[data-testid=ps-idle]"))
    t1 = time.time()
    click(s, "[data-testid=ps-search]")
    timed_out = h.wait_for(s, "document.querySelector('[data-testid=ps-error]')", 70000)
    waited = time.time() - t1
    h.check("a search that gets no answer shows the error block after 60 s (waited %.1f s)" % waited,
            timed_out and 59 <= waited <= 66 and text(s, "[data-testid=ps-error]") == UNREACHABLE, waited)
    # The first search's answer (65 s) lands now, in the other folder, and is dropped.
    time.sleep(max(0.0, 67 - (time.time() - t0)))
    h.check("the first folder's late answer is dropped",
            s.run("done(window.__velmorantTest.placeSearch.state());")["results"] == []
            and exists(s, "[data-testid=ps-error]"))
    fakes.nearby(scenario=None)
    h.close(s)


def offline(h, fakes):
    s, _paths = launch(h, fakes, probe_period_ms=1000)
    select_only(s, ["parks"])
    fakes.stop("api")
    fakes.stop("probe1")
    fakes.stop("probe2")
    try:
        click(s, "[data-testid=ps-search]")
        shown = h.wait_for(s, "document.querySelector('[data-testid=ps-error]')", 15000)
        banner = h.wait_for(s, "document.querySelector('[data-testid=offline-banner]')", 15000)
        h.check("\"offline\": the banner, and \"Couldn't reach the POI service\"",
                shown and banner and text(s, "[data-testid=ps-error]") == UNREACHABLE, text(s, "[data-testid=ps-error]"))
    finally:
        for svc in ("api", "probe1", "probe2"):
            fakes.start(svc)
    h.close(s)


def signed_out(h, fakes):
    fakes.nearby(refuseWithoutToken=True, scenario=None)
    s, _paths = launch(h, fakes, signed_in=False)
    select_only(s, ["parks"])
    fakes.clear_log("api")
    click(s, "[data-testid=ps-search]")
    time.sleep(0.8)
    h.check("local session: \"Search\" disabled with the reason, nothing asked, no network sentence",
            s.run("done(document.querySelector('[data-testid=ps-search]').disabled);")
            and text(s, "[data-testid=ps-local-note]") == "Nearby place search needs a signed-in account."
            and fakes.requests("api", "POST", "/places/nearby") == [] and not exists(s, "[data-testid=ps-error]"),
            text(s, "[data-testid=ps-local-note]"))
    shot(h, s, "local-session")
    el = s.cmd("POST", "/element", {"using": "css selector", "value": "[data-testid=ps-address] input"})
    s.cmd("POST", "/element/%s/value" % next(iter(el.values())), {"text": "Harbour"})
    time.sleep(1.0)
    h.check("signed out: the address box asks no autocomplete and says why",
            fakes.requests("api", "GET", "/places/autocomplete") == []
            and text(s, "[data-testid=ps-address] [data-testid=address-local-note]")
            == "Address search needs a signed-in account.")
    fakes.nearby(refuseWithoutToken=False)
    h.close(s)


def calibration_mode(h, fakes):
    s, _paths = launch(h, fakes, storage={"velmorant_exif_first": "off"}, posed=False)
    h.wait_for(s, "document.querySelector('[data-testid=ps-calibrate-first]')", 5000)
    placeholder = s.run("var i = document.querySelector('[data-testid=ps-address] input');"
                        " done([i.placeholder, i.disabled]);")
    h.check("calibration mode without a pose: the anchor line, \"Calibrate first…\", Search and the box disabled",
            text(s, ".ps-mode-line") == "Search places around the calibrated anchor"
            and text(s, "[data-testid=ps-calibrate-first]").strip() == "Calibrate first to search nearby places \u2192"
            and placeholder == ["Calibrate anchor first", True]
            and s.run("done(document.querySelector('[data-testid=ps-search]').disabled);"), placeholder)
    click(s, "[data-testid=ps-calibrate-first]")
    h.check("\"Calibrate first…\" opens Calibrate",
            h.wait_for(s, "document.querySelector('#tour-tab-calibrate[aria-selected=true]')", 3000))
    h.close(s)


def run(h):
    from features._photos import photo_set
    h.P = photo_set()
    fakes = h.fakes()
    selection_and_results(h, fakes)
    answers(h, fakes)
    offline(h, fakes)
    signed_out(h, fakes)
    calibration_mode(h, fakes)
