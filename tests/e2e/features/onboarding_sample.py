"""The walkthrough's sample run signed in against the loopback fakes, walked
through the real controls: the address card's search, POI Search's search and
"+ Add", the eye of POIs in image and the export dialog in flight-data mode;
the landmark click and the address search that calibrates the sample in
calibration mode."""
import json
import os

from features._photos import click, exiftool_n, shot
from features._sample import info_lat_lon, remove_stand_in, sample_folder
from features._ui import APP_SHOWN, click_text, exists, jsq, reload, set_storage, state, storage, text
from features.onboarding import CARD, DONE, FOLDER, STAGE, WELCOME, Sink, next_step, pointer, rect, step_shown

LANDMARK = "Riverstage"
MARK = (0.44, 0.785)
SUGGESTIONS = "[data-testid=address-suggestions] li"
BANNED = ("/learning/signal", "/exports/track", "/places/resolve-address", "/edit/generate", "/match")


def start(h, fakes, sink, extra=None):
    """A first start on a fresh data folder, signed in, with the sink: answers
    (session, dialogs, messages) once the welcome card shows."""
    tmp = h.tmp()
    dialogs, messages = h.answers(tmp, "dialogs"), h.answers(tmp, "messages")
    env = h.base_env(tmp, VELMORANT_TEST_DIALOG=dialogs.env_value, VELMORANT_TEST_MESSAGE=messages.env_value)
    fakes.account(signedIn=True)
    s = h.launch(env, ready=APP_SHOWN, walkthrough=True)
    hosts = fakes.test_hosts(account=True)
    hosts.update(analyticsEndpoint=sink.url, analyticsKey="e2e-key")
    values = {"velmorant_test_hosts": json.dumps(hosts), "velmorant_api_base": fakes.urls["api"]}
    values.update(extra or {})
    set_storage(s, values)
    reload(h, s)
    h.wait_for(s, "document.querySelector('%s')" % WELCOME, 15000)
    return s, dialogs, messages


def type_into(s, css, value):
    s.run("var i = document.querySelector(arguments[0]); i.focus(); done(true);", css)
    el = s.cmd("POST", "/element", {"using": "css selector", "value": css})
    s.cmd("POST", "/element/%s/value" % next(iter(el.values())), {"text": value})


def search_landmark(h, s, box):
    """Types the landmark's name into the address box and clicks its suggestion
    with the real pointer; answers whether the suggestion showed."""
    type_into(s, box + " input", LANDMARK)
    found = h.wait_for(s, "Array.prototype.some.call(document.querySelectorAll('%s'), function (l) {"
                          " return l.querySelector('.address-main').textContent === %s; })" % (SUGGESTIONS, jsq(LANDMARK)),
                       8000)
    if found:
        at = s.run("var li = Array.prototype.find.call(document.querySelectorAll(arguments[0]), function (l) {"
                   " return l.querySelector('.address-main').textContent === arguments[1]; });"
                   " var r = li.getBoundingClientRect(); done([r.left + 20, r.top + r.height / 2]);".replace(
                       "arguments[1]", jsq(LANDMARK)), SUGGESTIONS)
        pointer(s, *at)
    return bool(found)


def image_point(s, fx, fy):
    img = rect(s, "[data-testid=canvas-image]")
    return [img[0] + fx * img[2], img[1] + fy * img[3]]


def open_sample(h, s, sample, total):
    click_text(s, WELCOME + " button", "Try a sample photo")
    ok = (h.wait_for(s, "%s === %s" % (FOLDER, jsq(sample)), 20000) and step_shown(h, s, 1, total, 20000)
          and state(s, "project", "s.activeTab") == "info")
    h.wait_for(s, "!document.querySelector('[data-testid=walkthrough-loading]')", 10000)
    h.wait_for(s, "false", 500)
    return ok


def flight_data(h, fakes, sink, sample, sample_photo):
    s, dialogs, messages = start(h, fakes, sink)
    h.check("signed in, the first start shows the welcome card", exists(s, WELCOME))
    fakes.clear_log()
    h.check("\"Try a sample photo\" opens the sample at \"Step 1 of 6\" on Info", open_sample(h, s, sample, 6))
    ref = exiftool_n(sample_photo)
    lat_lon = info_lat_lon(s)
    h.check("Info's Latitude and Longitude are ExifTool's to 6 decimals",
            lat_lon == ["%.6f" % ref["GPSLatitude"], "%.6f" % ref["GPSLongitude"]], (lat_lon, ref))
    shot(h, s, "signed-1-info")

    next_step(h, s)
    box = "#onboarding-anchor-address [data-testid=origin-address-box]"
    h.check("\"Next\" leads to \"Step 2 of 6\" on POI Search, the address card's search box ready",
            step_shown(h, s, 2, 6) and state(s, "project", "s.activeTab") == "poi-search"
            and h.wait_for(s, "document.querySelector('%s input') && !document.querySelector('%s input').disabled"
                           % (box, box), 5000)
            and not exists(s, "[data-testid=address-local-note]"))
    h.wait_for(s, "false", 400)
    h.check("signed in, step 2 keeps its own wording",
            text(s, CARD + " .wt-text") == "Search “Riverstage” and select it from the list: distances and travel times"
            " are measured from it.", text(s, CARD + " .wt-text"))
    shot(h, s, "signed-2-address")
    picked = search_landmark(h, s, box)
    h.check("typing \"Riverstage\" in the card offers it; picking it sets the shoot origin and shows \"Step 3 of 6\"",
            picked and step_shown(h, s, 3, 6)
            and (state(s, "folderOrigin", "s.origin") or {}).get("name") == LANDMARK,
            (picked, state(s, "folderOrigin", "s.origin")))
    auth = [r["headers"].get("authorization") for r in fakes.requests("api", "GET", "/places/autocomplete")]
    h.check("the autocomplete went out with the session's token", auth and all(a and a.startswith("Bearer ") for a in auth),
            auth)
    pin = h.wait_for(s, "document.querySelector('[data-testid=anchor-marker]')", 8000)
    h.wait_for(s, "false", 400)
    tip = s.run("var b = document.querySelector('[data-testid=anchor-marker]').getBoundingClientRect();"
                " done([b.left + b.width / 2, b.bottom]);") if pin else None
    want = image_point(s, *MARK)
    h.check("the house pin stands within 2 px of 44 % / 78.5 % of the shown image",
            tip is not None and abs(tip[0] - want[0]) <= 2 and abs(tip[1] - want[1]) <= 2, (tip, want))
    h.check("signed in, step 3 keeps its own wording on POI Search",
            text(s, CARD + " .wt-text").startswith("Pick categories — schools, parks, transport — and Velmorant discovers")
            and state(s, "project", "s.activeTab") == "poi-search", text(s, CARD + " .wt-text"))
    shot(h, s, "signed-3-pois")

    if not s.run("done(!document.querySelector('[data-testid=ps-search]').disabled);"):
        click(s, "[data-testid=ps-categories] [data-category=parks]")
    click(s, "[data-testid=ps-search]")
    rows = h.wait_for(s, "document.querySelector('[data-testid=ps-row] [data-testid=ps-add-one]')", 10000)
    first = s.run("done(document.querySelector('[data-testid=ps-row]').dataset.placeId);") if rows else None
    if rows:
        click(s, "[data-testid=ps-row] [data-testid=ps-add-one]")
    h.check("POI Search finds the sample's places; \"+ Add\" on one leads to \"Step 4 of 6\" on POIs in image",
            rows and step_shown(h, s, 4, 6) and state(s, "project", "s.activeTab") == "pois-in-image"
            and [p.get("placeId") for p in state(s, "project", "s.places")] == [first],
            (first, state(s, "project", "s.places")))
    added = state(s, "project", "s.places")[0]["id"]
    shown = state(s, "project", "s.shown")
    enabled = lambda: state(s, "project", "(s.edits[%s] || {}).enabledPoiIds || []" % jsq(shown))  # noqa: E731
    eye = "[data-testid=place-card][data-place-id=%s] [data-testid=place-show]" % jsq(added)
    h.wait_for(s, "document.querySelector(%s)" % jsq(eye), 5000)
    h.check("\"+ Add\" puts the place on the shown photo, so \"select\" offers \"Next\" at once",
            h.wait_for(s, "document.querySelector('[data-testid=walkthrough-next]')", 3000) and enabled() == [added],
            enabled())
    # Hiding it (its eye) brings the gate back.
    click(s, eye)
    h.wait_for(s, "!document.querySelector('[data-testid=walkthrough-next]')", 3000)
    h.check("with no place enabled, \"Tick at least one place\" stands in for the button",
            enabled() == [] and text(s, "[data-testid=walkthrough-hint]") == "Tick at least one place"
            and not exists(s, "[data-testid=walkthrough-next]"), (enabled(), text(s, "[data-testid=walkthrough-hint]")))
    shot(h, s, "signed-4-select-gated")
    click(s, eye)
    h.check("showing the place on the photo (its eye) brings \"Next\"",
            h.wait_for(s, "document.querySelector('[data-testid=walkthrough-next]')", 3000) and enabled() == [added]
            and not exists(s, "[data-testid=walkthrough-hint]"), enabled())
    shot(h, s, "signed-4-select")
    next_step(h, s)
    h.check("\"Step 5 of 6\" on Profile with \"Looks good → next\"",
            step_shown(h, s, 5, 6) and state(s, "project", "s.activeTab") == "profile"
            and text(s, "[data-testid=walkthrough-next]") == "Looks good → next")
    shot(h, s, "signed-5-style")
    next_step(h, s)
    step_shown(h, s, 6, 6)
    h.wait_for(s, "false", 500)
    btn, card = rect(s, "#tour-export-btn"), rect(s, CARD)
    h.check("\"Step 6 of 6\": the card stands 16 px below #tour-export-btn",
            step_shown(h, s, 6, 6, 500) and card is not None and btn is not None
            and abs(card[1] - (btn[1] + btn[3] + 16)) < 0.6, (card, btn))
    shot(h, s, "signed-6-export")

    dest = os.path.join(h.tmp(), "delivered")
    os.makedirs(dest)
    click(s, "#tour-export-btn")
    h.check("the export dialog swaps the card for the side note",
            h.wait_for(s, "document.querySelector('[data-testid=walkthrough-export-note]') && !document.querySelector('%s')"
                       % CARD))
    shot(h, s, "signed-export-note")
    dialogs.push(dest)
    messages.push("ok", "ok", "ok")
    click_text(s, "[role=dialog] button", "Browse")
    h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % jsq(dest))
    click(s, "[data-testid=export-run]")
    h.check("exporting to the scripted folder writes there and shows the explore card",
            h.wait_for(s, "%s === 'explore'" % STAGE, 90000) and os.listdir(dest) != [], os.listdir(dest))
    shot(h, s, "signed-explore")
    click_text(s, "[data-testid=walkthrough-explore] button", "Start creating")
    h.check("\"Start creating\" closes it", h.wait_for(s, "%s === 'closed'" % STAGE))
    h.wait_for(s, "false", 1000)

    auto = ["onboarding_started", {"via": "auto"}]
    steps = [["onboarding_step_completed", {"step": st, "sample": True}]
             for st in ("info", "address", "pois", "select", "style", "export")]
    want = [["onboarding_started", {"via": "sample"}]] + steps + [["onboarding_completed", {"sample": True}]]

    def after_auto(got):
        return got[got.index(auto) + 1:] if auto in got else got

    got = sink.onboarding_when(lambda got: auto in got and after_auto(got) == want)
    h.check("after the automatic start the sink gets: started {sample}, the six steps {sample}, completed {sample}",
            auto in got and after_auto(got) == want, got)
    h.check("\"%s\" is \"1\"" % DONE, storage(s, DONE) == "1")
    inner = os.path.join(sample, ".velmorant")
    velmors = [n for n in os.listdir(sample) if n.endswith(".velmor")] + (os.listdir(inner) if os.path.isdir(inner) else [])
    last = storage(s, "velmorant_last_folder")
    h.check("no sidecar in the sample folder; \"velmorant_last_folder\" absent", velmors == [] and last is None,
            (velmors, last))
    paths = [r["path"] for r in fakes.log()]
    banned = [p for p in paths if any(b in p for b in BANNED)]
    h.check("no learning signal, export tracking, folder address, AI edit or alignment request in the signed-in run",
            banned == [], banned)
    h.close(s)


def calibration(h, fakes, sink, sample):
    s, _dialogs, _messages = start(h, fakes, sink, {"velmorant_exif_first": "off"})
    h.check("calibration mode: the sample opens at \"Step 1 of 7\"", open_sample(h, s, sample, 7))
    shot(h, s, "signed-cal-1-info")
    next_step(h, s)
    h.check("\"Step 2 of 7\" on Calibrate with the marked point",
            step_shown(h, s, 2, 7) and state(s, "project", "s.activeTab") == "calibrate"
            and h.wait_for(s, "document.querySelector('[data-testid=walkthrough-marked-point]')"))
    h.wait_for(s, "false", 500)
    shot(h, s, "signed-cal-2-calibrate")
    pointer(s, *image_point(s, *MARK))
    h.check("a click on the marked point places the anchor: \"Step 3 of 7\"", step_shown(h, s, 3, 7))
    h.wait_for(s, "false", 400)
    shot(h, s, "signed-cal-3-address")
    shown = state(s, "project", "s.shown")
    since = len(h.commands(s))
    picked = search_landmark(h, s, "[data-testid=anchor-address]")
    cal = h.wait_for(s, "(window.__velmorantTest.stores.project.getState().edits[%s] || {}).calibration || null"
                        % jsq(shown), 10000)
    calls = [c for c in h.commands(s, since) if c["name"] == "calibrate_anchor"]
    h.check("searching \"Riverstage\" calibrates (calibrate_anchor) with yaw and pitch offsets within 0.5° of zero",
            picked and len(calls) == 1 and calls[0].get("ok") and cal is not None
            and abs(cal["yawOffset"]) <= 0.5 and abs(cal["pitchOffset"]) <= 0.5, (picked, calls, cal))
    h.check("and advances to \"Step 4 of 7\" on POI Search",
            step_shown(h, s, 4, 7) and state(s, "project", "s.activeTab") == "poi-search")
    h.wait_for(s, "false", 400)
    shot(h, s, "signed-cal-4-pois")
    click(s, "button[aria-label='Skip walkthrough']")
    h.wait_for(s, "%s === 'closed'" % STAGE)
    h.close(s)


def run(h):
    sink = Sink()
    fakes = h.fakes()
    sample, sample_photo, made = sample_folder(h)
    try:
        flight_data(h, fakes, sink, sample, sample_photo)
        calibration(h, fakes, sink, sample)
    finally:
        sink.close()
        remove_stand_in(made)
