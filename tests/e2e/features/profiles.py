"""The Profile tab in the real window: the ten Agencies looks on a photo with
labels (a screenshot each), the font rule, saving and updating a profile
(the stored keys read back from web storage), applying profiles with places
(Add, Replace and Keep, read back from the sidecars with jq), two quick
applications where the later one wins, the notices joined in one toast, the
right-click delete with its confirmation, the search of a long list and the
101st profile refused."""
import json
import os
import time

from features._photos import linked_copy, photo_set, shot
from features.settings import open_settings
from features._preview import edits, jq, place_pois, unproject, wait_jq, write_sidecar
from features._ui import APP_SHOWN, click, real_key, element, online, open_folder, reload, set_state, set_storage, state, storage, text, texts, tooltip

PHOTO = "flight-data-position.jpg"
OTHER = "xmp-position.jpg"
KEY = "velmorant_custom_presets"
ENTER = "\ue007"

AGENCIES = [
    ("clean", "Clean", "#ffffff", "#1a1a1a", "pill", 0.9, False),
    ("dark", "Dark", "#1a1a1a", "#ffffff", "rounded", 0.85, True),
    ("agencyyellow", "Agency Yellow", "#fee600", "#1a1a1a", "square", 0.95, False),
    ("agencyforest", "Agency Forest", "#2d5a4a", "#ffffff", "pill", 0.95, False),
    ("agencyscarlet", "Agency Scarlet", "#1a1a1a", "#e63329", "rounded", 0.95, True),
    ("agencyamber", "Agency Amber", "#1a1a1a", "#f5a623", "rounded", 0.95, True),
    ("agencyplum", "Agency Plum", "#5c2d3e", "#ffffff", "rounded", 0.95, False),
    ("agencyblue", "Agency Blue", "#0056a4", "#ffffff", "square", 0.95, True),
    ("agencycrimson", "Agency Crimson", "#1a1a1a", "#ffffff", "rounded", 0.95, True),
    ("agencynavy", "Agency Navy", "#002855", "#00b5e2", "rounded", 0.95, True),
]


def js(v):
    return json.dumps(v)


def profiles(s):
    return s.run("done(window.__velmorantTest.profiles.state());")


def stored(s):
    return json.loads(storage(s, KEY) or "[]")


def set_list(s, items):
    s.run("window.__velmorantTest.profiles.setList(arguments[0]); done(true);", items)


def apply_by_hook(s, pid):
    return s.run("done(window.__velmorantTest.profiles.apply(arguments[0]));", pid)


def type_into(s, css, value):
    s.cmd("POST", "/element/%s/value" % element(s, css), {"text": value})


def launch(h):
    tmp = h.tmp()
    messages = h.answers(tmp, "messages")
    s = h.launch(h.base_env(tmp, VELMORANT_TEST_MESSAGE=messages.env_value), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    folder = linked_copy(photo_set()["gps"], os.path.join(h.tmp(), "shoot"), {PHOTO: PHOTO, OTHER: OTHER})
    # The other photo has a sidecar from the start: folder patches reach it.
    write_sidecar(os.path.join(folder, OTHER), {"rating": 2})
    open_folder(h, s, folder, 2)
    path = os.path.join(folder, PHOTO)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready", 20000)
    h.wait_for(s, "document.querySelector('[data-testid=preview-layer]')", 10000)
    click(s, "#tour-tab-profile")
    h.wait_for(s, "document.querySelector('[data-testid=profile-presets]')", 5000)
    return s, folder, path, messages


def agencies(h, s, path):
    h.check("the tab shows PRESETS, Agencies chosen, the ten looks in order",
            text(s, "[data-testid=profile-presets] .panel-heading") == "PRESETS"
            and texts(s, "[data-testid=profile-builtin] .pf-name") == [a[1] for a in AGENCIES],
            texts(s, "[data-testid=profile-builtin] .pf-name"))
    h.check("the Custom button reads \"Custom\" without profiles",
            text(s, "[data-testid=profile-list-custom]") == "Custom")
    h.check("two labels on the photo", place_pois(h, s, path, {"own-1": ("Harbour", 600, 900), "own-2": ("School", 1400, 950)}))
    shot(h, s, "tab")
    for pid, name, bg, fg, shape, opacity, distance in AGENCIES:
        click(s, "[data-testid=profile-builtin][data-id=%s]" % pid)
        st = h.wait_for(s, "(function () { var l = window.__velmorantTest.stores.project.getState().labelStyle;"
                           " return l && l.bgColor === %s ? l : null; })()" % js(bg), 5000) or {}
        # The looks change only their own fields: the background keeps the default style's full opacity.
        h.check("%s: colours, shape, opacity, distance shown %s, Inter" % (name, distance),
                (st.get("textColor"), st.get("shape"), st.get("opacity"), st.get("bgOpacity"), st.get("showDistance"),
                 st.get("fontId")) == (fg, shape, opacity, 1, distance, "bundled:inter"), st)
        shot(h, s, "builtin-%s" % pid)
    crimson = [a for a in AGENCIES if a[0] == "agencycrimson"][0]
    click(s, "[data-testid=profile-builtin][data-id=%s]" % crimson[0])
    st = state(s, "project", "s.labelStyle")
    h.check("Agency Crimson has its border", (st.get("borderColor"), st.get("borderWidth")) == ("#c41230", 2), st)


def font_rule(h, s):
    """A profile saved without its font keeps the font in use; a built-in sets Inter."""
    set_list(s, [{"id": "custom-10", "name": "No Font", "style": {"bgColor": "#123456", "fontId": "bundled:manrope"},
                  "updatedAt": 10}])
    set_state(s, "project", {"labelStyle": {"fontId": "bundled:lora", "fontFamily": "'Lora', serif"}})
    apply_by_hook(s, "custom-10")
    st = h.wait_for(s, "(function () { var l = window.__velmorantTest.stores.project.getState().labelStyle;"
                       " return l && l.bgColor === '#123456' ? l : null; })()", 5000) or {}
    h.check("a profile without fontId saved with updatedAt keeps the font (Lora)", st.get("fontId") == "bundled:lora", st)
    apply_by_hook(s, "dark")
    h.check("a built-in sets Inter", h.wait_for(s, "window.__velmorantTest.stores.project.getState().labelStyle.fontId"
                                                  " === 'bundled:inter'", 5000))
    set_list(s, [])


def save_and_update(h, s):
    click(s, "[data-testid=profile-save]")
    h.wait_for(s, "document.querySelector('[data-testid=profile-save-dialog]')", 5000)
    h.check("the save dialog: title, preview \"Sample Label\", the rows",
            text(s, "[data-testid=profile-save-dialog] .dialog-title") == "Save Style Preset"
            and text(s, "[data-testid=profile-preview-label]") == "Sample Label"
            and texts(s, "[data-testid=profile-save-dialog] .panel-heading") == ["PROFILE NAME", "PREVIEW", "WHAT TO SAVE"],
            texts(s, "[data-testid=profile-save-dialog] .pf-check"))
    h.check("\"Save Preset\" is disabled while the name is empty",
            s.run("done(document.querySelector('[data-testid=profile-confirm]').disabled);"))
    h.check("POIs counts the two places in use", text(s, "[data-testid=profile-item-pois-value]") == "2 POIs",
            text(s, "[data-testid=profile-item-pois-value]"))
    type_into(s, "[data-testid=profile-name]", "Harbour Look")
    h.check("the preview shows the name", text(s, "[data-testid=profile-preview-label]") == "Harbour Look")
    shot(h, s, "save-dialog")
    click(s, "[data-testid=profile-item-distance]")
    type_into(s, "[data-testid=profile-name]", ENTER)
    h.wait_for(s, "!document.querySelector('[data-testid=profile-save-dialog]')", 5000)
    saved = stored(s)
    p = saved[0] if len(saved) == 1 else {}
    h.check("Enter saves: the selected keys stored, Distances left out",
            p.get("name") == "Harbour Look" and p.get("id", "").startswith("custom-") and p.get("fontId") == "bundled:inter"
            and "boundaryTextStyle" in p and "distance" not in p and len(p.get("pois", [])) == 2
            and "favoritePoiIds" not in p and "logoId" not in p and p.get("isBuiltIn") is False,
            sorted(p.keys()))
    h.check("the tab shows the Custom list with its count",
            text(s, "[data-testid=profile-list-custom]") == "Custom (1)"
            and texts(s, "[data-testid=profile-custom] .pf-name") == ["Harbour Look"])

    set_state(s, "project", {"labelStyle": dict(state(s, "project", "s.labelStyle"), bgColor="#0a7e8c")})
    click(s, "[data-testid=profile-update]")
    h.wait_for(s, "document.querySelector('[data-testid=profile-save-dialog]')", 5000)
    h.check("the update dialog: its title, text and the stored name",
            text(s, "[data-testid=profile-save-dialog] .dialog-title") == "Update Profile"
            and text(s, ".pf-update-text").startswith("Overwrite this profile with current settings?")
            and s.run("done(document.querySelector('[data-testid=profile-name]').value);") == "Harbour Look"
            and text(s, "[data-testid=profile-confirm]") == "Update Profile"
            and text(s, "[data-testid=profile-export]").strip() == "Export")
    shot(h, s, "update-dialog")
    click(s, "[data-testid=profile-item-pois]")
    set_state(s, "project", {"places": []})
    click(s, "[data-testid=profile-confirm]")
    h.wait_for(s, "!document.querySelector('[data-testid=profile-save-dialog]')", 5000)
    u = (stored(s) or [{}])[0]
    h.check("an update keeps the id and the unselected POIs, takes the new style and the distance, records no stars",
            u.get("id") == p.get("id") and u.get("style", {}).get("bgColor") == "#0a7e8c" and u.get("pois") == p.get("pois")
            and "distance" in u and u.get("favoritePoiIds") == [] and u.get("updatedAt", 0) >= p.get("updatedAt", 0),
            u)


def starred(h, s, path):
    near = place_at(s, path, "Lookout", 1100, 1200)
    far = {"name": "Far Beach", "lat": near["lat"] + 0.5, "lon": near["lon"], "address": "Coast Road"}
    favs = [dict(near, key="fav-near", addedAt=1), dict(far, key="fav-far", addedAt=2)]
    s.run("window.__velmorantTest.profiles.setFavorites(arguments[0]); done(1);", favs)
    click(s, "[data-testid=profile-save]")
    h.wait_for(s, "document.querySelectorAll('[data-testid=profile-starred-item]').length > 0", 8000)
    h.check("Starred POIs: the place near the shoot listed and ticked, the far one behind \"+ Show all favorites\"",
            [t.strip() for t in texts(s, "[data-testid=profile-starred] li .pf-check")] == ["Lookout"]
            and text(s, "[data-testid=profile-item-starred-value]") == "1 selected"
            and text(s, "[data-testid=profile-starred-toggle]") == "+ Show all favorites"
            and text(s, "[data-testid=profile-starred] .pf-note") == "Starred places count within 2.5km (landmarks: their own range).",
            texts(s, "[data-testid=profile-starred]"))
    click(s, "[data-testid=profile-starred-toggle]")
    h.check("\"+ Show all favorites\" shows the far one unticked, and turns into \"− Show nearby only\"",
            [t.strip() for t in texts(s, "[data-testid=profile-starred] li .pf-check")] == ["Lookout", "Far Beach"]
            and text(s, "[data-testid=profile-starred-toggle]") == "− Show nearby only")
    shot(h, s, "save-dialog-starred")
    type_into(s, "[data-testid=profile-name]", "Starred Look" + ENTER)
    h.wait_for(s, "!document.querySelector('[data-testid=profile-save-dialog]')", 5000)
    p = [x for x in stored(s) if x.get("name") == "Starred Look"]
    h.check("the ticked starred place is stored by its key", p and p[0].get("favoritePoiIds") == ["fav-near"], p)


def place_at(s, path, name, u, v, pid=None):
    lat, lon = unproject(s, path, u, v)
    p = {"name": name, "lat": lat, "lon": lon, "address": name + " Road"}
    if pid:
        p["placeId"] = pid
    return p


def merging(h, s, folder, path):
    sidecar = path + ".velmor"
    mine = place_at(s, path, "My Cafe", 1000, 950, "mine")
    a1, shared, b1 = (place_at(s, path, "Old Mill", 500, 1000, "pA1"), place_at(s, path, "Station", 1300, 1000, "pS"),
                      place_at(s, path, "New Park", 1700, 1050, "pB1"))
    dist = lambda d, who: {"distanceMeasure": "straight", "distanceDisplay": d, "metricKm": False}
    set_list(s, [
        {"id": "custom-1", "name": "Estate A", "style": {"bgColor": "#224466"}, "updatedAt": 1, "pois": [a1, shared],
         "distance": dist("distance", "A")},
        {"id": "custom-2", "name": "Estate B", "style": {"bgColor": "#664422"}, "updatedAt": 2,
         "pois": [dict(shared, name="Central Station", categoryId="transport"), b1], "distance": dist("driveTime", "B")},
        {"id": "custom-3", "name": "Walk Only", "style": {"bgColor": "#446622"}, "updatedAt": 3,
         "distance": dist("walkTime", "C")},
    ])
    set_state(s, "project", {"places": [dict(mine, id="poi-mine")]})
    s.run("var st = window.__velmorantTest.stores.project; var e = Object.assign({}, st.getState().edits);"
          " e[arguments[0]] = Object.assign({}, e[arguments[0]], {enabledPoiIds: ['poi-mine']}); st.setState({edits: e}); done(1);", path)
    click(s, "[data-testid=profile-list-custom]")
    click(s, "[data-testid=profile-custom][data-id=custom-1] [data-testid=profile-apply]")
    h.wait_for(s, "document.querySelector('[data-testid=profile-merge-dialog]')", 5000)
    h.check("Apply \"Estate A\" asks with the folder's count and three choices",
            text(s, "[data-testid=profile-merge-dialog] .dialog-title") == 'Apply "Estate A"'
            and text(s, "[data-testid=profile-merge-text]").startswith("This folder already has 1 POI. Replace the ones")
            and texts(s, "[data-testid=profile-merge-dialog] .pf-choices .btn") == ["Replace POIs", "Add to current POIs",
                                                                                  "Keep only current POIs"])
    shot(h, s, "apply-dialog")
    click(s, "[data-testid=profile-merge-add]")
    names = ".edit.pois | map(.name) | sort"
    _, got = wait_jq(names, sidecar, ["My Cafe", "Old Mill", "Station"], 10)
    h.check("Add: the profile's places join the user's, marked fromProfile (sidecar)",
            got == ["My Cafe", "Old Mill", "Station"]
            and jq(".edit.pois | map(select(.fromProfile)) | map(.name) | sort", sidecar) == ["Old Mill", "Station"], got)
    h.check("Add: the profile's places in reach are switched on for the photo",
            h.wait_for(s, "(window.__velmorantTest.stores.project.getState().edits[%s].enabledPoiIds || []).length === 3"
                       % js(path), 8000), edits(s, path).get("enabledPoiIds"))
    _, d = wait_jq(".meta.profileDistance.profileName", os.path.join(folder, OTHER) + ".velmor", "Estate A", 10)
    h.check("the folder patch reaches the other photo's sidecar", d == "Estate A", d)
    station_id = jq('.edit.pois[] | select(.name == "Station") | .id', sidecar)

    click(s, "[data-testid=profile-custom][data-id=custom-2] [data-testid=profile-apply]")
    h.wait_for(s, "document.querySelector('[data-testid=profile-merge-dialog]')", 5000)
    h.check("the Replace note shows under its button", "keep their positions" in (text(s, ".pf-choice-note") or ""))
    click(s, "[data-testid=profile-merge-replace]")
    _, got = wait_jq(names, sidecar, ["Central Station", "My Cafe", "New Park"], 10)
    h.check("Replace: the earlier profile's Old Mill gone, the shared place renamed in place, the user's kept",
            got == ["Central Station", "My Cafe", "New Park"]
            and jq('.edit.pois[] | select(.name == "Central Station") | [.id, .categoryId]', sidecar) == [station_id, "transport"],
            got)
    h.check("Replace: no photo still names the removed place",
            "pA1" not in json.dumps(edits(s, path)) and "Old Mill" not in open(sidecar).read())
    _, d = wait_jq(".meta.profileDistance.distanceDisplay", sidecar, "driveTime", 10)
    h.check("Replace writes the later profile's distance", d == "driveTime", d)

    before = open(sidecar).read()
    click(s, "[data-testid=profile-custom][data-id=custom-1] [data-testid=profile-apply]")
    h.wait_for(s, "document.querySelector('[data-testid=profile-merge-dialog]')", 5000)
    click(s, "[data-testid=profile-merge-keep]")
    _, d = wait_jq(".meta.profileDistance.profileName", sidecar, "Estate A", 10)
    h.check("Keep: only the folder patch is written, the places stay",
            d == "Estate A" and jq(names, sidecar) == ["Central Station", "My Cafe", "New Park"], before != open(sidecar).read())

    # Two quick applications: the first waits for its place choice, the second waits behind it and wins.
    apply_by_hook(s, "custom-2")
    h.wait_for(s, "document.querySelector('[data-testid=profile-merge-dialog]')", 5000)
    apply_by_hook(s, "custom-3")
    h.check("a second profile waits while the first one's places are asked for",
            h.wait_for(s, "window.__velmorantTest.profiles.state().waitingText !== null", 3000)
            and text(s, "[data-testid=profile-waiting]") == "Reading this folder's photos and saved edits...")
    click(s, "[data-testid=profile-merge-keep]")
    for p in (sidecar, os.path.join(folder, OTHER) + ".velmor"):
        _, d = wait_jq(".meta.profileDistance", p, lambda v: bool(v) and v.get("profileName") == "Walk Only", 10)
        h.check("the later application wins in %s" % os.path.basename(p),
                d == {"profileName": "Walk Only", "distanceMeasure": "straight", "distanceDisplay": "walkTime", "metricKm": False}, d)
    h.check("the waiting line is gone", h.wait_for(s, "!document.querySelector('[data-testid=profile-waiting]')", 3000))

    open_settings(h, s)
    h.check("Settings names the profile whose distance settings the folder uses",
            h.wait_for(s, "(document.querySelector('[data-testid=profile-distance-note]') || {}).textContent", 5000)
            == "This folder uses the profile's distance settings (Walk Only). Reset to account default.")
    click(s, "[data-testid=profile-distance-reset]")
    _, d = wait_jq(".meta.profileDistance", sidecar, None, 10)
    h.check("\"Reset to account default.\" clears the folder's distance settings in its sidecars", d is None, d)
    real_key(s, "\ue00c")
    h.wait_for(s, "!document.querySelector('[data-testid=settings-dialog]')", 5000)


def notices(h, s):
    set_list(s, [{"id": "custom-7", "name": "Far Away", "style": {"bgColor": "not a colour"}, "updatedAt": 7,
                  "exportPresetId": "deleted-preset", "favoritePoiIds": ["gone-1", "gone-2"],
                  "pois": [{"name": "x", "lat": 95, "lon": 0, "address": ""}]}])
    s.run("window.__velmorantTest.stores.toasts && window.__velmorantTest.stores.toasts.setState({shown: null, waiting: []});"
          " done(1);")
    apply_by_hook(s, "custom-7")
    want = " ".join([
        "A label color in this file could not be read, so it now uses the default color.",
        "This profile's export preset is not on this computer, so the export settings were left as they are.",
        "Some of this profile's settings could not be read and were left as they are.",
        "2 of this profile's starred places are not on this computer, so they were not added.",
    ])
    got = h.wait_for(s, "(function () { var t = document.querySelector('.toast-text'); return t && t.textContent; })()", 5000)
    h.check("the notices in one warning toast, the colour notice first", got == want, got)
    shot(h, s, "notices")
    h.check("the unreadable colour became the default", state(s, "project", "s.labelStyle.bgColor") == "#646cff")

    # A preset of this user's whose output folder is not on this computer.
    s.run("var st = window.__velmorantTest.export.store; st.setState({userPresets: [{id: 'preset-nas', name: 'NAS',"
          " format: 'jpeg', quality: 90, sizeMode: 'original', longEdge: 2048, shortEdge: 1080, width: 1920, height: 1080,"
          " dontEnlarge: true, subfolder: '', existingFiles: 'rename', namingPattern: '{name}', outputDir: '/no/such/nas',"
          " sameFolder: false}]}); done(1);")
    set_list(s, [{"id": "custom-8", "name": "Office", "style": {"bgColor": "#335577"}, "updatedAt": 8,
                  "exportPresetId": "preset-nas", "favoritePoiIds": ["gone-3"]}])
    s.run("window.__velmorantTest.stores.toasts.setState({shown: null, waiting: []}); done(1);")
    apply_by_hook(s, "custom-8")
    want = ("The export preset's output folder is not on this computer, so this computer's was kept."
            " 1 of this profile's starred places is not on this computer, so it was not added.")
    got = h.wait_for(s, "(function () { var t = document.querySelector('.toast-text'); return t && t.textContent; })()", 5000)
    h.check("a missing output folder and a missing starred place: one toast", got == want, got)
    sel = s.run("done(window.__velmorantTest.export.store.getState().selectedPresetId);")
    h.check("the preset is applied without its output folder",
            sel == "preset-nas" and s.run("done(window.__velmorantTest.export.store.getState().settings.outputDir);") != "/no/such/nas",
            sel)


def folder_closed(h, s, folder, path):
    """The folder closes while the place question is open: nothing changes, and the warning says so."""
    mine = place_at(s, path, "Corner Shop", 900, 1000, "shop")
    set_list(s, [{"id": "custom-9", "name": "Closer", "style": {}, "updatedAt": 9, "pois": [mine]}])
    set_state(s, "project", {"places": [dict(place_at(s, path, "Kiosk", 800, 900, "kiosk"), id="poi-kiosk")]})
    s.run("window.__velmorantTest.stores.toasts.setState({shown: null, waiting: []}); done(1);")
    apply_by_hook(s, "custom-9")
    h.check("the place question is asked",
            h.wait_for(s, "document.querySelector('[data-testid=profile-merge-dialog]')", 5000), profiles(s))
    other = linked_copy(photo_set()["gps"], os.path.join(h.tmp(), "other"), {OTHER: OTHER})
    open_folder(h, s, other, 1)
    h.check("the question stays open while another folder opens",
            h.wait_for(s, "document.querySelector('[data-testid=profile-merge-add]')", 5000), profiles(s))
    s.run("var b = document.querySelector('[data-testid=profile-merge-add]'); if (b) b.click(); done(1);")
    got = h.wait_for(s, "(function () { var t = document.querySelector('.toast-text'); return t && t.textContent; })()", 8000)
    h.check("a folder closed mid-apply gives the warning",
            got == '"shoot" closed before this profile\'s POIs reached its photos, so its POIs were not changed.'
                   ' Open "shoot" and apply the profile again.', got)
    h.check("and changes nothing in either folder",
            "Corner Shop" not in open(path + ".velmor").read()
            and all("Corner Shop" not in json.dumps(p) for p in state(s, "project", "s.places")))


def list_views(h, s, messages):
    many = [{"id": "custom-%d" % i, "name": n, "style": {"bgColor": "#333333"}, "updatedAt": i}
            for i, n in enumerate(["beta", "Émile", "alpha", "Zed", "eve", "Ålesund", "Agency Mine"])]
    set_list(s, many)
    click(s, "#tour-tab-profile")
    h.wait_for(s, "document.querySelector('[data-testid=profile-presets]')", 5000)
    click(s, "[data-testid=profile-list-custom]")
    h.check("more than 6: the search field with its placeholder, names sorted without case or accents",
            s.run("var e = document.querySelector('[data-testid=profile-search]'); done(e && e.placeholder);")
            == "Search 7 profiles..."
            and texts(s, "[data-testid=profile-custom] .pf-name") == ["Agency Mine", "Ålesund", "alpha", "beta", "Émile", "eve", "Zed"],
            texts(s, "[data-testid=profile-custom] .pf-name"))
    type_into(s, "[data-testid=profile-search]", "zz ")
    h.check("no match names the trimmed search", text(s, "[data-testid=profile-nomatch]") == 'No profiles match "zz".')
    s.run("var e = document.querySelector('[data-testid=profile-search]');"
          " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, '');"
          " e.dispatchEvent(new Event('input', {bubbles: true})); done(1);")
    h.check("tooltips: apply, update, delete hint",
            tooltip(h, s, "[data-testid=profile-custom][data-id=custom-0] [data-testid=profile-update]") == "Update with current settings"
            and tooltip(h, s, "[data-testid=profile-custom][data-id=custom-0] .pf-name") == "beta (right-click to delete)")
    shot(h, s, "custom-list")
    messages.push("ok")
    s.run("var e = document.querySelector('[data-testid=profile-custom][data-id=custom-0]');"
          " e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true})); done(1);")
    h.wait_for(s, "window.__velmorantTest.profiles.state().items.length === 6", 5000)
    shown = messages.shown()[-1] if messages.shown() else {}
    h.check("right-click deletes after the confirmation (title, text, buttons)",
            (shown.get("title"), shown.get("message")) == ("Delete Preset", 'Are you sure you want to delete "beta"?')
            and [p["id"] for p in stored(s)].count("custom-0") == 0, shown)

    set_list(s, [{"id": "custom-%d" % i, "name": "P%03d" % i, "style": {}, "updatedAt": i} for i in range(100)])
    h.check("at 100 profiles: \"Max profiles reached\", disabled, with its tooltip",
            h.wait_for(s, "document.querySelector('[data-testid=profile-save]').disabled", 3000)
            and text(s, "[data-testid=profile-save]").strip() == "Max profiles reached"
            and tooltip(h, s, ".pf-save-wrap") == "Maximum 100 profiles")
    h.check("the 101st save is impossible (the dialog cannot open)",
            not s.run("document.querySelector('[data-testid=profile-save]').click();"
                      " done(!!document.querySelector('[data-testid=profile-save-dialog]'));")
            and len(stored(s)) == 100)


def measure(h):
    """50 places applied to 300 photos: the time to the last sidecar written and the
    longest gap between animation frames meanwhile."""
    tmp = h.tmp()
    s = h.launch(h.base_env(tmp), ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    many = photo_set()["many"]
    names = sorted(n for n in os.listdir(many) if n.endswith(".jpg"))[:300]
    folder = linked_copy(many, os.path.join(h.tmp(), "many300"), {n: n for n in names})
    open_folder(h, s, folder, len(names))
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready", 60000)
    h.wait_for(s, "!window.__velmorantTest.stores.savedEdits.getState().folderReading", 60000)
    lat0, lon0 = -33.856784, -70.64827
    pois = [{"name": "Place %02d" % i, "lat": lat0 + 0.004 * ((i * 37) % 50 - 25) / 25, "lon": lon0 + 0.005 * ((i * 17) % 50 - 25) / 25,
             "address": "%d Test Road" % i} for i in range(50)]
    set_list(s, [{"id": "custom-50", "name": "Fifty", "style": {}, "updatedAt": 1, "pois": pois}])
    s.run("window.__frames = {last: performance.now(), worst: 0, on: true};"
          " (function tick(t) { var f = window.__frames; if (!f.on) return; if (t - f.last > f.worst) { f.worst = t - f.last; f.at = f.last; } f.last = t;"
          " requestAnimationFrame(tick); })(performance.now()); done(1);")
    t0 = time.time()
    apply_by_hook(s, "custom-50")
    places = h.wait_for(s, "window.__velmorantTest.stores.project.getState().places.length === 50", 60000)
    count = ("(function () { var e = window.__velmorantTest.stores.project.getState().edits;"
             " return Object.keys(e).filter(function (k) { return (e[k].enabledPoiIds || []).length > 0; }).length; })()")
    enabled, steady = 0, time.time()
    while time.time() - t0 < 60 and (enabled == 0 or time.time() - steady < 4):
        n = s.run("done(%s);" % count)
        if n != enabled:
            enabled, steady = n, time.time()
        time.sleep(0.1)
    last = 0.0
    while time.time() - t0 < 120:
        written = sum(1 for n in names if os.path.exists(os.path.join(folder, n + ".velmor")))
        if written >= enabled > 0:
            last = time.time() - t0
            break
        time.sleep(0.05)
    worst = s.run("window.__frames.on = false; done(window.__frames.worst);")
    cmds = [c for c in h.commands(s) if c["name"] == "project_pois_to_image"]
    if cmds:
        print("   projections: %d from %.0f to %.0f ms" % (len(cmds), cmds[0]["start"], cmds[-1]["end"]), flush=True)
    h.check("50 places reach %d of 300 photos: last sidecar at %.2f s, longest frame gap %.0f ms" % (enabled, last, worst),
            bool(places) and enabled > 0 and last > 0, (enabled, last))
    h.close(s)


def run(h):
    s, folder, path, messages = launch(h)
    agencies(h, s, path)
    font_rule(h, s)
    save_and_update(h, s)
    starred(h, s, path)
    merging(h, s, folder, path)
    notices(h, s)
    folder_closed(h, s, folder, path)
    list_views(h, s, messages)
    h.close(s)
    measure(h)
