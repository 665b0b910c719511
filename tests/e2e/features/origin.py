"""The shoot origin in the real app, signed in through the loopback account
service: the folder question (the request, each answer's step and note, Yes
writing the address into every sidecar, a unit prefix upper-cased), the shoot
estimate behind Skip (an orbit's crossing against an independent least-squares
solution, a top-down photo, a spread shoot), the hand-placed pin
confirmations, the address notices, and the local session, which asks
nothing. Photos are drone JPEGs made here with ExifTool."""
import json
import math
import os
import shutil
import subprocess
import sys

from features._photos import shot
from features._ui import APP_SHOWN, click, exists, open_folder, reload, set_storage, state, text

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "photos"))
import make_photos  # noqa: E402

# The point the orbit looks at, and the flat frame's metres per degree.
TARGET = (47.3800000, 8.5400000)
M = 111320.0
ALL_EXIF = "window.__velmorantTest.stores.photos.getState().photos.every(function (p) { return p.exif !== undefined; })"
CARD = "document.querySelector('[data-testid=folder-question]')"
SKIP = "Skip: measure from the shoot itself"


# ---------------------------------------------------------------- fixtures

def around(point, metres, bearing):
    """The position `metres` from `point` on `bearing`, in the flat frame."""
    lat = point[0] + math.cos(math.radians(bearing)) * metres / M
    lon = point[1] + math.sin(math.radians(bearing)) * metres / (M * math.cos(math.radians(point[0])))
    return lat, lon


def wrap(a):
    return (a + 180.0) % 360.0 - 180.0


def photo(folder, tmp, name, pos, yaw, pitch, alt, minute):
    spec = (name, (800, 600), "2024:06:01 10:%02d:00" % minute, None, pos, wrap(yaw), wrap(yaw), pitch, alt, 85,
            "#5f7f4a-#c2b48a")
    make_photos.drone_photo(folder, tmp, spec, name[:-4])
    return os.path.join(folder, name)


def make_fixtures(root):
    """orbit/: 3 photos on a 150 m circle looking at TARGET from 60 m, 30° down;
    top.jpg: one more looking 85° down near the target; far.jpg: 1.2 km away."""
    tmp = os.path.join(root, "work")
    os.makedirs(tmp)
    orbit = os.path.join(root, "orbit")
    os.makedirs(orbit)
    for i, b in enumerate((10, 130, 250)):
        photo(orbit, tmp, "orbit%d.jpg" % (i + 1), around(TARGET, 150, b), b + 180, -30, 60, i)
    extra = os.path.join(root, "extra")
    os.makedirs(extra)
    photo(extra, tmp, "top.jpg", around(TARGET, 20, 90), 270, -85, 60, 5)
    photo(extra, tmp, "far.jpg", around(TARGET, 1200, 45), 225, -30, 60, 6)
    return {"orbit": orbit, "extra": extra}


def folder_of(h, F, name, extra=()):
    """A folder named `name` of hard links to the orbit photos (and `extra` ones)."""
    dest = os.path.join(h.tmp(), name)
    os.makedirs(dest)
    for n in sorted(os.listdir(F["orbit"])):
        os.link(os.path.join(F["orbit"], n), os.path.join(dest, n))
    for n in extra:
        os.link(os.path.join(F["extra"], n), os.path.join(dest, n))
    return dest


def exif_values(folder):
    out = subprocess.run(["exiftool", "-n", "-j", "-GPSLatitude", "-GPSLongitude", "-GimbalYawDegree",
                          "-GimbalPitchDegree", folder], check=True, capture_output=True, text=True).stdout
    return sorted(json.loads(out), key=lambda e: e["SourceFile"])


def median(v):
    v = sorted(v)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def least_squares(shots):
    """The point nearest every view line, in a flat frame around the median position."""
    c = (median([s[0] for s in shots]), median([s[1] for s in shots]))
    kx = M * math.cos(math.radians(c[0]))
    a = b = d = x = y = 0.0
    for lat, lon, yaw in ((float(a), float(b), float(c)) for a, b, c in shots):
        e, n = (lon - c[1]) * kx, (lat - c[0]) * M
        de, dn = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
        m00, m01, m11 = 1 - de * de, -de * dn, 1 - dn * dn
        a, b, d = a + m00, b + m01, d + m11
        x, y = x + m00 * e + m01 * n, y + m01 * e + m11 * n
    det = a * d - b * b
    e, n = (d * x - b * y) / det, (a * y - b * x) / det
    return c[0] + n / M, c[1] + e / kx


def metres(p, q):
    dlat = math.radians(q[0] - p[0])
    dlon = math.radians(q[1] - p[1])
    h = math.sin(dlat / 2) ** 2 + math.cos(math.radians(p[0])) * math.cos(math.radians(q[0])) * math.sin(dlon / 2) ** 2
    return 2 * 6371000 * math.atan2(math.sqrt(h), math.sqrt(1 - h))


# ---------------------------------------------------------------- page helpers

def sidecar(path):
    try:
        with open(path + ".velmor", "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def origins(folder):
    out = {}
    for n in sorted(os.listdir(folder)):
        if n.endswith(".jpg"):
            raw = sidecar(os.path.join(folder, n))
            out[n] = None if raw is None else json.loads(raw).get("edit", {}).get("origin")
    return out


def flush(s):
    return s.run("window.__velmorantTest.sidecars.flushAll().then(function (ok) { done(ok); });")


def card_button(s, label):
    """Clicks a button of the open folder question by its text (or accessible name)."""
    return s.run("var c = document.querySelector('[data-testid=folder-question]'); var t = arguments[0];"
                 " var b = c && Array.prototype.find.call(c.querySelectorAll('button'), function (b) {"
                 " return b.textContent.trim() === t || b.getAttribute('aria-label') === t; });"
                 " if (!b) { done(false); } else { b.click(); done(true); }", label)


def settle(h, s):
    """The card ignores clicks in its first 400 ms."""
    h.wait_for(s, "false", 500)


def open_and_ask(h, s, folder, count):
    open_folder(h, s, folder, count)
    h.wait_for(s, ALL_EXIF, 20000)
    return h.wait_for(s, CARD, 20000)


def card_text(s):
    return s.run("var c = document.querySelector('[data-testid=folder-question]'); done(c ? c.innerText : null);")


def folder_origin(s):
    return state(s, "folderOrigin", "s.origin")


def show_poi_search(s, path):
    s.run("window.__velmorantTest.stores.project.setState({shown: arguments[0], selected: [arguments[0]]}); done(true);",
          path)
    click(s, "#tour-tab-poi-search")


def start(h, fakes, tmp, signed_in=True, **env):
    fakes.account(signedIn=signed_in)
    s = h.launch(h.base_env(tmp, **env), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_whatsnew_seen": "1.4.7",
                    "velmorant_api_base": fakes.urls["api"],
                    "velmorant_test_hosts": json.dumps(fakes.test_hosts(account=signed_in, probe_period_ms=1000))})
    reload(h, s, "document.querySelector('[data-testid=start-screen]')")
    return s


# ---------------------------------------------------------------- checks

def question_and_yes(h, F, fakes):
    tmp = h.tmp()
    s = start(h, fakes, tmp)
    folder = folder_of(h, F, "Harbour St shoot")
    fakes.folder_address("same", at={"lat": TARGET[0], "lon": TARGET[1]}, addressName="12 Harbour St")
    fakes.clear_log("api")
    card = open_and_ask(h, s, folder, 3)
    sent = fakes.requests("api", "POST", "/places/resolve-address")
    ev = exif_values(folder)
    near = (median([e["GPSLatitude"] for e in ev]), median([e["GPSLongitude"] for e in ev]))
    body = sent[0]["body"] if sent else {}
    h.check("one POST /places/resolve-address: near is the median of ExifTool's GPS, the folder's name, the 3 files",
            len(sent) == 1 and abs(body["near"]["lat"] - near[0]) < 1e-9 and abs(body["near"]["lon"] - near[1]) < 1e-9
            and body["folderName"] == "Harbour St shoot" and body["fileNames"] == ["orbit1.jpg", "orbit2.jpg", "orbit3.jpg"],
            (sent, near))
    got = card_text(s) or ""
    h.check("the question: \"Was this shoot at {formatted}?\" with \"Found in the names of all 3 photos.\"",
            card and "Was this shoot at 12 Harbour St, Testville NSW 2000?" in got
            and "Found in the names of all 3 photos." in got
            and all(b in got for b in ("Edit address", "No", "Yes")), got)
    h.check("the card takes the focus (on \"Yes\") and the keys of the window are held meanwhile",
            s.run("done(document.activeElement && document.activeElement.textContent.trim());") == "Yes"
            and state(s, "dialogs", "s.folderQuestion") is True)
    shot(h, s, "question")
    settle(h, s)
    card_button(s, "Yes")
    h.wait_for(s, "!" + CARD, 5000)
    flush(s)
    o = origins(folder)
    h.check("Yes writes {kind \"address\"} without scope to every sidecar",
            all(v and v.get("kind") == "address" and "scope" not in v and v.get("name") == "12 Harbour St"
                for v in o.values()) and len(o) == 3, o)
    show_poi_search(s, os.path.join(folder, "orbit1.jpg"))
    h.wait_for(s, "document.querySelector('[data-testid=origin-pin-card]')", 5000)
    cards = s.run("done(document.querySelector('[data-testid=origin-cards]').innerText);")
    h.check("POI Search: \"Photographed address\" with the name, the formatted address, \"Whole folder\" and its"
            " buttons, then the house pin placed from the address",
            exists(s, "#onboarding-anchor-address") and "12 Harbour St" in cards
            and "12 Harbour St, Testville NSW 2000" in cards and "Whole folder" in cards
            and all(b in cards for b in ("Change", "This photo only", "Remove"))
            and "Approximate. Drag it onto the house if needed." in cards, cards)
    shot(h, s, "cards-address")
    hit = h.wait_for(s, "document.querySelector('[data-testid=anchor-marker].pv-grab')", 5000)
    h.check("the house pin is drawn on the photo, where it can be dragged", bool(hit))
    x, y = s.run("var b = document.querySelector('[data-testid=anchor-marker].pv-grab').getBoundingClientRect();"
                 " done([Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]);")
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 0, "x": x, "y": y},
                                                        {"type": "pointerDown", "button": 0},
                                                        {"type": "pointerMove", "duration": 150, "x": x + 40, "y": y + 25},
                                                        {"type": "pointerUp", "button": 0}]}]})
    moved = h.wait_for(s, "(document.querySelector('[data-testid=origin-pin-text]') || {}).textContent === 'Placed by hand.'", 5000)
    anchor = state(s, "project", "s.edits[%s].anchor" % json.dumps(os.path.join(folder, "orbit1.jpg")))
    pin_card = s.run("done(document.querySelector('[data-testid=origin-pin-card]').innerText);")
    offset = state(s, "project", "s.edits[%s].anchorLabelOffset" % json.dumps(os.path.join(folder, "orbit1.jpg")))
    h.check("dragging it makes it the user's: \"Placed by hand.\" with \"Back to the address position\", its label"
            " kept at the default height (no \"Reset label position\")",
            moved and anchor and not anchor.get("fromAddress") and "Back to the address position" in pin_card
            and "Reset label position" not in pin_card and offset == -35, (anchor, offset, pin_card))
    shot(h, s, "cards-pin-by-hand")
    s.run("var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=origin-pin-card] button'),"
          " function (b) { return b.textContent === 'Back to the address position'; }); b.click(); done(true);")
    h.check("\"Back to the address position\" places it from the address again",
            bool(h.wait_for(s, "(document.querySelector('[data-testid=origin-pin-text]') || {}).textContent"
                               " === 'Approximate. Drag it onto the house if needed.'", 5000)))
    photo_only_form(h, s)
    h.close(s)


def address_card_button(s, label):
    return s.run("var t = arguments[0];"
                 " var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=origin-address-card] button'),"
                 " function (b) { return b.textContent.trim() === t; }); if (b) b.click(); done(!!b);", label)


def photo_only_form(h, s):
    """"This photo only" on a folder address: the change form for this photo, and Cancel back to the address."""
    address_card_button(s, "This photo only")
    lead = h.wait_for(s, "(document.querySelector('[data-testid=origin-lead]') || {}).textContent", 5000)
    box = s.run("var i = document.querySelector('[data-testid=origin-address-card] input'); done(i ? i.placeholder : null);")
    card = s.run("done(document.querySelector('[data-testid=origin-address-card]').innerText);")
    h.check("\"This photo only\": the photo's lead, its placeholder, Skip and Cancel, the card not a warning",
            lead == "For this photo only: the rest of the folder keeps its address."
            and box == "Search this photo's address..." and SKIP in card and "Cancel" in card
            and not exists(s, "[data-testid=origin-address-card].is-warning"), [lead, box, card])
    shot(h, s, "cards-photo-only")
    address_card_button(s, "Cancel")
    h.check("Cancel shows the folder's address again",
            bool(h.wait_for(s, "(document.querySelector('[data-testid=origin-scope]') || {}).textContent === 'Whole folder'", 5000)))


def answers(h, F, fakes):
    tmp = h.tmp()
    s = start(h, fakes, tmp)
    cases = [
        ("unit", "question", "Google has no record of unit 4B here. Was this shoot at", False),
        ("no_match", "field", None, False),
        ("too_far", "field", None, False),
        ("building-no-unit", "field", None, True),
        ("malformed", "field", None, True),
        ("500", "field", None, True),
        ("offline", "field", None, True),
        ("slow", "field", None, True),
    ]
    wrong = []
    for i, (name, step, words, note) in enumerate(cases):
        folder = folder_of(h, F, "Answer %d %s" % (i, name))
        fakes.folder_address(name)
        ok = open_and_ask(h, s, folder, 3)
        got = card_text(s) or ""
        shown_step = s.run("var c = %s; done(c && c.getAttribute('data-step'));" % CARD)
        has_note = "The address found for this folder could not be checked." in got
        prompt = "Where was this shoot? Type the photographed address, or skip to measure from the shoot itself." in got
        if not ok or shown_step != step or has_note != note or (words and words not in got) or (step == "field" and not prompt):
            wrong.append((name, shown_step, got))
        if name == "500":
            shot(h, s, "question-field")
        settle(h, s)
        s.run("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true,"
              " cancelable: true})); done(true);")
        h.wait_for(s, "!" + CARD, 5000)
    h.check("each answer opens its step with its text and note (unit, no match, too far, unit-less building,"
            " malformed, 500, offline, 9 s)", not wrong, wrong)
    h.check("Escape skips: the folder measures from the shoot", (folder_origin(s) or {}).get("kind") in ("camera", "drone"),
            folder_origin(s))
    h.close(s)


def estimate(h, F, fakes):
    tmp = h.tmp()
    s = start(h, fakes, tmp)
    fakes.folder_address("no_match")

    folder = folder_of(h, F, "Orbit")
    open_and_ask(h, s, folder, 3)
    settle(h, s)
    card_button(s, SKIP)
    h.wait_for(s, "!" + CARD, 5000)
    flush(s)
    o = origins(folder)
    ev = exif_values(folder)
    ls = least_squares([(e["GPSLatitude"], e["GPSLongitude"], e["GimbalYawDegree"]) for e in ev])
    first = o.get("orbit1.jpg") or {}
    got = (first.get("lat", 0), first.get("lon", 0))
    h.check("Skip on the orbit writes {kind \"camera\", from \"crossing\"} to every sidecar, within 10 m of the"
            " designed point and 1 m of an independent least-squares solution",
            all(v == first for v in o.values()) and first.get("kind") == "camera" and first.get("from") == "crossing"
            and metres(got, TARGET) < 10 and metres(got, ls) < 1, (o, ls, metres(got, TARGET)))

    folder = folder_of(h, F, "Orbit top", ("top.jpg",))
    open_and_ask(h, s, folder, 4)
    settle(h, s)
    card_button(s, SKIP)
    h.wait_for(s, "!" + CARD, 5000)
    h.check("the -85° photo among oblique ones: the estimate is \"top\"",
            (folder_origin(s) or {}).get("from") == "top", folder_origin(s))

    folder = folder_of(h, F, "Orbit far", ("far.jpg",))
    open_and_ask(h, s, folder, 4)
    settle(h, s)
    card_button(s, SKIP)
    h.wait_for(s, "!" + CARD, 5000)
    flush(s)
    h.check("a photo 1.2 km away spreads the shoot: Skip writes {kind \"drone\"}",
            all(v == {"kind": "drone"} for v in origins(folder).values()), origins(folder))
    show_poi_search(s, os.path.join(folder, "orbit1.jpg"))
    h.wait_for(s, "document.querySelector('[data-testid=origin-address-card]')", 5000)
    cards = s.run("done(document.querySelector('[data-testid=origin-cards]').innerText);")
    h.check("POI Search: \"Distances measured from the shoot (approximate).\" with \"Add the address\" and"
            " \"Measure from the shoot\"",
            "Distances measured from the shoot (approximate)." in cards and "Add the address" in cards
            and "Measure from the shoot" in cards, cards)
    shot(h, s, "cards-shoot")
    h.close(s)


def unit_prefix_and_notices(h, F, fakes):
    tmp = h.tmp()
    s = start(h, fakes, tmp)
    far = around(TARGET, 2000, 0)
    synthetic = "E" + "x" * 60
    fakes.folder_address("same", at={"lat": far[0], "lon": far[1]}, addressName="12a/34 Harbour St", placeId=synthetic)
    folder = folder_of(h, F, "12a 34 Harbour St")
    open_and_ask(h, s, folder, 3)
    settle(h, s)
    card_button(s, "Yes")
    h.wait_for(s, "!" + CARD, 5000)
    flush(s)
    o = origins(folder)
    h.check("an answer named \"12a/34 …\" is written as \"12A/34 …\"",
            all((v or {}).get("name") == "12A/34 Harbour St" for v in o.values()), o)
    show_poi_search(s, os.path.join(folder, "orbit1.jpg"))
    h.wait_for(s, "document.querySelectorAll('[data-testid=notice]').length >= 2", 5000)
    notices = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=notice]'),"
                    " function (n) { return n.innerText; }));")
    joined = "\n".join(notices)
    ev = exif_values(folder)[0]
    km = "%.1fkm" % (metres((ev["GPSLatitude"], ev["GPSLongitude"]), far) / 1000)
    h.check("an address 2 km away: \"Photographed Address Seems Far\" in the user's units (%s)" % km,
            "Photographed Address Seems Far" in joined
            and ("The photographed address is %s from the drone's GPS location." % km) in joined, notices)
    h.check("the synthetic place id: \"New Address — Pin May Be Approximate\"",
            "New Address — Pin May Be Approximate" in joined, notices)
    shot(h, s, "notices")
    s.run("document.querySelector('[data-testid=origin-name]').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));"
          " done(true);")
    h.wait_for(s, "document.querySelector('[data-testid=origin-name-input]')", 3000)
    s.run("var el = document.querySelector('[data-testid=origin-name-input]');"
          " var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
          " set.call(el, 'The Harbour House'); el.dispatchEvent(new Event('input', {bubbles: true}));"
          " el.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true})); done(true);")
    h.wait_for(s, "(document.querySelector('[data-testid=origin-name]') || {}).textContent === 'The Harbour House'", 3000)
    h.wait_for(s, "false", 300)
    flush(s)
    o = origins(folder)
    h.check("a double-click renames the address in place (Enter keeps it), in every sidecar",
            all((v or {}).get("name") == "The Harbour House" and (v or {}).get("placeId") == synthetic for v in o.values()), o)
    h.close(s)


def confirmations(h, F, fakes):
    tmp = h.tmp()
    q = h.answers(tmp, "messages")
    s = start(h, fakes, tmp, VELMORANT_TEST_MESSAGE=q.env_value)
    fakes.folder_address("same", at={"lat": TARGET[0], "lon": TARGET[1]}, addressName="12 Harbour St")
    folder = folder_of(h, F, "Pins")
    open_and_ask(h, s, folder, 3)
    settle(h, s)
    card_button(s, "Yes")
    h.wait_for(s, "!" + CARD, 5000)
    paths = [os.path.join(folder, n) for n in ("orbit1.jpg", "orbit2.jpg", "orbit3.jpg")]
    # Hand-placed pins on two photos, 40 m from the address (they match it).
    pin = around(TARGET, 40, 90)
    s.run("var st = window.__velmorantTest.stores.project; var e = Object.assign({}, st.getState().edits);"
          " arguments[0].forEach(function (p) { e[p] = Object.assign({}, e[p], {anchor: {pixelX: 400, pixelY: 300,"
          " lat: arguments[1][0], lon: arguments[1][1], name: 'My house', address: ''}}); });"
          " st.setState({edits: e}); done(true);".replace("arguments[1]", json.dumps(pin)), paths[:2])
    flush(s)
    before = {p: sidecar(p) for p in paths}
    show_poi_search(s, paths[2])
    h.wait_for(s, "document.querySelector('[data-testid=origin-address-card]')", 5000)
    q.push("cancel")
    answered = len(q.shown())
    s.run("var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=origin-address-card] button'),"
          " function (b) { return b.textContent.trim() === 'Remove'; }); b.click(); done(true);")
    q.shown_after(answered)
    h.wait_for(s, "false", 800)  # the page's turn with the answer
    flush(s)
    asked = q.shown()
    h.check("Remove with two hand-placed pins asks in the plural (\"House pins placed by hand\"); declined, every"
            " sidecar stays byte-identical",
            len(asked) == 1 and asked[0]["title"] == "House pins placed by hand"
            and asked[0]["message"].startswith("2 photos have house pins placed by hand for the current address.")
            and all(sidecar(p) == before[p] for p in paths) and (folder_origin(s) or {}).get("kind") == "address",
            asked)
    q.push("ok")
    s.run("var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=origin-address-card] button'),"
          " function (b) { return b.textContent.trim() === 'Remove'; }); b.click(); done(true);")
    h.wait_for(s, "!window.__velmorantTest.stores.folderOrigin.getState().origin", 3000)
    flush(s)
    docs = [json.loads(sidecar(p) or b"{}") for p in paths]
    h.check("accepted: the hand-placed pins are gone and the origin removed",
            folder_origin(s) is None and all(not d.get("edit", {}).get("anchor") for d in docs[:2]),
            [d.get("edit", {}).get("anchor") for d in docs])
    cards = s.run("done(document.querySelector('[data-testid=origin-cards]').innerText);")
    h.check("with no origin the card offers the address box and Skip",
            "Add the photographed address for accurate distances to POIs." in cards and SKIP in cards, cards)
    shot(h, s, "cards-no-origin")

    # One hand-placed pin: the singular question.
    s.run("var o = {kind: 'address', lat: arguments[0][0], lon: arguments[0][1], name: '12 Harbour St', address: ''};"
          " window.__velmorantTest.stores.folderOrigin.setState({origin: o});"
          " var st = window.__velmorantTest.stores.project; var e = Object.assign({}, st.getState().edits);"
          " e[arguments[1]] = Object.assign({}, e[arguments[1]], {anchor: {pixelX: 400, pixelY: 300,"
          " lat: arguments[2][0], lon: arguments[2][1], name: 'My house', address: ''}}); st.setState({edits: e}); done(true);",
          list(TARGET), paths[0], list(pin))
    h.wait_for(s, "Array.prototype.some.call(document.querySelectorAll('[data-testid=origin-address-card] button'),"
                  " function (b) { return b.textContent.trim() === 'Remove'; })", 3000)
    q.push("cancel")
    answered = len(q.shown())
    s.run("var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=origin-address-card] button'),"
          " function (b) { return b.textContent.trim() === 'Remove'; }); b.click(); done(true);")
    q.shown_after(answered)
    h.wait_for(s, "false", 800)  # the page's turn with the answer
    asked = q.shown()
    h.check("one hand-placed pin asks in the singular (\"House pin placed by hand\")",
            len(asked) == 3 and asked[-1]["title"] == "House pin placed by hand"
            and asked[-1]["message"] == ("1 photo has a house pin placed by hand for the current address. With this change"
                                         " it goes back to being placed from the address. Continue?")
            and asked[-1]["kind"] == "warning", asked)
    h.close(s)


def local_session(h, F, fakes):
    tmp = h.tmp()
    s = start(h, fakes, tmp, signed_in=False)
    fakes.clear_log("api")
    folder = folder_of(h, F, "Local")
    open_folder(h, s, folder, 3)
    h.wait_for(s, ALL_EXIF, 20000)
    h.wait_for(s, "false", 2000)
    h.check("the local session sends nothing and asks nothing",
            not fakes.requests("api", "POST", "/places/resolve-address") and not exists(s, "[data-testid=folder-question]"))
    h.close(s)


def offline_and_no_token(h, F, fakes):
    tmp = h.tmp()
    s = start(h, fakes, tmp)
    fakes.folder_address("same", at={"lat": TARGET[0], "lon": TARGET[1]}, addressName="12 Harbour St")
    fakes.stop("probe1")
    fakes.stop("probe2")
    h.wait_for(s, "false", 3000)
    fakes.clear_log("api")
    folder = folder_of(h, F, "Offline")
    open_folder(h, s, folder, 3)
    h.wait_for(s, ALL_EXIF, 20000)
    h.wait_for(s, "false", 2500)
    quiet = not fakes.requests("api", "POST", "/places/resolve-address") and not exists(s, "[data-testid=folder-question]")
    fakes.start("probe1")
    fakes.start("probe2")
    asked = h.wait_for(s, CARD, 15000)
    h.check("offline asks nothing; once the probe hosts answer again the folder is asked",
            quiet and asked and len(fakes.requests("api", "POST", "/places/resolve-address")) == 1)
    settle(h, s)
    card_button(s, SKIP)
    h.close(s)

    fakes.account(signedIn=True, token=None)
    s = h.launch(h.base_env(h.tmp()), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_whatsnew_seen": "1.4.7",
                    "velmorant_api_base": fakes.urls["api"],
                    "velmorant_test_hosts": json.dumps(fakes.test_hosts(account=True, probe_period_ms=1000))})
    reload(h, s, "document.querySelector('[data-testid=start-screen]')")
    folder = folder_of(h, F, "No token")
    open_and_ask(h, s, folder, 3)
    got = card_text(s) or ""
    h.check("a signed-in account whose token request fails gets the field step with the note",
            s.run("done(%s.getAttribute('data-step'));" % CARD) == "field"
            and "The address found for this folder could not be checked." in got, got)
    fakes.account(token="tok-e2e")
    h.close(s)


def run(h):
    root = h.tmp()
    F = make_fixtures(root)
    fakes = h.fakes()
    question_and_yes(h, F, fakes)
    estimate(h, F, fakes)
    unit_prefix_and_notices(h, F, fakes)
    confirmations(h, F, fakes)
    answers(h, F, fakes)
    offline_and_no_token(h, F, fakes)
    local_session(h, F, fakes)
    shutil.rmtree(os.path.join(root, "work"), True)
