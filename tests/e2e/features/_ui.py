"""Page helpers for the frame's modules (app, accounts, settings, keys, tool
panel, canvas): storage, clicks, keys, hovering for tooltips, the test hooks."""
import json
import os

from features._photos import click, linked_copy, photo_set, strip_lists  # noqa: F401 (click is this module's too)

START = "document.querySelector('[data-testid=start-screen]')"
MAIN = "document.querySelector('[data-testid=main-window]')"
APP_SHOWN = "document.querySelector('[data-testid=start-screen], [data-testid=main-window]')"


def set_storage(s, values):
    """Writes (or with None removes) web-storage keys."""
    s.run("var v = arguments[0]; Object.keys(v).forEach(function (k) {"
          " if (v[k] === null) localStorage.removeItem(k); else localStorage.setItem(k, v[k]); }); done(true);",
          values)


def storage(s, k):
    return s.run("done(localStorage.getItem(arguments[0]));", k)


def reload(h, s, ready=APP_SHOWN):
    s.cmd("POST", "/refresh", {})
    return h.wait_for(s, ready, 20000)


def click_still(h, s, css, quiet_ms=300):
    """A real click once the element has stopped moving: its box unchanged for
    `quiet_ms`. A card anchored to a panel that is still filling in (a photo's
    metadata arriving) moves under the pointer otherwise, and the click lands
    beside it."""
    s.run("window.__clickStill = null; done(true);")
    h.wait_for(s, "(function () { var e = document.querySelector(%s); if (!e) return false;"
                  " var r = e.getBoundingClientRect(), k = [r.left, r.top, r.width, r.height].join(),"
                  " w = window.__clickStill || (window.__clickStill = {}), now = Date.now();"
                  " if (w.box !== k) { w.box = k; w.since = now; return false; }"
                  " return now - w.since >= %d; })()" % (jsq(css), quiet_ms))
    click(s, css)


def element(s, css):
    el = s.cmd("POST", "/element", {"using": "css selector", "value": css})
    return next(iter(el.values()))




def click_text(s, css, text):
    """Clicks the first element matching `css` whose text is `text` (page-side click)."""
    return s.run("var t = arguments[1]; var el = Array.prototype.find.call(document.querySelectorAll(arguments[0]),"
                 " function (e) { return e.textContent.trim() === t; });"
                 " if (!el) { done(false); } else { el.click(); done(true); }", css, text)


def hover(s, css):
    """Moves the real pointer onto the element's centre (tooltips open on hover),
    coming from outside it."""
    x, y = s.run("var b = document.querySelector(arguments[0]).getBoundingClientRect();"
                 " done([Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]);", css)
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 150, "x": 1, "y": 400},
                                                        {"type": "pause", "duration": 300},
                                                        {"type": "pointerMove", "duration": 150, "x": x, "y": y},
                                                        {"type": "pointerMove", "duration": 0, "x": x + 2,
                                                         "y": y + 1}]}]})


def tooltip(h, s, css):
    """The tooltip text shown while hovering the element."""
    hover(s, css)
    # The open tooltip's trigger names it (the element or the wrapper around it).
    return h.wait_for(s, "(function () { var t = document.querySelector(%s).closest('[aria-describedby]');"
                         " var d = t && document.getElementById(t.getAttribute('aria-describedby'));"
                         " return d ? d.textContent : null; })()" % json.dumps(css), 4000)


def key(s, code, key_value=None, alt=False, ctrl=False, shift=False, target="document.activeElement"):
    """A keydown with the given KeyboardEvent.code, from the focused element."""
    return s.run("var t = (%s) || document.body; var e = new KeyboardEvent('keydown', {code: arguments[0],"
                 " key: arguments[1], altKey: arguments[2], ctrlKey: arguments[3], shiftKey: arguments[4],"
                 " bubbles: true, cancelable: true}); t.dispatchEvent(e); done(e.defaultPrevented);" % target,
                 code, key_value or code, alt, ctrl, shift)


def real_key(s, value):
    """A real key press through WebDriver (value: a character or a WebDriver key code)."""
    s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "kb", "actions": [
        {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})


def state(s, store, expr="s"):
    """A value of one of the shared stores the test build exposes (`s` is its state)."""
    return s.run("var s = window.__velmorantTest.stores[arguments[0]].getState(); done(JSON.parse(JSON.stringify(%s)));"
                 % expr, store)


def set_state(s, store, patch):
    s.run("window.__velmorantTest.stores[arguments[0]].setState(arguments[1]); done(true);", store, patch)


def text(s, css):
    return s.run("var e = document.querySelector(arguments[0]); done(e ? e.textContent : null);", css)


def texts(s, css):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll(arguments[0]),"
                 " function (e) { return e.textContent; }));", css)


def exists(s, css):
    return s.run("done(!!document.querySelector(arguments[0]));", css)


def shoot_copy(h):
    """A linked copy of the generated shoot (tests may change it), with its photo list."""
    P = photo_set()
    dest = linked_copy(P["shoot"], os.path.join(h.tmp(), "shoot"))
    return dest


def open_folder(h, s, folder, count):
    """Opens a folder by a drop and waits for its filmstrip. The folder's own
    opening is awaited (it raises the folder generation): a filmstrip still
    showing the same folder from before must not pass for it."""
    before = state(s, "photos", "s.folderLoad")
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [folder])
    return h.wait_for(s, "window.__velmorantTest.stores.photos.getState().folderLoad > %d && (%s)"
                      % (before, strip_lists(count)), 30000)



def jsq(v):
    return json.dumps(v)


def online(h, s):
    """Points the app's connectivity probes (and site) at loopback fakes, so
    no offline banner covers the views; takes effect at the next load."""
    f = h.fakes()
    set_storage(s, {"velmorant_test_hosts": json.dumps(f.test_hosts(account=False))})
    return f
