"""Settings in the real app: the dialog's sections, this device's settings
surviving a restart (import mode, layout, reopening), and switching "Pins from
flight data" off (confirm, reload, Calibrate shown, Auto POI hidden)."""
import time

from features._photos import photo_set
from features._ui import (APP_SHOWN, click_text, exists, online, open_folder, reload, set_storage, shoot_copy,
                          storage, texts)
from webdriver import WebDriverError

SETTINGS = "document.querySelector('[data-testid=settings-dialog]')"



def folder_opened(h, s):
    """Waits until the folder has opened, its saved edits read (the mode switch is refused before)."""
    h.wait_for(s, "!window.__velmorantTest.stores.project.getState().opening", 30000)

def open_settings(h, s):
    s.run("document.querySelector('button[aria-label=Settings]').click(); done(true);")
    return h.wait_for(s, SETTINGS)


def choose(s, section, label):
    return click_text(s, "[data-testid=%s] button" % section, label)


def side_of_panel(s):
    """Where the tool panel sits against the canvas: 'left' or 'right'."""
    return s.run("var p = document.querySelector('#onboarding-right-sidebar').getBoundingClientRect();"
                 " var c = document.querySelector('#onboarding-viewer').getBoundingClientRect();"
                 " done(p.right <= c.left + 1 ? 'left' : p.left >= c.right - 1 ? 'right' : 'overlap');")


def rail(s):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll('[id^=tour-tab-]'), function (e) { return e.id; }));")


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

    h.check("Settings opens from the top bar", open_settings(h, s))
    heads = texts(s, "[data-testid=settings-dialog] .settings-section h3")
    h.check("the sections in order", heads == ["Search radius", "Units", "Layout", "Opening a folder",
                                               "Distance measure", "Distance format"], heads)
    rows = s.run("done(Array.prototype.map.call(document.querySelectorAll('.radius-row'), function (r) {"
                 " return [r.querySelector('.radius-label').textContent, r.querySelector('.radius-distance').textContent,"
                 " r.querySelector('[data-state=on]').textContent]; }));")
    h.check("search radius: seven rows with the chosen tier's distance",
            rows == [["Schools", "5.5km", "Medium"], ["Shopping", "5.5km", "Medium"], ["Parks", "2.5km", "Near"],
                     ["Lifestyle", "1.5km", "Near"], ["Hospitals", "5.0km", "Near"], ["Transport", "1.0km", "Near"],
                     ["Landmarks", "35.0km", "Medium"]], rows)
    choose(s, "settings-radius", "Wide")  # the first row: Schools
    h.check("a tier changes the row's distance", h.wait_for(s, "document.querySelector('.radius-row .radius-distance').textContent === '8.0km'"))
    h.check("the km tick box shows in metric units",
            "Show label distances of 1km+ as km (nearest 50m — \"1.25km\")" in s.run("done(document.querySelector('[data-testid=settings-format]').innerText);"))
    h.screenshot(s, "settings")

    choose(s, "settings-opening", "Choose photos first")
    choose(s, "settings-layout", "Left")
    s.run("document.querySelector('[data-testid=settings-reopen] button[role=switch]').click(); done(true);")
    h.check("Left docks the tool panel left of the canvas at once", h.wait_for(s, "true") and side_of_panel(s) == "left",
            side_of_panel(s))
    h.check("the three are written at once",
            [storage(s, k) for k in ("velmorant_import_mode", "velmorant_panel_side", "velmorant_reopen_last_folder")]
            == ["select", "left", "off"])
    click_text(s, "[data-testid=settings-dialog] button", "Done")

    s = h.restart(s, env, ready=APP_SHOWN)
    # The start screen has no settings button: open the dialog directly.
    s.run("window.__velmorantTest.stores.dialogs.setState({settings: true}); done(true);")
    h.wait_for(s, SETTINGS)
    on = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=settings-opening] [data-state=on],"
               " [data-testid=settings-layout] [data-state=on]'), function (e) { return e.textContent; }).concat("
               "[document.querySelector('[data-testid=settings-reopen] button[role=switch]').dataset.state]));")
    h.check("after a restart: \"Choose photos first\", \"Left\" and reopen off", on == ["Left", "Choose photos first",
                                                                                  "unchecked"], on)
    h.check("…and nothing was reopened", not exists(s, "[data-testid=main-window]"))
    click_text(s, "[data-testid=settings-dialog] button", "Done")
    # Choose photos first: a drop shows the chooser; load all of them.
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [shoot])
    h.check("a drop now opens the chooser", h.wait_for(s, "document.querySelector('[data-testid=chooser]')", 20000))
    click_text(s, "[data-testid=chooser] button", "Load all")
    h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length === %d" % n, 30000)
    h.check("the main window with the tool panel left of the canvas", side_of_panel(s) == "left", side_of_panel(s))
    h.screenshot(s, "main-flight-left")

    # Pins from flight data off: confirm, reload into calibration mode. The switch waits until the
    # folder has opened (its saved edits read), so the check does too.
    h.check("flight-data mode: Auto POI offered, Calibrate hidden",
            "tour-tab-auto-poi" in rail(s) and "tour-tab-calibrate" not in rail(s), rail(s))
    folder_opened(h, s)
    open_settings(h, s)
    answers.push("ok")
    s.run("document.querySelector('[data-testid=settings-flight-data] button[role=switch]').click(); done(true);")
    # The page reloads under the test: a script running across it fails, so poll until the new page answers.
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            if h.wait_for(s, "localStorage.getItem('velmorant_exif_first') === 'off' && !%s && %s"
                          % (SETTINGS, APP_SHOWN), 2000):
                break
        except WebDriverError:
            time.sleep(0.2)
    shown = answers.shown()
    h.check("switching asks first with the mode's title",
            shown and shown[-1]["op"] == "confirm" and shown[-1]["title"] == "Pins from flight data"
            and shown[-1]["message"] == "Velmorant reloads to switch. Your edits are saved first.", shown)
    h.check("the mode is stored and the page reloaded", storage(s, "velmorant_exif_first") == "off")
    set_storage(s, {"velmorant_import_mode": "all"})
    open_folder(h, s, shoot, n)
    h.check("calibration mode: Calibrate shown, Auto POI hidden",
            "tour-tab-calibrate" in rail(s) and "tour-tab-auto-poi" not in rail(s), rail(s))
    s.run("document.querySelector('#tour-tab-calibrate').click(); done(true);")
    h.wait_for(s, "document.querySelector('#tour-tab-calibrate[aria-selected=true]')")
    h.screenshot(s, "main-calibration-left")
    set_storage(s, {"velmorant_panel_side": "right"})
    s.cmd("POST", "/refresh", {})
    h.wait_for(s, APP_SHOWN, 15000)
    open_folder(h, s, shoot, n)
    h.check("back on the right after the setting changes", side_of_panel(s) == "right", side_of_panel(s))
    h.screenshot(s, "main-calibration-right")

    # A cancelled switch changes nothing.
    folder_opened(h, s)
    open_settings(h, s)
    answers.push("cancel")
    s.run("document.querySelector('[data-testid=settings-flight-data] button[role=switch]').click(); done(true);")
    h.wait_for(s, "false", 800)
    h.check("a cancelled switch keeps the mode and the page",
            storage(s, "velmorant_exif_first") == "off" and exists(s, "[data-testid=settings-dialog]")
            and exists(s, "[data-testid=main-window]"))
