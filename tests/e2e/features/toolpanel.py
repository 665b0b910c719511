"""The tool panel in the real app: the tab rail (ids, order, badge, mode
hiding), empty tab bodies, Info against ExifTool, "Failed to Read Metadata"
for a PNG without EXIF, and "Reset Image Edits" (native confirm, sidecar
deleted, log lines, cancel, disabled while the saved edits are unread)."""
import json
import os

from features._photos import INFO_ROWS, info_rows_expected, photo_set
from features._ui import (APP_SHOWN, click, exists, online, open_folder, reload, set_state, set_storage, shoot_copy,
                          state, text)

RESET = "Array.prototype.find.call(document.querySelectorAll('.info-reset-button'), function () { return true; })"


def rail(s):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll('.tab-rail [id^=tour-tab-]'),"
                 " function (e) { return e.id; }));")


def show(s, path):
    set_state(s, "project", {"shown": path, "selected": [path]})


def run(h):
    tmp = h.tmp()
    answers = h.answers(tmp, "messages")
    env = h.base_env(tmp, VELMORANT_TEST_MESSAGE=answers.env_value)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    shoot = shoot_copy(h)
    n = len(photo_set()["manifest"]["shoot"])
    open_folder(h, s, shoot, n)
    order = state(s, "photos", "s.photos.map(function (p) { return p.path; })")

    h.check("the rail in flight-data mode: the table's tabs without Calibrate, then Export",
            rail(s) == ["tour-tab-info", "tour-tab-edit", "tour-tab-ai", "tour-tab-poi-search", "tour-tab-auto-poi",
                        "tour-tab-pois-in-image", "tour-tab-boundary", "tour-tab-text", "tour-tab-profile"]
            and text(s, ".rail-export .rail-label") == "Export", rail(s))
    h.check("opening a folder switched to POI Search", exists(s, "#tour-tab-poi-search[aria-selected=true]"))
    # The photographed-address cards sit above POI Search's own heading.
    body = s.run("done((document.querySelector('.tool-body [data-testid=poi-search] .panel-heading') || {}).textContent"
                 " || null);")
    h.check("POI Search shows its body under the origin cards", body == "Nearby places", body)
    set_state(s, "project", {"edits": {order[0]: {"enabledPoiIds": ["p1", "p2", "p3"]}}})
    h.check("\"POIs in image\" carries the shown photo's enabled places as a badge",
            h.wait_for(s, "(document.querySelector('#tour-tab-pois-in-image [data-testid=pois-badge]') || {}).textContent === '3'"))

    # Info against ExifTool, for the first photo and the TIFF.
    click(s, "#tour-tab-info")
    for name in ("img1.jpg", "survey.tif"):
        path = os.path.join(shoot, name)
        show(s, path)
        want = info_rows_expected(path)
        got = h.wait_for(s, "document.querySelector('[data-testid=info-rows] dd') && "
                            "document.querySelector('[data-testid=info-rows] dd').textContent === %r && (%s)"
                         % (name, INFO_ROWS), 10000)
        h.check("Info of %s equals exiftool -n" % name, got == want, (got, want))
    h.check("Info is \"Quick EXIF\" with the walkthrough's id",
            text(s, ".info-tab .panel-heading") == "Quick EXIF" and exists(s, "#onboarding-exif"))
    h.wait_for(s, "(function (i) { return i && i.complete && i.naturalWidth > 0; })("
                  "document.querySelector('[data-testid=canvas-image]'))", 5000)
    h.screenshot(s, "info")

    png = os.path.join(shoot, "ridge.png")
    show(s, png)
    notice = h.wait_for(s, "document.querySelector('[data-testid=notice]') && "
                           "document.querySelector('[data-testid=notice]').innerText", 10000)
    h.check("a PNG without EXIF: \"Failed to Read Metadata\" (error) with its message",
            notice and "Failed to Read Metadata" in notice
            and "Could not read image metadata. The file may be corrupted or in an unsupported format." in notice
            and exists(s, ".notice-error"), notice)
    rows = h.wait_for(s, INFO_ROWS)
    h.check("…and its Info rows are N/A but the file name",
            rows and rows[0] == ["File name", "ridge.png"] and all(v == "N/A" for _, v in rows[1:]), rows)
    h.wait_for(s, "(function (i) { return i && i.complete && i.naturalWidth > 0; })("
                  "document.querySelector('[data-testid=canvas-image]'))", 5000)
    h.screenshot(s, "info-failed-metadata")

    # Reset Image Edits.
    photo = os.path.join(shoot, "img3.jpg")
    sidecar = photo + ".velmor"
    with open(sidecar, "w") as f:
        f.write('{"version": 1}')
    show(s, photo)
    h.check("no work, no Reset Image Edits", not h.wait_for(s, RESET, 500))
    set_state(s, "project", {"edits": {photo: {"anchor": {"pixelX": 10, "pixelY": 20, "lat": 47.3, "lon": 8.5,
                                                          "name": "Home", "address": ""}, "rating": 4}}})
    h.check("a photo with work offers Reset Image Edits", h.wait_for(s, RESET))
    set_state(s, "savedEdits", {"byPath": {photo: "reading"}})
    line = h.wait_for(s, "document.querySelector('.info-reset-button:disabled') && document.querySelector('.info-reset .panel-line').textContent")
    h.check("disabled while its saved edits are read, with the line", line == "Reading this photo's saved edits...", line)
    set_state(s, "savedEdits", {"byPath": {photo: "unreadable"}})
    line = h.wait_for(s, "document.querySelector('.info-reset .panel-line').textContent.indexOf('could not') > 0 && "
                         "document.querySelector('.info-reset .panel-line').textContent")
    h.check("disabled when they could not be read, with the line",
            line == "This photo's saved edits could not be read. Editing it will replace them.", line)
    set_state(s, "savedEdits", {"byPath": {}})
    h.wait_for(s, "document.querySelector('.info-reset-button:not(:disabled)')")

    answers.push("cancel")
    click(s, ".info-reset-button")
    h.wait_for(s, "false", 600)
    h.check("a cancelled confirm changes nothing",
            os.path.exists(sidecar) and (state(s, "project", "s.edits[%s]" % json.dumps(photo)) or {}).get("anchor") is not None)
    answers.push("ok")
    click(s, ".info-reset-button")
    h.check("OK: the sidecar is deleted", h.wait_for(s, "!(%s)" % RESET, 5000) and not os.path.exists(sidecar))
    shown = answers.shown()
    h.check("the native confirm: title, warning, the three paragraphs",
            len(shown) == 2 and all(m["op"] == "confirm" and m["title"] == "Reset Image Edits" and m["kind"] == "warning"
                                    and m["message"] == "Reset all edits for this image?\n\nThis will remove the anchor,"
                                    " calibration, POIs, boundary, and delete the .velmor file.\n\nThis cannot be undone."
                                    for m in shown), shown)
    # What flight-data mode derives from the metadata comes back by itself.
    after = state(s, "project", "s.edits[%s]" % json.dumps(photo))
    h.check("the photo's state is emptied (but for the flight data's calibration)",
            sorted(after or {}) == ["calibration", "calibrationSource"] and after["calibrationSource"] == "exif"
            and abs(after["calibration"]["yawOffset"] + 0.5) < 1e-9 and after["calibration"]["pitchOffset"] == 0, after)
    h.check("the log says which sidecar went", "[Sidecar] Reset: img3.jpg.velmor deleted" in h.console(s))
    calls = [c for c in h.commands(s) if c["name"] == "delete_sidecar"]
    h.check("one delete_sidecar for the photo", [c["args"] for c in calls] == [{"imagePath": photo}], calls)
