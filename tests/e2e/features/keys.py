"""The keyboard in the real app: arrows, Ctrl+A, digits to tabs in both modes,
0 and Ctrl+E opening the export dialog (then only Escape), nothing from a
text field or under a dialog, and the page itself never zooming."""
from features._photos import SELECTED, photo_set
from features._ui import APP_SHOWN, key, online, open_folder, reload, set_storage, shoot_copy, state

EXPORT = "document.querySelector('[data-testid=export-dialog]')"


def tab(s):
    return state(s, "project", "s.activeTab")


def shown(s):
    return state(s, "project", "s.shown")


def run(h):
    tmp = h.tmp()
    env = h.base_env(tmp)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    shoot = shoot_copy(h)
    n = len(photo_set()["manifest"]["shoot"])
    open_folder(h, s, shoot, n)
    order = state(s, "photos", "s.photos.map(function (p) { return p.path; })")

    key(s, "ArrowRight")
    h.check("Right: the next photo, selected alone", shown(s) == order[1] and state(s, "project", "s.selected") == [order[1]])
    key(s, "ArrowLeft")
    h.check("Left: back to the first", shown(s) == order[0])
    key(s, "KeyA", "a", ctrl=True)
    h.check("Ctrl+A selects every photo", h.wait_for(s, "(%s).length === %d" % (SELECTED, n)))

    for code, want in [("Digit1", "info"), ("Digit4", "poi-search"), ("Digit5", "auto-poi"), ("Digit6", "pois-in-image"),
                       ("Digit2", "edit")]:
        key(s, code, code[-1])
        h.check("%s opens %s (flight-data mode)" % (code[-1], want), tab(s) == want, tab(s))

    key(s, "Digit0", "0")
    h.check("0 opens the export dialog", h.wait_for(s, EXPORT, 3000))
    h.screenshot(s, "export-dialog")
    before = (shown(s), tab(s))
    for code, k, ctrl in [("ArrowRight", "ArrowRight", False), ("Digit1", "1", False), ("KeyA", "a", True),
                          ("KeyO", "o", True)]:
        key(s, code, k, ctrl=ctrl)
    h.check("while it is open, other keys do nothing", (shown(s), tab(s)) == before and h.wait_for(s, EXPORT, 500))
    key(s, "Escape")
    h.check("Escape closes it", h.wait_for(s, "!" + EXPORT, 3000))
    key(s, "KeyE", "e", ctrl=True)
    h.check("Ctrl+E opens it too", h.wait_for(s, EXPORT, 3000))
    key(s, "Escape")
    h.wait_for(s, "!" + EXPORT, 3000)

    # Under another dialog: no arrows, no 0.
    s.run("window.__velmorantTest.stores.dialogs.setState({about: true}); done(true);")
    h.wait_for(s, "document.querySelector('[data-testid=about-dialog]')")
    at = shown(s)
    key(s, "ArrowRight")
    key(s, "Digit0", "0")
    h.check("with About open: no arrows, no export dialog", shown(s) == at and not h.wait_for(s, EXPORT, 500))
    s.run("window.__velmorantTest.stores.dialogs.setState({about: false}); done(true);")

    # From a text field nothing fires.
    s.run("var i = document.createElement('input'); i.id = 'e2e-text'; document.body.appendChild(i); i.focus(); done(true);")
    s.run("var p = window.__velmorantTest.stores.project; p.setState({selected: [p.getState().shown]}); done(true);")
    before = (shown(s), tab(s))
    for code, k, ctrl in [("ArrowRight", "ArrowRight", False), ("Digit1", "1", False), ("KeyA", "a", True),
                          ("Digit0", "0", False), ("KeyE", "e", True)]:
        key(s, code, k, ctrl=ctrl, target="document.getElementById('e2e-text')")
    h.check("nothing fires while a text input has the focus",
            (shown(s), tab(s)) == before and len(state(s, "project", "s.selected")) == 1
            and not h.wait_for(s, EXPORT, 300))
    s.run("document.getElementById('e2e-text').remove(); done(true);")

    zoom = [key(s, c, k, ctrl=True) for c, k in (("Equal", "="), ("Minus", "-"), ("Digit0", "0"))]
    h.check("Ctrl+= / Ctrl+- / Ctrl+0 never zoom the page", zoom == [True, True, True], zoom)

    # Calibration mode: 5 (Auto POI) is hidden, 4 still opens POI Search.
    set_storage(s, {"velmorant_exif_first": "off"})
    s.cmd("POST", "/refresh", {})
    h.wait_for(s, APP_SHOWN, 15000)
    open_folder(h, s, shoot, n)
    key(s, "Digit1", "1")
    key(s, "Digit5", "5")
    h.check("calibration mode: 5 does nothing", tab(s) == "info", tab(s))
    key(s, "Digit4", "4")
    h.check("calibration mode: 4 opens POI Search", tab(s) == "poi-search", tab(s))
