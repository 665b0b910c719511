"""The onboarding walkthrough in the real app: the first start, leaving it,
"?", a sample run in flight-data mode (with the usage events a loopback
analytics sink receives and the sample folder's rules), the landmark click in
calibration mode, and the notices own photos bring."""
import http.server
import json
import os
import shutil
import subprocess
import threading

from harness import until
from features._photos import click, exiftool_n, linked_copy, photo_set, shot
from features._preview import patch_edits
from features._sample import info_lat_lon, remove_stand_in, sample_folder
from features._ui import APP_SHOWN, click_still, click_text, exists, jsq, open_folder, reload, set_state, set_storage, state, storage, text

CARD = "[data-testid=walkthrough-card]"
WELCOME = "[data-testid=walkthrough-welcome]"
STAGE = "((document.querySelector('[data-testid=walkthrough]') || {dataset: {}}).dataset.stage || 'closed')"
FOLDER = "window.__velmorantTest.stores.project.getState().folder"
DONE = "velmorant_walkthrough_done"
NO_GPS = "This photo has no GPS data — Velmorant needs the location EXIF that drones embed."
# A local session: placing by hand (calibration) needs address search, so it is not advised.
NO_POSE = "This photo has no camera (gimbal) heading in its EXIF, so places can't be positioned on it."


class Sink:
    """A loopback analytics endpoint that keeps every event posted to it."""

    def __init__(self):
        events = self.events = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def _cors(self):
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")

            def do_OPTIONS(self):
                self.send_response(204)
                self._cors()
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                try:
                    events.append(json.loads(body))
                except ValueError:
                    pass
                self.send_response(200)
                self._cors()
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"{}")

            def log_message(self, *a):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/capture" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def onboarding(self):
        return [[e["event"], {k: v for k, v in e["properties"].items() if k in ("via", "step", "sample", "atStep")}]
                for e in list(self.events) if e.get("event", "").startswith("onboarding_")]

    def onboarding_when(self, pred, limit_s=10.0):
        """The onboarding events once `pred` holds for them (or as they are after
        `limit_s`): each event travels on a request of its own and may still be
        on its way when the page has moved on."""
        return until(self.onboarding, pred, limit_s)

    def close(self):
        self.server.shutdown()


def rect(s, css):
    return s.run("var e = document.querySelector(arguments[0]); if (!e) { done(null); } else {"
                 " var b = e.getBoundingClientRect(); done([b.left, b.top, b.width, b.height]); }", css)


def step_shown(h, s, n, total, limit_ms=10000):
    return h.wait_for(s, "(document.querySelector('%s') || {}).textContent && document.querySelector('%s')"
                         ".textContent.indexOf('Step %d of %d') >= 0" % (CARD, CARD, n, total), limit_ms)


def next_step(h, s):
    """The card's "Next" once the photos' metadata is read and the card stands
    still (it follows a panel that grows as the metadata arrives)."""
    h.wait_for(s, "window.__velmorantTest.stores.photos.getState().photos.every(function (p) {"
                  " return p.exif !== undefined; })", 20000)
    click_still(h, s, "[data-testid=walkthrough-next]")


def notice_on_step(h, s, n, total):
    """The notice's sentence once step `n` of `total` shows one (None when it shows none)."""
    if not (step_shown(h, s, n, total) and h.wait_for(s, "document.querySelector('[data-testid=walkthrough-notice]')")):
        return None
    return text(s, "[data-testid=walkthrough-notice] p")


def hole(s):
    """The hole's rectangle from its path (the first move and the far corner)."""
    return s.run("var p = document.querySelector('[data-testid=walkthrough-hole]'); if (!p) { done(null); } else {"
                 " var b = p.getBBox(); done([b.x, b.y, b.width, b.height]); }")


def near(a, b, tol=0.6):
    return a is not None and b is not None and all(abs(x - y) <= tol for x, y in zip(a, b))


def main_window(h, s, shoot):
    """The main window (its top bar holds "?"): the reopened last folder, else the shoot opened by a drop."""
    if not h.wait_for(s, "document.querySelector('.top-tour')", 8000):
        open_folder(h, s, shoot, 2)


def start_sample(h, s, shoot):
    main_window(h, s, shoot)
    click(s, ".top-tour")
    h.wait_for(s, "document.querySelector('%s')" % WELCOME)
    click_text(s, WELCOME + " button", "Try a sample photo")


def pointer(s, x, y):
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 0, "x": int(round(x)),
                                                         "y": int(round(y))},
                                                        {"type": "pointerDown", "button": 0},
                                                        {"type": "pointerUp", "button": 0}]}]})


LOCAL_ADDRESS = ("Address search needs a signed-in account, so “Riverstage” can't be searched here. Hit “Skip: measure"
                 " from the shoot itself”: distances are then measured from the spot the photo looks at.")
LOCAL_POIS = ("Place search needs a signed-in account. Add a place by hand instead: hit “Add custom POI”, click the"
              " marked stage on the photo and name it.")
NETWORK_WORDS = ("Couldn't reach", "could not reach", "Try again")


def page_text(s):
    return s.run("done(document.body.innerText);") or ""


def window_size(s):
    return s.run("done([window.innerWidth, window.innerHeight]);")


def hole_inside(s):
    b, w = hole(s), window_size(s)
    return b is not None and b[0] >= 0 and b[1] >= 0 and b[0] + b[2] <= w[0] + 0.01 and b[1] + b[3] <= w[1] + 0.01


def dialog_on_top(s):
    """The dialog's centre and corners hit the dialog itself, not the walkthrough's card or dim."""
    return s.run("var d = document.querySelector('[data-testid=custom-poi-dialog]').getBoundingClientRect();"
                 " var pts = [[d.left + d.width / 2, d.top + d.height / 2], [d.left + 8, d.top + 8],"
                 " [d.right - 8, d.top + 8], [d.left + 8, d.bottom - 8], [d.right - 8, d.bottom - 8]];"
                 " done(pts.every(function (p) { var e = document.elementFromPoint(p[0], p[1]);"
                 " return !!(e && e.closest('[data-testid=custom-poi-dialog]')); }));")


def type_into(s, css, value):
    s.run("var i = document.querySelector(arguments[0]); i.focus(); done(true);", css)
    el = s.cmd("POST", "/element", {"using": "css selector", "value": css})
    s.cmd("POST", "/element/%s/value" % next(iter(el.values())), {"text": value})


RIVERSTAGE = {"kind": "address", "lat": 47.3755, "lon": 8.5408, "name": "Riverstage", "address": "Riverstage"}
PLACE = {"id": "e2e-park", "name": "Riverside Park", "lat": 47.3770, "lon": 8.5425, "address": "Riverside Park"}


def first_start(h, P, sink, fakes, env, shoot):
    s = h.launch(env, ready=APP_SHOWN, walkthrough=True)
    hosts = fakes.test_hosts(account=False)
    hosts.update(analyticsEndpoint=sink.url, analyticsKey="e2e-key")
    set_storage(s, {"velmorant_test_hosts": json.dumps(hosts), "velmorant_test_no_folder_question": "1",
                    "velmorant_last_folder": json.dumps({"path": shoot}), "velmorant_api_base": fakes.urls["api"]})
    reload(h, s)
    h.check("a first start shows the welcome card", h.wait_for(s, "document.querySelector('%s')" % WELCOME))
    h.wait_for(s, "false", 1500)
    started = sink.onboarding_when(lambda got: got == [["onboarding_started", {"via": "auto"}]])
    h.check("\"onboarding_started\" {via \"auto\"} reaches the sink once",
            started == [["onboarding_started", {"via": "auto"}]], started)
    listed = [c for c in h.commands(s) if c["name"] == "list_images"]
    h.check("no folder is reopened on a first start", listed == [] and s.run("done(%s);" % FOLDER) is None, listed)
    h.check("What's new does not open and its version is stored",
            not exists(s, "[data-testid=whats-new-dialog]") and storage(s, "velmorant_whatsnew_seen") is not None)
    texts = s.run("done(Array.prototype.map.call(document.querySelectorAll(arguments[0] + ' h2, ' + arguments[0] + ' p, '"
                  " + arguments[0] + ' button'), function (e) { return e.textContent.trim(); }));", WELCOME)
    h.check("the welcome card's texts", texts == [
        "Welcome to Velmorant", "Label your first image, the smart way",
        "Velmorant surfaces every POI your clients care about — schools, parks, transport — around any drone shot, "
        "and turns them into clean, branded labels.",
        "Try a sample photo", "Open my folder", "A couple of minutes · no rush — explore as you go.", "Maybe later"], texts)
    shot(h, s, "welcome")
    click_text(s, WELCOME + " button", "Maybe later")
    closed = h.wait_for(s, "%s === 'closed'" % STAGE) and storage(s, DONE) == "1"
    got = sink.onboarding_when(lambda got: got[-1:] == [["onboarding_dismissed", {"atStep": "welcome"}]])
    h.check("\"Maybe later\" closes it, sends the dismissal at welcome and stores the flag",
            closed and got[-1:] == [["onboarding_dismissed", {"atStep": "welcome"}]], got)
    return s


def sample_run(h, P, sink, fakes, s, env, sample, sample_photo, dialogs, messages):
    s = h.restart(s, env, ready=APP_SHOWN)
    h.check("after a restart nothing opens by itself (the last folder is reopened instead)",
            h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length > 0", 20000)
            and s.run("done(%s);" % STAGE) == "closed")
    sink.events.clear()
    fakes.clear_log()
    click(s, ".top-tour")
    h.check("\"?\" opens the walkthrough at welcome", h.wait_for(s, "document.querySelector('%s')" % WELCOME))
    click_text(s, WELCOME + " button", "Try a sample photo")
    h.check("the sample opens from the resource folder at \"Step 1 of 6\" on the Info tab",
            h.wait_for(s, "%s === %s && document.querySelectorAll('#tour-filmstrip [data-path]').length === 1"
                       % (FOLDER, jsq(sample)), 20000)
            and step_shown(h, s, 1, 6) and state(s, "project", "s.activeTab") == "info")
    h.wait_for(s, "!document.querySelector('[data-testid=walkthrough-loading]')", 10000)
    h.wait_for(s, "false", 600)
    exif, card, got = rect(s, "#onboarding-exif"), rect(s, CARD), hole(s)
    h.check("the hole is #onboarding-exif grown by 6 px", near(got, [exif[0] - 6, exif[1] - 6, exif[2] + 12, exif[3] + 12]),
            (got, exif))
    h.check("the card, 340 px wide, stands 16 px left of it",
            card is not None and abs(card[2] - 340) < 0.6 and abs(card[0] + card[2] + 16 - exif[0]) < 0.6, (card, exif))
    ref = exiftool_n(sample_photo)
    lat_lon = info_lat_lon(s)
    h.check("Latitude and Longitude are ExifTool's to 6 decimals",
            lat_lon == ["%.6f" % ref["GPSLatitude"], "%.6f" % ref["GPSLongitude"]], (lat_lon, ref))
    shot(h, s, "flight-1-info")

    seen = [page_text(s)]
    next_step(h, s)
    h.check("\"Next\" leads to \"Step 2 of 6\" on POI Search",
            step_shown(h, s, 2, 6) and state(s, "project", "s.activeTab") == "poi-search")
    h.wait_for(s, "false", 500)
    card = text(s, CARD + " .wt-text")
    h.check("local session: step 2 says address search needs an account and leads through \"Skip\"",
            card == LOCAL_ADDRESS, card)
    seen.append(page_text(s))
    shot(h, s, "flight-2-address")
    # This session has no account, so the address cannot be searched: "Skip" (measure from the shoot)
    # is a shoot origin too and ends the step.
    h.check("\"Skip\" on the address card advances to \"Step 3 of 6\"",
            click_text(s, "[data-testid=origin-address-card] button", "Skip: measure from the shoot itself")
            and step_shown(h, s, 3, 6))
    h.wait_for(s, "false", 500)
    card = text(s, CARD + " .wt-text")
    h.check("step 3 says place search needs an account, leads to \"Add custom POI\" on POIs in image, the stage marked",
            card == LOCAL_POIS and state(s, "project", "s.activeTab") == "pois-in-image"
            and h.wait_for(s, "document.querySelector('[data-testid=walkthrough-marked-point]')", 5000), card)
    h.check("the spotlight stays inside the window", hole_inside(s), [hole(s), window_size(s)])
    seen.append(page_text(s))
    shot(h, s, "flight-3-pois")
    click(s, "[data-testid=add-custom-poi]")
    img = rect(s, "[data-testid=canvas-image]")
    pointer(s, img[0] + 0.44 * img[2], img[1] + 0.785 * img[3])
    h.check("\"Add custom POI\", then a click on the marked stage opens \"New custom POI\" above the walkthrough",
            h.wait_for(s, "document.querySelector('[data-testid=custom-poi-dialog]')", 8000) and dialog_on_top(s))
    h.wait_for(s, "false", 300)
    shot(h, s, "flight-3-custom-poi-dialog")
    type_into(s, "[data-testid=custom-poi-name]", "Riverstage")
    click(s, "[data-testid=custom-poi-create]")
    h.check("creating it leads to \"Step 4 of 6\" on POIs in image with \"Next\" (the place is on the photo)",
            step_shown(h, s, 4, 6) and state(s, "project", "s.activeTab") == "pois-in-image"
            and h.wait_for(s, "document.querySelector('[data-testid=walkthrough-next]')", 5000)
            and [p.get("name") for p in state(s, "project", "s.places")] == ["Riverstage"],
            state(s, "project", "s.places"))
    h.check("the spotlight stays inside the window (step 4)", hole_inside(s), [hole(s), window_size(s)])
    seen.append(page_text(s))
    shot(h, s, "flight-4-select")
    next_step(h, s)
    h.check("\"Step 5 of 6\" on Profile", step_shown(h, s, 5, 6) and state(s, "project", "s.activeTab") == "profile")
    h.check("the spotlight stays inside the window (step 5)", hole_inside(s), [hole(s), window_size(s)])
    seen.append(page_text(s))
    shot(h, s, "flight-5-style")
    h.check("its button reads \"Looks good → next\"", text(s, "[data-testid=walkthrough-next]") == "Looks good → next")
    next_step(h, s)
    step_shown(h, s, 6, 6)
    h.wait_for(s, "false", 500)
    btn, card = rect(s, "#tour-export-btn"), rect(s, CARD)
    h.check("the export step's card stands 16 px below #tour-export-btn",
            card is not None and abs(card[1] - (btn[1] + btn[3] + 16)) < 0.6, (card, btn))
    seen.append(page_text(s))
    network = [t for t in seen if any(w in t for w in NETWORK_WORDS)]
    h.check("no network sentence anywhere on the way", network == [], network)
    shot(h, s, "flight-6-export")

    dest = os.path.join(h.tmp(), "delivered")
    os.makedirs(dest)
    click(s, "#tour-export-btn")
    h.check("the export dialog swaps the card for the side note",
            h.wait_for(s, "document.querySelector('[data-testid=walkthrough-export-note]') && !document.querySelector('%s')"
                       % CARD)
            and text(s, "[data-testid=walkthrough-export-note] h2") == " Deliver")
    shot(h, s, "export-side-note")
    dialogs.push(dest)
    messages.push("ok", "ok", "ok")
    click_text(s, "[role=dialog] button", "Browse")
    h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % jsq(dest))
    click(s, "[data-testid=export-run]")
    h.check("the export leads to the explore card", h.wait_for(s, "%s === 'explore'" % STAGE, 90000))
    items = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=walkthrough-explore] li b'),"
                  " function (e) { return e.textContent; }));")
    h.check("the explore card lists its five items", items == ["Boundary", "Edit image", "Logo & fonts", "Starred POIs",
                                                               "Batch export"], items)
    shot(h, s, "explore")
    click_text(s, "[data-testid=walkthrough-explore] button", "Start creating")
    h.check("\"Start creating\" closes it", h.wait_for(s, "%s === 'closed'" % STAGE))
    h.wait_for(s, "false", 1000)
    steps = [["onboarding_step_completed", {"step": st, "sample": True}]
             for st in ("info", "address", "pois", "select", "style", "export")]
    want = [["onboarding_started", {"via": "sample"}]] + steps + [["onboarding_completed", {"sample": True}]]
    got = sink.onboarding_when(lambda got: got == want)
    h.check("the sink's events: started {sample}, the six steps, completed {sample}", got == want, got)
    h.check("the walkthrough is stored as done", storage(s, DONE) == "1")
    velmors = [n for n in os.listdir(sample) if n.endswith(".velmor")] + \
        (os.listdir(os.path.join(sample, ".velmorant")) if os.path.isdir(os.path.join(sample, ".velmorant")) else [])
    last = storage(s, "velmorant_last_folder")
    h.check("the sample folder is never written nor remembered as the last folder",
            velmors == [] and (last is None or json.loads(last).get("path") != sample), (velmors, last))
    paths = [r["path"] for r in fakes.log()]
    banned = [p for p in paths if any(b in p for b in ("/learning/signal", "/exports/track", "/places/resolve-address",
                                                         "/edit/generate", "/match"))]
    h.check("no learning signal, export tracking, folder address, AI edit or alignment request for the sample",
            banned == [], banned)
    return s


def calibration_run(h, s, sample, shoot):
    set_storage(s, {"velmorant_exif_first": "off"})
    reload(h, s)
    start_sample(h, s, shoot)
    h.check("calibration mode: \"Step 1 of 7\"", step_shown(h, s, 1, 7, 20000))
    h.wait_for(s, "%s === %s" % (FOLDER, jsq(sample)), 20000)
    shot(h, s, "cal-1-info")
    next_step(h, s)
    h.check("\"Step 2 of 7\" on Calibrate with the pulsing dot",
            step_shown(h, s, 2, 7) and state(s, "project", "s.activeTab") == "calibrate"
            and h.wait_for(s, "document.querySelector('[data-testid=walkthrough-marked-point]')"))
    h.wait_for(s, "false", 500)
    img, dot = rect(s, "[data-testid=canvas-image]"), rect(s, "[data-testid=walkthrough-marked-point]")
    want = [img[0] + 0.44 * img[2], img[1] + 0.785 * img[3]]
    h.check("the dot sits at 44 % / 78.5 % of the shown image", near(dot[:2], want, 1.0), (dot, img))
    shot(h, s, "cal-2-calibrate")
    pointer(s, want[0] - 0.12 * img[2], want[1])
    h.wait_for(s, "false", 400)
    shown = state(s, "project", "s.shown")
    h.check("a click 12 % of the width away does nothing",
            state(s, "project", "(s.edits[%s] || {}).anchor || null" % jsq(shown)) is None and step_shown(h, s, 2, 7, 500))
    pointer(s, want[0] + 0.06 * img[2], want[1] - 0.03 * img[2])
    h.check("one within 10 % places the anchor on the marked pixel and shows \"Step 3 of 7\"",
            step_shown(h, s, 3, 7) and state(s, "project", "s.edits[%s].anchor.pixelX" % jsq(shown)) is not None)
    anchor = state(s, "project", "s.edits[%s].anchor" % jsq(shown))
    size = s.run("var p = window.__velmorantTest.stores.photos.getState().photos[0]; done([p.exif.image_width, p.exif.image_height]);")
    h.check("the anchor lies on the marked pixel, without a position",
            abs(anchor["pixelX"] - 0.44 * size[0]) < 0.01 and abs(anchor["pixelY"] - 0.785 * size[1]) < 0.01
            and anchor["lat"] == 0 and anchor["lon"] == 0, (anchor, size))
    h.wait_for(s, "false", 400)
    shot(h, s, "cal-3-address")
    click(s, "button[aria-label='Skip walkthrough']")
    h.check("closing mid-way closes it", h.wait_for(s, "%s === 'closed'" % STAGE))


def own_photos(h, s, P, dialogs, sink, shoot, sample):
    """Own photos that cannot go on: the card's notice offers the sample."""
    own = linked_copy(os.path.join(P["root"], "gps"), os.path.join(h.tmp(), "own"), {"no-fix.jpg": "no-fix.jpg"})
    sink.events.clear()
    main_window(h, s, shoot)
    h.check("\"Open my folder\" opens the picked folder at \"Step 1 of 7\"", open_own(h, s, dialogs, own, 7))
    next_step(h, s)
    h.check("a photo recorded before a GPS fix shows the GPS notice during calibrate",
            h.wait_for(s, "(document.querySelector('[data-testid=walkthrough-notice]') || {}).textContent"
                          " && document.querySelector('[data-testid=walkthrough-notice]').textContent.indexOf('before the drone had a GPS fix') >= 0"))
    shot(h, s, "cal-notice-gps")
    click_text(s, "[data-testid=walkthrough-notice] button", "Use the sample photo")
    h.check("\"Use the sample photo\" continues at calibrate with the sample",
            h.wait_for(s, "%s !== %s && %s === 'calibrate'" % (FOLDER, jsq(own), STAGE), 20000)
            and h.wait_for(s, "document.querySelector('[data-testid=walkthrough-marked-point]')", 10000))
    click(s, "button[aria-label='Skip walkthrough']")
    h.wait_for(s, "%s === 'closed'" % STAGE)
    got = sink.onboarding_when(lambda got: got[-1:] == [["onboarding_dismissed", {"atStep": "calibrate"}]])
    h.check("closing mid-way sends that step", got[-1:] == [["onboarding_dismissed", {"atStep": "calibrate"}]], got)

    no_gps = linked_copy(os.path.join(P["root"], "gps"), os.path.join(h.tmp(), "own-no-gps"), {"no-gps.jpg": "no-gps.jpg"})
    open_own(h, s, dialogs, no_gps, 7)
    next_step(h, s)
    notice = notice_on_step(h, s, 2, 7)
    h.check("a photo without any GPS shows the GPS notice on the calibrate card", notice == NO_GPS, notice)
    shot(h, s, "cal-notice-no-gps")
    use_sample(h, s, sample, "calibrate", 2, 7, "calibrate")
    close_card(h, s)


def open_own(h, s, dialogs, folder, total):
    """"?" then "Open my folder" with `folder` scripted in the folder dialog."""
    click(s, ".top-tour")
    h.wait_for(s, "document.querySelector('%s')" % WELCOME)
    dialogs.push(folder)
    click_text(s, WELCOME + " button", "Open my folder")
    return h.wait_for(s, "%s === %s" % (FOLDER, jsq(folder)), 20000) and step_shown(h, s, 1, total)


def use_sample(h, s, sample, stage, n, total, tab):
    """"Use the sample photo" on the notice: the sample opens and the run goes
    on at `stage` ("Step n of total" on `tab`), without the notice."""
    click_text(s, "[data-testid=walkthrough-notice] button", "Use the sample photo")
    ok = (h.wait_for(s, "%s === %s && document.querySelectorAll('#tour-filmstrip [data-path]').length === 1"
                     % (FOLDER, jsq(sample)), 20000)
          and h.wait_for(s, "!document.querySelector('[data-testid=walkthrough-loading]')", 10000)
          and step_shown(h, s, n, total))
    h.wait_for(s, "false", 500)
    got = [s.run("done(%s);" % STAGE), state(s, "project", "s.activeTab"), exists(s, "[data-testid=walkthrough-notice]")]
    h.check("\"Use the sample photo\" opens the sample and goes on at %s (\"Step %d of %d\" on %s), without the notice"
            % (stage, n, total, tab), ok and got == [stage, tab, False], got)


def close_card(h, s):
    click(s, "button[aria-label='Skip walkthrough']")
    h.wait_for(s, "%s === 'closed'" % STAGE)


def no_pose(h, s, P, dialogs, sample, shoot):
    """Flight-data mode: an own photo with a GPS position but none of the
    drone's attitude XMP cannot be positioned, which "pois" says."""
    set_storage(s, {"velmorant_exif_first": None})
    reload(h, s)
    main_window(h, s, shoot)
    own = os.path.join(h.tmp(), "own-no-pose")
    os.makedirs(own)
    photo = os.path.join(own, "no-pose.jpg")
    shutil.copyfile(os.path.join(P["shoot"], "img1.jpg"), photo)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:all=", photo], check=True)
    h.check("flight-data mode: \"Open my folder\" opens the own folder at \"Step 1 of 6\"", open_own(h, s, dialogs, own, 6))
    notice = notice_on_step(h, s, 1, 6)
    card = text(s, CARD + " .wt-text")
    h.check("step 1 on a photo without a pose: no claim of a camera angle read, the no-pose notice instead",
            notice == NO_POSE and "GPS, altitude and camera angle" not in card, [card, notice])
    shot(h, s, "flight-1-info-no-pose")
    next_step(h, s)
    step_shown(h, s, 2, 6)
    h.check("no notice while the address is asked for", not exists(s, "[data-testid=walkthrough-notice]"))
    ref = exiftool_n(photo)
    set_state(s, "folderOrigin", {"origin": dict(RIVERSTAGE, lat=ref["GPSLatitude"] + 0.0004, lon=ref["GPSLongitude"])})
    notice = notice_on_step(h, s, 3, 6)
    h.check("a photo with GPS but no pose shows the no-pose notice during pois", notice == NO_POSE, notice)
    shot(h, s, "flight-notice-no-pose")
    use_sample(h, s, sample, "address", 2, 6, "poi-search")
    close_card(h, s)


def run(h):
    P = photo_set()
    tmp = h.tmp()
    sink = Sink()
    fakes = h.fakes()
    dialogs, messages = h.answers(tmp, "dialogs"), h.answers(tmp, "messages")
    env = h.base_env(tmp, VELMORANT_TEST_DIALOG=dialogs.env_value, VELMORANT_TEST_MESSAGE=messages.env_value)
    shoot = linked_copy(P["shoot"], os.path.join(tmp, "shoot"), {"img1.jpg": "img1.jpg", "img2.jpg": "img2.jpg"})
    sample, sample_photo, made = sample_folder(h)
    try:
        s = first_start(h, P, sink, fakes, env, shoot)
        s = sample_run(h, P, sink, fakes, s, env, sample, sample_photo, dialogs, messages)
        calibration_run(h, s, sample, shoot)
        own_photos(h, s, P, dialogs, sink, shoot, sample)
        no_pose(h, s, P, dialogs, sample, shoot)
    finally:
        sink.close()
        remove_stand_in(made)
