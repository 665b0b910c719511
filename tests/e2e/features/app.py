"""The frame in the default build (a local session): no sign-in and no Sign
Out, the start screen and its reopen message, What's new at start and from the
top bar, the top bar's items and hints, the account menu, About and the toasts."""
import os

from features._photos import photo_set
from features._ui import (APP_SHOWN, START, click, click_text, exists, online, open_folder, reload, set_state,
                          set_storage, shoot_copy, state, storage, text, texts, tooltip)

WHATS_NEW = "document.querySelector('[data-testid=whats-new-dialog]')"


def run(h):
    tmp = h.tmp()
    opened = os.path.join(tmp, "opened.log")
    env = h.base_env(tmp, VELMORANT_TEST_OPENER_LOG=opened)
    s = h.launch(env, ready=APP_SHOWN)
    site = online(h, s).urls["site"]
    reload(h, s)

    # A first start: straight to the application, What's new marked seen, not shown.
    h.check("the default build goes straight to the start screen (no sign-in)",
            h.wait_for(s, START) and not exists(s, "[data-testid=sign-in-screen]"))
    h.check("the start screen: wordmark, drop zone and its two lines, no Sign Out",
            "Drop your image or folder here" in text(s, "[data-testid=drop-zone]")
            and "or click to browse" in text(s, "[data-testid=drop-zone]")
            and not exists(s, ".start-sign-out") and exists(s, ".start-screen .wordmark"),
            text(s, "main"))
    h.check("a first start stores the version as seen and opens no What's new",
            h.wait_for(s, "localStorage.getItem('velmorant_whatsnew_seen') === '1.4.7'", 3000)
            and not h.wait_for(s, WHATS_NEW, 1500))
    h.screenshot(s, "start-screen")

    # A later start with an older version seen: What's new opens by itself.
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.6"})
    reload(h, s)
    h.check("a later start opens What's new by itself",
            h.wait_for(s, WHATS_NEW, 5000))
    h.check("What's new: title, line, four items, the tick box ticked",
            text(s, "[data-testid=whats-new-dialog] .dialog-title").strip() == "What's new in 1.4.7"
            and text(s, ".whats-new-line") == "Free text, and fixes for saved labels and POIs."
            and texts(s, ".whats-new-items h3") == ["Text anywhere on the photo", "Saved labels show at once",
                                                    "POIs stay in the file", "Keep every machine updated"]
            and s.run("done(document.querySelector('[data-testid=whats-new-dont-show]').dataset.state);") == "checked",
            texts(s, ".whats-new-items h3"))
    h.screenshot(s, "whats-new")
    click(s, "[data-testid=whats-new-dont-show]")
    click_text(s, "[data-testid=whats-new-dialog] button", "Got it")
    h.check("\"Got it\" unticked removes the key (it shows again next start)",
            h.wait_for(s, "!" + WHATS_NEW) and storage(s, "velmorant_whatsnew_seen") is None)
    reload(h, s)
    h.check("…and it opens again at the next start", h.wait_for(s, WHATS_NEW, 5000))
    click_text(s, "[data-testid=whats-new-dialog] button", "Got it")
    h.check("\"Got it\" ticked stores the version", h.wait_for(s, "localStorage.getItem('velmorant_whatsnew_seen') === '1.4.7'"))
    reload(h, s)
    h.check("…and then it stays closed", not h.wait_for(s, WHATS_NEW, 1500))

    # The reopen message on the start screen.
    shoot = shoot_copy(h)
    set_storage(s, {"velmorant_last_folder": '{"path": %s, "partial": true}' % jsq(shoot)})
    reload(h, s)
    msg = h.wait_for(s, "(document.querySelector('[data-testid=reopen-message]') || {}).textContent")
    h.check("the start screen says why the last folder was not reopened",
            msg == "The last folder was not reopened: only some of the photos in %s were open." % shoot, msg)
    h.screenshot(s, "start-reopen-message")

    # The main window and its top bar.
    n = len(photo_set()["manifest"]["shoot"])
    h.check("a dropped folder opens the main window", open_folder(h, s, shoot, n) and exists(s, "[data-testid=main-window]"))
    h.check("top bar: folder name, \"{n} images\", \"1 / {n}\", \"0 POIs\"",
            text(s, "[data-testid=folder-name]") == "shoot" and text(s, "[data-testid=image-count]") == "%d images" % n
            and text(s, "[data-testid=photo-position]") == "1 / %d" % n and text(s, "[data-testid=poi-count]") == "0 POIs",
            [text(s, "[data-testid=%s]" % t) for t in ("folder-name", "image-count", "photo-position", "poi-count")])
    first = state(s, "project", "s.shown")
    set_state(s, "project", {"places": [{"id": "a", "name": "A", "lat": 0, "lon": 0, "address": ""}],
                             "edits": {first: {"calibration": {"yawOffset": 1, "pitchOffset": 0}}}})
    h.check("\"1 POI\" for one project place, \"Calibrated\" for a calibrated shown photo",
            h.wait_for(s, "document.querySelector('[data-testid=poi-count]').textContent === '1 POI'")
            and text(s, "[data-testid=calibrated]").strip() == "Calibrated")
    h.check("the element ids the walkthrough uses are there",
            all(exists(s, "#" + i) for i in ("tour-change-folder", "tour-export-btn", "tour-filmstrip",
                                             "onboarding-viewer", "onboarding-right-sidebar")))
    hints = {}
    for css, want in [("[data-testid=account-menu-button]", "Account"), ("button[aria-label=Settings]", "Settings"),
                      ("button[aria-label='App Tour']", "App Tour"), ("button[aria-label=\"What's new\"]", "What's new"),
                      ("#tour-export-btn", "Export the photos (Ctrl+E)"), ("#tour-tab-info", "Info (1)")]:
        hints[css] = tooltip(h, s, css)
        h.check("hint of %s is \"%s\"" % (css, want), hints[css] == want, hints[css])
    h.screenshot(s, "main-flight-right")

    # The account menu of a local session.
    click(s, "[data-testid=account-menu-button]")
    items = h.wait_for(s, "document.querySelector('[data-testid=account-menu]') && Array.prototype.map.call("
                          "document.querySelectorAll('[data-testid=account-menu] .menu-item'), function (e) {"
                          " return e.textContent; })")
    h.check("account menu: Contact us, About, the library entries with their hints; no Manage Account or Sign Out",
            items == ["Contact us", "About Velmorant",
                      "Export library…Save profiles, favorites, fonts & logos to a .zip",
                      "Import library…Load a library .zip from another machine"], items)
    h.screenshot(s, "account-menu")
    click_text(s, "[data-testid=account-menu] .menu-item", "About Velmorant")
    about = h.wait_for(s, "document.querySelector('[data-testid=about-dialog]') && "
                          "document.querySelector('[data-testid=about-dialog]').innerText")
    h.check("About: logo, version, line, site, terms, privacy, Close",
            about and exists(s, "[data-testid=about-dialog] svg[aria-label=Velmorant]")
            and all(t in about for t in ("Version 1.4.7", "Drone photo annotation tool", site.split("//")[1],
                                         "Terms of Service", "Privacy Policy", "Close")), about)
    h.screenshot(s, "about")
    click_text(s, "[data-testid=about-dialog] button", "Terms of Service")
    click_text(s, "[data-testid=about-dialog] button", "Privacy Policy")
    h.wait_for(s, "false", 500)
    got = open(opened).read().splitlines() if os.path.exists(opened) else []
    h.check("the terms and privacy pages open outside the app",
            got == [site + "/terms", site + "/privacy"], got)
    click_text(s, "[data-testid=about-dialog] button", "Close")
    h.check("Close closes About", h.wait_for(s, "!document.querySelector('[data-testid=about-dialog]')"))
    click(s, "button[aria-label=\"What's new\"]")
    h.check("What's new also opens from the top bar", h.wait_for(s, WHATS_NEW))
    click_text(s, "[data-testid=whats-new-dialog] button", "Got it")

    # Toasts: one at a time, a sticky one takes what arrives after it.
    s.run("window.__velmorantTest.showToast({text: 'Export finished: 12 photos written.', tone: 'positive'});"
          " window.__velmorantTest.showToast({text: 'Second in line.'}); done(true);")
    t = h.wait_for(s, "document.querySelector('[data-testid=toast]') && [document.querySelector('[data-testid=toast]')"
                      ".getAttribute('role'), document.querySelector('.toast-text').textContent,"
                      " document.querySelectorAll('[data-testid=toast]').length]")
    h.check("a toast shows alone, role status, with its text", t == ["status", "Export finished: 12 photos written.", 1], t)
    h.screenshot(s, "toast-normal")
    dismiss_toast(h, s)
    h.check("\"Dismiss\" shows the next one in line",
            h.wait_for(s, "document.querySelector('.toast-text') && document.querySelector('.toast-text').textContent === 'Second in line.'"))
    dismiss_toast(h, s)
    gone = h.wait_for(s, "!document.querySelector('[data-testid=toast]')", 3000)
    h.check("dismissing the last one leaves no toast", gone,
            gone or s.run("var t = document.querySelector('.toast-text'); done(t && t.textContent);"))
    s.run("window.__velmorantTest.showToast({text: 'Some edits could not be saved: img3.jpg.', sticky: true,"
          " tone: 'warning'}); window.__velmorantTest.showToast('Export finished: 12 photos written.'); done(true);")
    t = h.wait_for(s, "document.querySelector('[data-testid=toast][data-sticky=true]') && "
                      "document.querySelector('.toast-text').textContent")
    h.check("a toast arriving while a sticky one shows is appended to it",
            t == "Some edits could not be saved: img3.jpg. Export finished: 12 photos written.", t)
    h.screenshot(s, "toast-sticky")
    dismiss_toast(h, s)

    # An edited base that cannot display is switched off with its message.
    shown = state(s, "project", "s.shown")
    set_state(s, "project", {"edits": {shown: {"editedBase": {"action": "sky", "cachePath": os.path.join(tmp, "gone.jpg"),
                                                              "active": True}}}})
    t = h.wait_for(s, "document.querySelector('.toast-text') && document.querySelector('.toast-text').textContent")
    h.check("a failing edited base: the original shows, with the message and the log line",
            t == "Edited version failed to display — showing the original (try re-applying)"
            and state(s, "project", "s.edits[s.shown].editedBase.active") is False
            and "[Edit] edited base failed to render: %s" % shown in h.console(s), t)


def dismiss_toast(h, s):
    """Clicks the shown toast's "Dismiss" once its entrance has ended: a real
    click is aimed at where the button is when the click starts, and the
    toast still rises for 160 ms after it appears."""
    h.wait_for(s, "document.querySelector('[data-testid=toast]') &&"
                  " document.querySelector('[data-testid=toast]').getAnimations().length === 0", 2000)
    click(s, "[data-testid=toast] button[aria-label=Dismiss]")


def jsq(v):
    import json
    return json.dumps(v)
