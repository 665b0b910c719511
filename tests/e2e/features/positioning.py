"""Camera model and positioning in the real app. Flight-data mode: the GPS
set's notices (in order, exact texts), the before-a-fix move-aside, Info's
camera and heading, the flight data's calibration kept in step, Calibrate
hidden, Correct all POIs with the corrected line's Reset. Calibration mode
against the loopback account and web API: Set Anchor Point, the banner, the
ring, one biased autocomplete request, a calibration the native projection
confirms, the anchor renamed in place, the fine tune, reuse on the next photo
with Escape, a far address refused with its hint; and the local session's
address box, which sends nothing."""
import json
import math
import os
import sys

from features._photos import INFO_ROWS, info_rows_expected, linked_copy, photo_set, shot
from features._ui import (APP_SHOWN, click, element, exists, online, open_folder, reload, set_state, set_storage,
                          state, storage, text, tooltip)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "metadata", "fixtures"))
import make_fixtures as mf  # noqa: E402

PLACE = (47.376887, 8.541694)
# These sessions are local (no account): the advice to place by hand is left
# out, since calibrating by hand needs address search. Signed in it follows
# each of these texts (" To place them by hand, turn off Pins from flight data in Settings.").
BY_HAND = ""
NO_FIX = ("This photo's GPS position was recorded before the drone had a GPS fix, so nothing can be placed on it."
          " Photos taken once the drone shows a GPS fix carry their real position.")
HEMISPHERE = ("This photo's GPS position has no N/S or E/W letters, so Velmorant can't tell which hemisphere it was"
              " taken in. Ask whoever edited the photo to keep the GPS letters, or open the original file from the"
              " drone.")


def disagree(which, used):
    return ("warning", "GPS Copies Disagree",
            "This photo carries two GPS positions more than 1 km apart (%s). Velmorant uses the %s; check the labels,"
            " or open the original file from the drone." % (which, used))


DESCRIPTION = 'DJI Mavic 2 Pro - Hasselblad L1D-20c (1" sensor)'

# Each photo of the GPS set and its notices in flight-data mode, in order.
GPS_NOTICES = {
    "no-fix.jpg": [("error", "GPS Recorded Before a Fix", NO_FIX)],
    "no-hemisphere.jpg": [("error", "GPS Without Hemisphere", HEMISPHERE)],
    "copies-camera-drone.jpg": [disagree("the camera's and the drone's", "camera's")],
    "copies-camera-xmp.jpg": [disagree("the camera's and the copy an editing app kept", "camera's")],
    "copies-drone-xmp.jpg": [disagree("the drone's flight data and the copy an editing app kept", "drone's")],
    "flight-data-position.jpg": [],
    "xmp-position.jpg": [],
    "unknown-camera.jpg": [("error", "Unknown Camera",
                            "The camera \"AV-3 Pro\" is not in Velmorant's camera list, so its field of view is"
                            " unknown and labels can't be placed." + BY_HAND)],
    "aircraft-heading-only.jpg": [("error", "Can't Position Places",
                                   "This photo has the aircraft heading but no camera (gimbal) heading, so places"
                                   " can't be positioned on it yet." + BY_HAND)],
    "relative-altitude-zero.jpg": [("error", "Can't Position Places",
                                    "This photo has no altitude in its EXIF, so places can't be positioned on it."
                                    + BY_HAND)],
    "headings-apart.jpg": [("warning", "Headings Disagree",
                            "The aircraft and gimbal headings differ by 50.0 degrees (more than 45): the aircraft"
                            " heading is used, check the pins.")],
    "no-focal-length.jpg": [("warning", "Focal Length Assumed",
                             "No focal length in the EXIF: the %s default (10.26 mm) is used." % DESCRIPTION)],
    "no-gps.jpg": [("error", "Missing Image Metadata",
                    "EXIF data is incomplete or missing. POI positioning requires GPS and camera metadata from your"
                    " drone.")],
}

NOTICES = ("Array.prototype.map.call(document.querySelectorAll('[data-testid=notice]'), function (n) {"
           " return [/notice-(error|warning|info)/.exec(n.className)[1], n.querySelector('.notice-title').textContent,"
           " n.querySelector('.notice-message').textContent]; })")
ALL_EXIF = "window.__velmorantTest.stores.photos.getState().photos.every(function (p) { return p.exif !== undefined; })"
STATUS = "(document.querySelector('[data-testid=calibration-state]') || {}).textContent || null"
BANNER = "(document.querySelector('[data-testid=anchor-banner]') || {}).textContent || null"


def probe(s, path):
    return s.run("done(window.__velmorantTest.positioning.calibration(arguments[0]));", path)


def fields(s, path):
    return s.run("done(window.__velmorantTest.positioning.projectionFields(arguments[0]));", path)


def native_project(s, params):
    """The native projection itself (not through the interface)."""
    return s.run("window.__VELMORANT__.invoke('project_pois_to_image', {params: arguments[0]}).then("
                 "function (e) { done(e); }, function (e) { done({ok: false, error: String(e)}); });", params)


def project_point(s, path, lat, lon, yaw, pitch):
    params = dict(fields(s, path), pois=[{"id": "p", "name": "p", "lat": lat, "lon": lon}], yaw_offset=yaw,
                  pitch_offset=pitch)
    e = native_project(s, params)
    value = e.get("value") if e and e.get("ok") else None
    return (value[0]["x"], value[0]["y"]) if value else None


def show(s, path):
    set_state(s, "project", {"shown": path, "selected": [path]})


def wait_shown(h, s, name):
    """Waits until the Info tab names the photo (the panel shows it)."""
    return h.wait_for(s, "(function () { var r = %s; return r.length && r[0][1] === %s; })()"
                      % (INFO_ROWS, json.dumps(name)), 10000)


def screen_point(s, u, v):
    """Where a photo pixel lies on the screen (the overlay layer is the photo's rectangle)."""
    return s.run("var b = document.querySelector('[data-testid=canvas-overlays]').getBoundingClientRect();"
                 " var f = arguments[2]; done([b.left + arguments[0] * b.width / f[0], b.top + arguments[1] * b.height / f[1]]);",
                 u, v, [photo_width(s), photo_height(s)])


def photo_width(s):
    return s.run("var p = window.__velmorantTest.stores.photos.getState().photos.find(function (p) {"
                 " return p.path === window.__velmorantTest.stores.project.getState().shown; }); done(p.exif.image_width);")


def photo_height(s):
    return s.run("var p = window.__velmorantTest.stores.photos.getState().photos.find(function (p) {"
                 " return p.path === window.__velmorantTest.stores.project.getState().shown; }); done(p.exif.image_height);")


def pointer(s, x, y, clicks=1):
    acts = [{"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y))}]
    for _ in range(clicks):
        acts += [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": acts}]})


def click_photo(s, u, v):
    x, y = screen_point(s, u, v)
    pointer(s, x, y)


def type_into(s, css, keys):
    s.cmd("POST", "/element/%s/value" % element(s, css), {"text": keys})


def burst_type(s, css, text):
    """Types `text` one character after another within one page script: a
    burst of keystrokes well inside the box's 300 ms, however loaded the
    machine is (WebDriver's own typing may pause between keys)."""
    s.run("var el = document.querySelector(arguments[0]); el.focus();"
          " var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
          " for (var i = 1; i <= arguments[1].length; i++) { set.call(el, arguments[1].slice(0, i));"
          " el.dispatchEvent(new Event('input', {bubbles: true})); } done(true);", css, text)


def real_key(s, value):
    s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "kb", "actions": [
        {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})


def button(s, label):
    """A button of the Calibrate tab by its text."""
    return ("Array.prototype.find.call(document.querySelectorAll('[data-testid=calibrate-tab] button'),"
            " function (b) { return b.textContent.trim() === %s; })" % json.dumps(label))


def click_button(s, label):
    return s.run("var b = (%s); if (!b) { done(false); } else { b.click(); done(true); }" % button(s, label))


def commands_named(h, s, name, since=0):
    return [c for c in h.commands(s, since) if c["name"] == name]


# ---------------------------------------------------------------- flight-data mode

def flight_data(h, P):
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    folder = linked_copy(P["gps"], os.path.join(h.tmp(), "gps"))
    names = sorted(GPS_NOTICES)
    open_folder(h, s, folder, len(names))
    h.wait_for(s, ALL_EXIF, 20000)
    click(s, "#tour-tab-info")

    wrong = {}
    for name in names:
        path = os.path.join(folder, name)
        show(s, path)
        wait_shown(h, s, name)
        got = [tuple(n) for n in s.run("done(%s);" % NOTICES)]
        if got != GPS_NOTICES[name]:
            wrong[name] = got
        if GPS_NOTICES[name]:
            shot(h, s, "notices-" + name[:-4], 250)
    h.check("each photo of the GPS set shows its notices in order, with the exact texts (13 photos)", not wrong, wrong)

    nofix = os.path.join(folder, "no-fix.jpg")
    e = state(s, "photos", "s.photos.find(function (p) { return p.path === %s; }).exif" % json.dumps(nofix))
    raw = [c for c in commands_named(h, s, "read_exif") if c["args"]["path"] == nofix]
    h.check("a position at 0.5/0.5 is moved aside as the metadata arrives (kept as gps_no_fix), nothing projected",
            raw and raw[0]["answer"]["lat"] == 0.5 and e["lat"] is None and e["lon"] is None
            and e["gps_no_fix"] == {"lat": 0.5, "lon": 0.5} and e["gps_source"] is None
            and (probe(s, nofix) or {}).get("calibration") is None, (e, probe(s, nofix)))

    apart = os.path.join(folder, "headings-apart.jpg")
    show(s, apart)
    wait_shown(h, s, "headings-apart.jpg")
    rows = dict(map(tuple, s.run("done(%s);" % INFO_ROWS)))
    h.check("Info: the camera list's description and the heading in use (the aircraft's)",
            rows.get("Camera") == DESCRIPTION and rows.get("Heading in use") == "60.0°", rows)
    show(s, os.path.join(folder, "unknown-camera.jpg"))
    wait_shown(h, s, "unknown-camera.jpg")
    rows = dict(map(tuple, s.run("done(%s);" % INFO_ROWS)))
    h.check("Info: an unknown camera shows its make and model (the model text lacks the make)",
            rows.get("Camera") == "Aerivo AV-3 Pro", rows)

    cal = {n: probe(s, os.path.join(folder, n)) for n in names}
    passing = {n for n in names if (cal[n] or {}).get("calibrationSource") == "exif"}
    h.check("the flight data's calibration is kept on exactly the photos that pass the check",
            passing == {"copies-camera-drone.jpg", "copies-camera-xmp.jpg", "copies-drone-xmp.jpg",
                        "flight-data-position.jpg", "xmp-position.jpg", "headings-apart.jpg", "no-focal-length.jpg"}
            and cal["headings-apart.jpg"]["calibration"] == {"yawOffset": 50, "pitchOffset": 0}
            and abs(cal["flight-data-position.jpg"]["calibration"]["yawOffset"] - 1.5) < 1e-9, cal)
    h.check("flight-data mode: no Calibrate tab", not exists(s, "#tour-tab-calibrate"))
    set_state(s, "project", {"activeTab": "calibrate"})
    h.check("…and a switch to Calibrate shows POI Search",
            h.wait_for(s, "document.querySelector('#tour-tab-poi-search[aria-selected=true]')")
            and not exists(s, "[data-testid=calibrate-tab]"))

    # Correct all POIs and the corrected line.
    fdp = os.path.join(folder, "flight-data-position.jpg")
    show(s, fdp)
    click(s, "#tour-tab-pois-in-image")
    panel = h.wait_for(s, "document.querySelector('[data-testid=correct-all]') &&"
                          " document.querySelector('[data-testid=correct-all]').innerText")
    h.check("\"POIs in image\" starts with Correct all POIs (on) and its line, no corrected line from the flight data",
            panel and "Correct all POIs" in panel
            and text(s, "[data-testid=correct-all-line]") == "Drag one dot onto its place: all POIs follow. Turn off to move one."
            and not exists(s, "[data-testid=corrected]"), panel)
    click(s, "[data-testid=correct-all] .switch")
    h.check("switched off: its other line, stored on this device",
            h.wait_for(s, "document.querySelector('[data-testid=correct-all-line]').textContent === 'Dragging moves POIs individually.'")
            and storage(s, "velmorant_correct_all_pois") == "off")
    click(s, "[data-testid=correct-all] .switch")
    h.wait_for(s, "document.querySelector('[data-testid=correct-all] .switch[data-state=checked]')")
    edits = state(s, "project", "s.edits")
    edits[fdp] = {"calibration": {"yawOffset": 1.5 + 1.24, "pitchOffset": -0.44}, "calibrationSource": "poi"}
    set_state(s, "project", {"edits": edits})
    line = h.wait_for(s, "(document.querySelector('[data-testid=corrected] .corrected-text') || {}).textContent")
    h.check("a camera turned by a drag: \"Corrected from the flight data: heading +1.2°, pitch -0.4°\"",
            line == "Corrected from the flight data: heading +1.2°, pitch -0.4°", line)
    tip = tooltip(h, s, "[data-testid=corrected] button")
    h.check("Reset's tooltip", tip == "Put every POI back where the flight data places it", tip)
    shot(h, s, "correct-all")
    click(s, "[data-testid=corrected] button")
    h.check("Reset: back to the flight data's calibration, the line gone",
            h.wait_for(s, "!document.querySelector('[data-testid=corrected]')")
            and probe(s, fdp)["calibrationSource"] == "exif"
            and abs(probe(s, fdp)["calibration"]["yawOffset"] - 1.5) < 1e-9, probe(s, fdp))


# ---------------------------------------------------------------- calibration mode

def calibration_mode(h, P):
    fakes = h.fakes()
    fakes.account(signedIn=True)
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7",
                    "velmorant_exif_first": "off", "velmorant_api_base": fakes.urls["api"],
                    "velmorant_test_hosts": json.dumps(fakes.test_hosts(account=True))})
    reload(h, s, "document.querySelector('[data-testid=start-screen]')")
    folder = linked_copy(P["calib"], os.path.join(h.tmp(), "calib"))
    photos = [os.path.join(folder, n) for n in ("calib1.jpg", "calib2.jpg", "calib3.jpg")]
    open_folder(h, s, folder, 3)
    h.wait_for(s, ALL_EXIF, 20000)
    first = photos[0]
    show(s, first)
    click(s, "#tour-tab-calibrate")
    h.wait_for(s, "document.querySelector('[data-testid=canvas-image]') && document.querySelector('[data-testid=canvas-image]').complete")
    status = h.wait_for(s, STATUS)
    page = s.run("done(document.querySelector('[data-testid=calibrate-tab]').innerText);")
    h.check("no anchor: \"Not calibrated\", the explanation and \"Set Anchor Point\"; \"Anchor Point\" and a collapsed \"Fine Tuning\"",
            status == "Not calibrated"
            and "Calibration maps the image to real-world coordinates, enabling accurate POI placement." in page
            and s.run("done(!!(%s));" % button(s, "Set Anchor Point"))
            and "ANCHOR POINT" in page.upper() and "FINE TUNING" in page.upper()
            and not exists(s, "[data-testid=fine-yaw]"), page)
    shot(h, s, "calibrate-not-calibrated")

    # The place the fake details answer, and where the camera turned by (+6°, -2°) shows it.
    north, east = 160 * math.cos(math.radians(28)), 160 * math.sin(math.radians(28))
    anchor = mf.offset(*PLACE, north, east)
    uv = project_point(s, first, anchor[0], anchor[1], 6, -2)
    h.check("the native projection puts the address inside the photo", uv is not None, uv)
    fakes.scenario("api", "GET /places/details", {"status": 200, "body": {
        "lat": anchor[0], "lon": anchor[1], "name": "Town Hall", "address": "1 Main St, Zurich"}})

    click_button(s, "Set Anchor Point")
    banner = h.wait_for(s, BANNER)
    h.check("Set Anchor Point: the banner over the photo, the button reads \"Click on the image...\"",
            banner == "Click on a known point in the image"
            and s.run("done(!!(%s));" % button(s, "Click on the image...")), banner)
    shot(h, s, "anchor-mode-banner")
    click_photo(s, *uv)
    status = h.wait_for(s, "(%s) === 'Anchor placed' && (%s)" % (STATUS, STATUS))
    pending = probe(s, first)
    h.check("a click: \"Anchor placed\", the ring at the click with its note, the banner gone, the anchor pending",
            status == "Anchor placed" and exists(s, "[data-testid=anchor-ring]") and not exists(s, "[data-testid=anchor-banner]")
            and text(s, "[data-testid=ring-note]") == "The ring marks the point until you pick an address. It does not appear in exports."
            and pending["anchor"]["lat"] == 0 and abs(pending["anchor"]["pixelX"] - uv[0]) < 4
            and abs(pending["anchor"]["pixelY"] - uv[1]) < 4 and pending.get("calibration") is None, (status, pending))
    h.check("\"Now search for the anchor's real-world address:\" and the box, no \"Use:\" yet",
            "Now search for the anchor's real-world address:" in s.run("done(document.querySelector('[data-testid=calibrate-tab]').innerText);")
            and s.run("done(document.querySelector('[data-testid=anchor-address] input').placeholder);") == "Search anchor address..."
            and not exists(s, "[data-testid=use-last]"))
    shot(h, s, "anchor-placed-ring")

    fakes.clear_log("api")
    burst_type(s, "[data-testid=anchor-address] input", "Town")
    h.wait_for(s, "document.querySelectorAll('[data-testid=address-suggestions] li').length === 3")
    h.wait_for(s, "false", 700)
    asked = fakes.requests("api", "GET", "/places/autocomplete")
    h.check("typing a burst of 4 keys: one autocomplete request, biased to the drone's position, with the session token",
            len(asked) == 1 and asked[0]["query"].get("input") == "Town"
            and abs(float(asked[0]["query"].get("lat", 0)) - PLACE[0]) < 1e-6
            and abs(float(asked[0]["query"].get("lon", 0)) - PLACE[1]) < 1e-6
            and asked[0]["headers"].get("authorization") == "Bearer tok-e2e", asked)
    shot(h, s, "suggestions")
    since = len(h.commands(s))
    pick = s.run("var li = Array.prototype.find.call(document.querySelectorAll('[data-testid=address-suggestions] li'),"
                 " function (l) { return l.querySelector('.address-main').textContent === 'Town Near'; });"
                 " var r = li.getBoundingClientRect(); done([r.left + 20, r.top + r.height / 2]);")
    pointer(s, *pick)
    status = h.wait_for(s, "(%s) === 'Calibrated' && (%s)" % (STATUS, STATUS), 10000)
    got = probe(s, first)
    calls = commands_named(h, s, "calibrate_anchor", since)
    h.check("a pick: calibrate_anchor with the address, the click and the flight yaw; \"Calibrated\"",
            status == "Calibrated" and len(calls) == 1
            and calls[0]["args"]["params"]["anchor_lat"] == anchor[0]
            and calls[0]["args"]["params"]["click_x"] == got["anchor"]["pixelX"]
            and calls[0]["args"]["params"]["flight_yaw"] == 20.5, (status, calls))
    h.check("the anchor: the click, the address's position, named by the suggestion, its address and place id; no ring",
            got["anchor"]["name"] == "Town Near" and got["anchor"]["address"] == "1 Main St, Zurich"
            and got["anchor"]["lat"] == anchor[0] and got["anchor"].get("placeId") == "p-near"
            and got["anchorLabelOffset"] == -176 and got.get("calibrationSource") is None
            and not exists(s, "[data-testid=anchor-ring]"), got)
    c = got["calibration"]
    back = project_point(s, first, anchor[0], anchor[1], c["yawOffset"], c["pitchOffset"])
    miss = math.hypot(back[0] - got["anchor"]["pixelX"], back[1] - got["anchor"]["pixelY"]) if back else None
    h.check("the native projection with the stored offsets puts the address within 1 px of the click",
            miss is not None and miss < 1.0 and abs(c["yawOffset"] - 6) < 0.6 and abs(c["pitchOffset"] + 2) < 0.6,
            (c, miss))
    shot(h, s, "calibrated")

    # Places are projected with the calibration, and again with the fine tune.
    since = len(h.commands(s))
    set_state(s, "project", {"places": [{"id": "school", "name": "School", "lat": anchor[0] + 0.001,
                                         "lon": anchor[1], "address": ""}]})
    h.wait_for(s, "(window.__velmorantCommands || []).slice(%d).some(function (c) {"
                  " return c.name === 'project_pois_to_image' && c.end !== null; })" % since)
    proj = commands_named(h, s, "project_pois_to_image", since)
    h.check("a new place: projected with the stored offsets",
            proj and abs(proj[-1]["args"]["params"]["yaw_offset"] - c["yawOffset"]) < 1e-9
            and h.wait_for(s, "window.__velmorantTest.positioning.calibration(%s).projectedPois.length === 1"
                           % json.dumps(first)), proj[-1:])
    click(s, "[data-testid=fine-tuning] .cal-collapse")
    h.wait_for(s, "document.querySelector('[data-testid=fine-yaw] [role=slider]')")
    since = len(h.commands(s))
    s.run("document.querySelector('[data-testid=fine-yaw] [role=slider]').focus(); done(true);")
    for _ in range(5):
        real_key(s, "\uE014")  # right arrow
    h.wait_for(s, "document.querySelector('[data-testid=fine-yaw-value]').textContent === '+0.5°'")
    h.wait_for(s, "false", 300)
    proj = commands_named(h, s, "project_pois_to_image", since)
    h.check("Fine Tuning: the yaw slider shows \"+0.5°\" and projects again with the offset less the fine tune",
            text(s, "[data-testid=fine-yaw-value]") == "+0.5°" and probe(s, first)["yawFineTune"] == 0.5
            and proj and abs(proj[-1]["args"]["params"]["yaw_offset"] - (c["yawOffset"] - 0.5)) < 1e-9,
            [p["args"]["params"]["yaw_offset"] for p in proj])
    shot(h, s, "fine-tuning")
    click_button(s, "Reset offsets")
    h.wait_for(s, "document.querySelector('[data-testid=fine-yaw-value]').textContent === '+0.0°'")

    # The anchor's name edited in place.
    x, y = s.run("var r = document.querySelector('[data-testid=anchor-name]').getBoundingClientRect();"
                 " done([r.left + 30, r.top + r.height / 2]);")
    pointer(s, x, y, clicks=2)
    h.wait_for(s, "document.activeElement && document.activeElement.dataset.testid === 'anchor-name-input'")
    type_into(s, "[data-testid=anchor-name-input]", "Town Hall\uE007")
    h.check("a double-click edits the anchor's name in place; Enter commits",
            h.wait_for(s, "(document.querySelector('[data-testid=anchor-name]') || {}).textContent === 'Town Hall'")
            and probe(s, first)["anchor"]["name"] == "Town Hall", probe(s, first)["anchor"])

    # The next photo reuses the address and waits for its click.
    show(s, photos[1])
    reuse = h.wait_for(s, "(document.querySelector('[data-testid=reusing]') || {}).textContent || null")
    banner = h.wait_for(s, BANNER)
    h.check("the next photo: \"Reusing: Town Near\", its line, and anchor mode entered by itself",
            reuse == "Reusing: Town Near" and banner == "Click on a known point in the image"
            and "Click this same point where it appears in this image." in s.run("done(document.querySelector('[data-testid=calibrate-tab]').innerText);")
            and s.run("done(!!(%s));" % button(s, "Click on the image...")) and s.run("done(!!(%s));" % button(s, "Use a different point")),
            (reuse, banner))
    shot(h, s, "calibrate-reusing")
    s.run("document.activeElement && document.activeElement.blur(); done(true);")
    real_key(s, "\uE00C")  # Escape
    h.check("Escape leaves anchor placement", h.wait_for(s, "!document.querySelector('[data-testid=anchor-banner]')")
            and s.run("done(!!(%s));" % button(s, "Click the known point")))

    # A far address clicked where no turn of the camera fits: the hint, nothing stored.
    third = photos[2]
    show(s, third)
    h.wait_for(s, BANNER)
    click_button(s, "Use a different point")
    h.wait_for(s, "(%s) && !document.querySelector('[data-testid=reusing]')" % BANNER)
    click_photo(s, 2000, 2900)
    h.wait_for(s, "(%s) === 'Anchor placed'" % STATUS)
    h.check("a pending anchor offers \"Use: Town Near\"", text(s, "[data-testid=use-last]") == "Use: Town Near",
            text(s, "[data-testid=use-last]"))
    far = mf.offset(*PLACE, 30000, 0)
    fakes.scenario("api", "GET /places/details", {"status": 200, "body": {
        "lat": far[0], "lon": far[1], "name": "Main St", "address": "1 Main St, Faraway"}})
    burst_type(s, "[data-testid=anchor-address] input", "Main")
    h.wait_for(s, "document.querySelectorAll('[data-testid=address-suggestions] li').length === 3")
    since = len(h.commands(s))
    pick = s.run("var li = document.querySelector('[data-testid=address-suggestions] li:nth-child(3)');"
                 " var r = li.getBoundingClientRect(); done([r.left + 20, r.top + r.height / 2]);")
    pointer(s, *pick)
    toast = h.wait_for(s, "(document.querySelector('[data-testid=calibration-toast]') || {}).textContent || null")
    calls = commands_named(h, s, "calibrate_anchor", since)
    after = probe(s, third)
    h.check("an address 30 km away that no turn fits: unsolved, the hint with \"about 30 km\" and \"suburb\", nothing stored",
            calls and calls[0]["answer"].get("solved") is False and toast
            and toast.startswith('The address found ("1 Main St, Faraway") is about 30 km from where this photo was taken')
            and "different suburb with the same street name" in toast
            and after["anchor"]["lat"] == 0 and after.get("calibration") is None
            and "[Calibrate] Anchor pair unsolvable (beyond plausibility caps) — calibration not stored" in h.console(s),
            (toast, calls[:1], after))
    shot(h, s, "far-address-hint")
    click_button(s, "Cancel")
    h.check("Cancel resets the photo", h.wait_for(s, "(%s) === 'Not calibrated'" % STATUS) and probe(s, third) == {})

    show(s, first)
    h.wait_for(s, "(%s) === 'Calibrated'" % STATUS)
    h.check("the anchor's label at its default place: no \"Reset position\"",
            not s.run("done(!!(%s));" % button(s, "Reset position")))
    edits = state(s, "project", "s.edits")
    edits[first]["anchorLabelOffset"] = -90
    set_state(s, "project", {"edits": edits})
    h.wait_for(s, button(s, "Reset position"))
    click_button(s, "Reset position")
    h.check("a moved anchor label: \"Reset position\" puts it back at its default (-176 for 4000 px)",
            h.wait_for(s, "!(%s)" % button(s, "Reset position")) and probe(s, first)["anchorLabelOffset"] == -176,
            probe(s, first))
    click_button(s, "Reset")
    h.check("Reset: \"Not calibrated\", the anchor and calibration gone",
            h.wait_for(s, "(%s) === 'Not calibrated'" % STATUS)
            and (probe(s, first) or {}).get("anchor") is None and (probe(s, first) or {}).get("calibration") is None)


def local_session(h, P):
    fakes = h.fakes()
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7",
                    "velmorant_exif_first": "off", "velmorant_api_base": fakes.urls["api"],
                    "velmorant_test_hosts": json.dumps(fakes.test_hosts(account=False))})
    reload(h, s)
    folder = linked_copy(P["calib"], os.path.join(h.tmp(), "calib"))
    open_folder(h, s, folder, 3)
    h.wait_for(s, ALL_EXIF, 20000)
    click(s, "#tour-tab-calibrate")
    h.wait_for(s, "(%s) === 'Not calibrated'" % STATUS)
    click_button(s, "Set Anchor Point")
    h.wait_for(s, BANNER)
    click_photo(s, 2100, 1400)
    h.wait_for(s, "document.querySelector('[data-testid=anchor-address] input')")
    fakes.clear_log("api")
    type_into(s, "[data-testid=anchor-address] input", "Main Street")
    h.wait_for(s, "false", 900)
    h.check("local session: the box says \"Address search needs a signed-in account.\"; typing asks nothing",
            text(s, "[data-testid=address-local-note]") == "Address search needs a signed-in account."
            and not fakes.requests("api", "GET", "/places/autocomplete")
            and not exists(s, "[data-testid=address-suggestions]"), fakes.log("api"))
    shot(h, s, "local-session")


def run(h):
    P = photo_set()
    flight_data(h, P)
    calibration_mode(h, P)
    local_session(h, P)
