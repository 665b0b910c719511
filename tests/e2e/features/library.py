"""The logo and font libraries and library bundles in the real app: adding,
renaming, the default logo and deleting it, an undecodable logo, a custom
font on a label, bundles carried from one data folder to another (the whole
library, one profile, a bundle of assets only, a damaged zip), the profile
conflict dialog, and the missing-assets card for a sidecar's font."""
import json
import os
import subprocess
import time
import zipfile

from fixtures import png
from features._photos import linked_copy, photo_set, shot
from features._preview import PHOTO, js, patch_edits, place_pois, write_sidecar
from features._ui import (APP_SHOWN, click, click_text, element, exists, online, open_folder, real_key, reload,
                          set_state, set_storage, state, storage, text, texts)

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
ENTER = "\ue007"
ANCHOR = {"pixelX": 1250, "pixelY": 1180, "lat": 47.37, "lon": 8.54, "name": "12 Garden Lane",
          "address": "12 Garden Lane, Zurich"}
SEEN = {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"}

STYLE = {"bgColor": "#1f2937", "textColor": "#ffffff", "showArrow": True, "fontSize": 14, "fontId": "bundled:inter"}
SUNSET = {"id": "custom-1700000000001", "name": "Sunset", "isBuiltIn": False, "style": STYLE,
          "anchorStyle": {"mode": "pin", "showAddress": True, "logoSize": 100, "logoShadow": False},
          "updatedAt": 1700000000001}
PLAIN = {"id": "custom-1700000000002", "name": "Plain", "isBuiltIn": False,
         "style": {"bgColor": "#ffffff", "textColor": "#000000"}, "updatedAt": 1700000000002}
FAVORITE = {"key": "ll:51.50000,-0.12000", "name": "Riverside Park", "lat": 51.5, "lon": -0.12, "address": "London",
            "addedAt": 1700000000000}
PRESET = {"id": "custom-export-1700000000000", "name": "Web 2048", "format": "jpeg", "quality": 85,
          "sizeMode": "long_edge", "longEdge": 2048, "outputDir": "/home/someone/out", "sameFolder": False}


def imported_preset(s):
    """The bundle's preset is in the export dialog's list and stored, with the
    dialog's defaults filled in around the values it carried."""
    stored = json.loads(storage(s, "velmorant_export_presets") or "[]")
    shown = s.run("done(window.__velmorantTest.export.store.getState().userPresets.map(function (p) { return p.name; }));")
    return (len(stored) == 1 and all(stored[0].get(k) == v for k, v in PRESET.items())
            and shown == [PRESET["name"]])


def lib(s, what):
    return s.run("done(JSON.parse(JSON.stringify(window.__velmorantTest.library.%s())));" % what)


def open_lib(h, s, kind):
    s.run("window.__velmorantTest.library.open(arguments[0]); done(true);", kind)
    return h.wait_for(s, "document.querySelector('[data-testid=%s-library]')" % ("font" if kind == "fonts" else "logo"))


def close_dialog(h, s):
    real_key(s, "\ue00c")
    h.wait_for(s, "!document.querySelector('.lib-dialog')", 3000)


def menu(h, s, label):
    """Picks an account-menu item (its text starts with the label; the hint follows)."""
    click(s, "[data-testid=account-menu-button]")
    h.wait_for(s, "document.querySelector('[data-testid=account-menu]')", 3000)
    return s.run("var t = arguments[0]; var el = Array.prototype.find.call("
                 "document.querySelectorAll('[data-testid=account-menu] .menu-item'),"
                 " function (e) { return e.textContent.trim().indexOf(t) === 0; });"
                 " if (!el) { done(false); } else { el.click(); done(true); }", label)


def said(q, start):
    return [m["message"] for m in q.shown()[start:]]


def wait_said(q, start, pred, limit=15.0):
    t0 = time.time()
    while time.time() - t0 < limit:
        got = said(q, start)
        if any(pred(m) for m in got):
            return got
        time.sleep(0.2)
    return said(q, start)


def rename(h, s, testid, new, end=ENTER):
    css = "[data-testid=%s]" % testid
    field = "[data-testid=%s-field]" % testid
    s.run("document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); done(1);", css)
    h.wait_for(s, "document.querySelector(%s)" % js(field), 3000)
    el = element(s, field)
    # Typed over the selected text (a WebDriver clear would leave the field, which renames).
    s.run("document.querySelector(arguments[0]).select(); done(1);", field)
    s.cmd("POST", "/element/%s/value" % el, {"text": new})
    real_key(s, end)


def session(h, tmp, storage_values):
    dq = h.answers(tmp, "dialogs")
    mq = h.answers(tmp, "messages")
    env = h.base_env(tmp, VELMORANT_TEST_DIALOG=dq.env_value, VELMORANT_TEST_MESSAGE=mq.env_value)
    s = h.launch(env, ready=APP_SHOWN)
    values = dict(SEEN)
    values.update(storage_values)
    set_storage(s, values)
    online(h, s)
    reload(h, s)
    return s, dq, mq


def data_file(tmp, name):
    for root, _dirs, files in os.walk(os.path.join(tmp, "data")):
        if name in files:
            return os.path.join(root, name)
    return None


def zip_names(path):
    with zipfile.ZipFile(path) as z:
        return z.namelist()


def unreadable_logo_export(h, s, dq, path, marked, good_file, logo_dir):
    """Exports through the dialog with the anchor in logo mode and a default logo that cannot be
    decoded: once with a logo the library already counts as unreadable, once with one damaged on
    disk after its preview was read, which only the export finds out. Both runs say so in the
    summary, and the second marks the logo unreadable in the library."""
    from features.export import DIALOG, TOAST, dismiss_toast, open_dialog, press, set_input
    dest = os.path.join(h.tmp(), "dest")
    open_folder(h, s, os.path.dirname(path), 1)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "(function () { var st = window.__velmorantTest.stores.project.getState(); var e = st.edits[%s];"
                  " return st.ready && e && e.calibration; })()" % js(path), 20000)
    patch_edits(s, path, {"anchor": ANCHOR, "anchorLabelOffset": -90})
    set_state(s, "project", {"anchorStyle": {"mode": "logo", "showAddress": True, "logoSize": 100, "logoShadow": False}})

    def export(pattern):
        open_dialog(h, s)
        press(s, "[data-testid=export-scope-current] input")
        if not os.path.isdir(dest):
            os.makedirs(dest)
            dq.push(dest)
            click_text(s, DIALOG + " button", "Browse")
            h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % js(dest))
        set_input(s, "[data-testid=export-pattern]", pattern)
        click(s, "[data-testid=export-run]")
        toast = h.wait_for(s, TOAST, 60000)
        dismiss_toast(h, s)
        h.wait_for(s, "!document.querySelector('[data-testid=export-progress]')", 5000)
        return toast

    want = "1 image exported · 1 image without the logo (logo file can't be read)"
    s.run("window.__velmorantTest.library.setDefaultLogo(arguments[0]); done(true);", marked["id"])
    shown = h.wait_for(s, "document.querySelector('[data-testid=anchor-logo-missing]')", 8000)
    toast = export("{original}_marked")
    h.check("a default logo the library counts as unreadable: the canvas says so and the export's summary gives"
            " \"1 image without the logo (logo file can't be read)\"",
            shown and toast == want and os.path.exists(os.path.join(dest, PHOTO[:-4] + "_marked.jpg")), toast)

    # A logo that decodes for its preview and is damaged on disk before the export reads it.
    open_lib(h, s, "logos")
    before = [l["id"] for l in lib(s, "logos")["logos"]]
    dq.push(good_file)
    click(s, "[data-testid=logo-add]")
    h.wait_for(s, "document.querySelectorAll('[data-testid=logo-row]').length === %d" % (len(before) + 1))
    fresh = next(l for l in lib(s, "logos")["logos"] if l["id"] not in before)
    s.run("window.__velmorantTest.library.setDefaultLogo(arguments[0]); done(true);", fresh["id"])
    close_dialog(h, s)
    drawn = h.wait_for(s, "(function () { var i = document.querySelector('[data-testid=anchor-logo]');"
                          " return i && i.complete && i.naturalWidth === 64; })()", 8000)
    with open(os.path.join(logo_dir, fresh["filename"]), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\ndamaged after its preview")
    unmarked = not lib(s, "logos")["unreadable"].get(fresh["id"])
    toast = export("{original}_damaged")
    h.check("a default logo damaged on disk after its preview was read: the export's summary gives the same piece",
            drawn and unmarked and toast == want, [drawn, unmarked, toast])
    h.check("…and the export marks that logo unreadable in the library (the canvas shows the note)",
            lib(s, "logos")["unreadable"].get(fresh["id"]) is True
            and h.wait_for(s, "document.querySelector('[data-testid=anchor-logo-missing]')", 5000)
            and exists(s, "[data-testid=anchor-logo-missing]"), lib(s, "logos")["unreadable"])
    shot(h, s, "export-logo-unreadable")


def run(h):
    files = h.tmp()
    logo_a, logo_b, broken = (os.path.join(files, n) for n in ("brand-mark.png", "second.png", "broken.png"))
    with open(logo_a, "wb") as f:
        f.write(png(64, 32, (30, 120, 220)))
    with open(logo_b, "wb") as f:
        f.write(png(40, 40, (220, 60, 40)))
    with open(broken, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\nthis is not a picture")

    # ---- data folder A: the libraries, then the bundles --------------------------------
    tmp_a = h.tmp()
    s, dq, mq = session(h, tmp_a, {"velmorant_favorites": json.dumps([FAVORITE]),
                                   "velmorant_custom_presets": json.dumps([SUNSET, PLAIN]),
                                   "velmorant_export_presets": json.dumps([PRESET])})
    # The account menu lives in the main window's top bar.
    P = photo_set()
    a_folder = linked_copy(P["gps"], os.path.join(h.tmp(), "a-photo"), {PHOTO: PHOTO})
    open_folder(h, s, a_folder, 1)
    h.check("the logo library opens through the library action, empty",
            open_lib(h, s, "logos") and h.wait_for(s, "(document.querySelector('.lib-empty') || {}).textContent")
            == "No logos yet. Add your first one below.")
    h.check("…with its note",
            text(s, "[data-testid=logo-library] .lib-note")
            == "PNG only · transparent background recommended · ≥ 1024 px on the longest side · double-click a name to rename")
    dq.push(logo_a)
    click(s, "[data-testid=logo-add]")
    h.check("a picked PNG is added and listed", h.wait_for(s, "document.querySelectorAll('[data-testid=logo-row]').length === 1"))
    h.check("its preview shows in the 56-pixel box",
            h.wait_for(s, "(function () { var i = document.querySelector('[data-testid=logo-preview] img');"
                          " return i && i.complete && i.naturalWidth === 64; })()"))
    first_id = lib(s, "logos")["logos"][0]["id"]
    rename(h, s, "logo-name", "  Agency mark  ")
    manifest = data_file(tmp_a, "logos.json")
    h.check("a double-click renames the logo to the trimmed text (list and manifest)",
            h.wait_for(s, "(document.querySelector('[data-testid=logo-name]') || {}).textContent === 'Agency mark'")
            and json.load(open(manifest))["logos"][0]["name"] == "Agency mark", manifest)
    rename(h, s, "logo-name", "Not this", end="\ue00c")
    h.check("Escape in the field cancels the rename and keeps the dialog open",
            h.wait_for(s, "!document.querySelector('[data-testid=logo-name-field]')", 3000)
            and text(s, "[data-testid=logo-name]") == "Agency mark" and exists(s, "[data-testid=logo-library]"))
    click(s, "[data-testid=logo-set-default]")
    h.check("\"Set as default\" stores the default and shows the badge",
            h.wait_for(s, "localStorage.getItem('velmorant_default_logo_id') === %s" % js(first_id))
            and h.wait_for(s, "(document.querySelector('[data-testid=logo-default]') || {}).textContent === 'Default'"))
    dq.push(broken)
    click(s, "[data-testid=logo-add]")
    err = h.wait_for(s, "(document.querySelector('[data-testid=logo-add-error]') || {}).textContent")
    h.check("a file that is not a picture is refused, the reason under the add button",
            err == "This file can't be read as an image. Save it as PNG and add it again.", err)
    dq.push(logo_b)
    click(s, "[data-testid=logo-add]")
    h.check("a second logo is added (and the error text goes)",
            h.wait_for(s, "document.querySelectorAll('[data-testid=logo-row]').length === 2")
            and h.wait_for(s, "!document.querySelector('[data-testid=logo-add-error]')"))
    h.screenshot(s, "logo-library")
    close_dialog(h, s)

    open_lib(h, s, "fonts")
    h.check("the font library: its note and empty text",
            text(s, "[data-testid=font-library] .lib-note") == "TTF / OTF only · double-click a name to rename"
            and text(s, ".lib-empty") == "No custom fonts yet. Add your first one below.")
    dq.push(FONT)
    click(s, "[data-testid=font-add]")
    h.check("a picked font is added and listed", h.wait_for(s, "document.querySelectorAll('[data-testid=font-row]').length === 1"))
    font_id = lib(s, "fonts")["customFonts"][0]["id"]
    family = "VelmorantCustom-" + font_id[len("custom:"):]
    h.check("the font registers under its own family",
            h.wait_for(s, "window.__velmorantTest.library.fonts().registered[%s] === true"
                          " && document.fonts.check('16px %s')" % (js(font_id), family)), font_id)
    meta = text(s, "[data-testid=font-row] .lib-meta")
    h.check("\"Family: \" and \" · Added \" with the date", meta.startswith("Family: DejaVu Sans · Added "), meta)
    rename(h, s, "font-name", "Brand Bold")
    h.check("the font is renamed", h.wait_for(s, "(document.querySelector('[data-testid=font-name]') || {}).textContent === 'Brand Bold'"))
    h.screenshot(s, "font-library")
    close_dialog(h, s)

    # The whole library.
    bundle = os.path.join(tmp_a, "velmorant-library.zip")
    n = len(mq.shown())
    dq.push(bundle)
    mq.push("ok")
    menu(h, s, "Export library…")
    got = wait_said(mq, n, lambda m: m.startswith("Library exported"))
    h.check("\"Export library…\" saves the bundle and says where", got == ["Library exported to:\n" + bundle], got)
    names = zip_names(bundle) if os.path.exists(bundle) else []
    logo_ids = [l["id"] for l in lib(s, "logos")["logos"]]
    h.check("the zip holds library.json first, both manifests, two logos and the font",
            names[:1] == ["library.json"] and "logos/logos.json" in names and "fonts/fonts.json" in names
            and sorted(x for x in names if x.startswith("logos/") and x.endswith(".png")) == sorted("logos/%s.png" % i for i in logo_ids)
            and len([x for x in names if x.startswith("fonts/") and x.endswith(".ttf")]) == 1, names)
    with zipfile.ZipFile(bundle) as z:
        z.extract("library.json", tmp_a)
    lj = os.path.join(tmp_a, "library.json")
    keys = subprocess.run(["jq", "-c", "keys_unsorted", lj], capture_output=True, text=True).stdout.strip()
    style_keys = subprocess.run(["jq", "-c", ".profiles | map(.style | keys_unsorted)", lj], capture_output=True,
                                text=True).stdout.strip()
    h.check("jq: library.json keys in order", keys == '["version","favorites","profiles","exportPresets","defaultLogoId"]', keys)
    h.check("jq: showPin false right after showArrow, or last without it",
            style_keys == json.dumps([["bgColor", "textColor", "showArrow", "showPin", "fontSize", "fontId"],
                                      ["bgColor", "textColor", "showPin"]], separators=(",", ":"))
            and subprocess.run(["jq", "-c", "[.profiles[].style.showPin]", lj], capture_output=True, text=True).stdout.strip()
            == "[false,false]", style_keys)
    doc = json.load(open(lj))
    h.check("library.json carries the favourites, presets and default logo as stored",
            doc["favorites"] == [FAVORITE] and doc["exportPresets"] == [PRESET] and doc["defaultLogoId"] == first_id)

    # One profile without a font or logo: no asset travels with it.
    pbundle = os.path.join(tmp_a, "plain.zip")
    n = len(mq.shown())
    dq.push(pbundle)
    mq.push("ok")
    s.run("Promise.resolve(window.__velmorantTest.library.exportProfile(arguments[0])).then(function () { done(1); });",
          PLAIN["id"])
    got = wait_said(mq, n, lambda m: m.startswith("Profile"))
    h.check("a profile bundle is saved and named in the message", got == ['Profile "Plain" exported to:\n' + pbundle], got)
    pnames = zip_names(pbundle) if os.path.exists(pbundle) else []
    with zipfile.ZipFile(pbundle) as z:
        pl = json.loads(z.read("logos/logos.json"))
        pf = json.loads(z.read("fonts/fonts.json"))
        pdoc = json.loads(z.read("library.json"))
    h.check("a profile without assets carries no logo and no font",
            sorted(pnames) == ["fonts/fonts.json", "library.json", "logos/logos.json"] and pl["logos"] == []
            and pf["fonts"] == [] and [p["name"] for p in pdoc["profiles"]] == ["Plain"]
            and pdoc["defaultLogoId"] is None, pnames)

    # Deleting the default logo removes the stored key.
    open_lib(h, s, "logos")
    s.run("var id = arguments[0]; var r = Array.prototype.find.call(document.querySelectorAll('[data-testid=logo-row]'),"
          " function (e) { return e.dataset.id === id; }); r.querySelector('[data-testid=logo-delete]').click(); done(1);",
          first_id)
    h.check("\"Delete\" asks for \"Confirm\" / \"Cancel\"",
            h.wait_for(s, "document.querySelector('[data-testid=logo-confirm]')") and exists(s, "[data-testid=logo-cancel]"))
    click(s, "[data-testid=logo-confirm]")
    h.check("deleting the default logo: gone from the list, the default and its storage key cleared",
            h.wait_for(s, "document.querySelectorAll('[data-testid=logo-row]').length === 1")
            and h.wait_for(s, "localStorage.getItem('velmorant_default_logo_id') === null")
            and lib(s, "logos")["defaultLogoId"] is None)
    close_dialog(h, s)

    # A logo file that no longer decodes: listed, with an empty box.
    left = lib(s, "logos")["logos"][0]
    with open(os.path.join(os.path.dirname(manifest), left["filename"]), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\ndamaged on disk")
    # The folder comes back after the reload, and its opening closes the
    # dialogs open by then: the library is opened once the folder is listed.
    reload(h, s, ready="document.querySelectorAll('#tour-filmstrip [data-path]').length === 1")
    open_lib(h, s, "logos")
    h.check("an undecodable logo stays listed with an empty box and counts as unreadable",
            h.wait_for(s, "window.__velmorantTest.library.logos().unreadable[%s] === true" % js(left["id"]))
            and exists(s, "[data-testid=logo-row]") and not exists(s, "[data-testid=logo-preview] img"))
    h.screenshot(s, "logo-unreadable")
    close_dialog(h, s)
    unreadable_logo_export(h, s, dq, os.path.join(a_folder, PHOTO), left, logo_a, os.path.dirname(manifest))
    h.close(s)

    # ---- data folder B: the missing-assets card, then the import -------------------------
    tmp_b = h.tmp()
    other_sunset = dict(SUNSET, id="custom-1600000000000", style=dict(STYLE, bgColor="#aa0000"))
    s, dq, mq = session(h, tmp_b, {"velmorant_custom_presets": json.dumps([other_sunset, PLAIN])})
    folder = linked_copy(P["gps"], os.path.join(h.tmp(), "photo"), {PHOTO: PHOTO})
    path = os.path.join(folder, PHOTO)
    write_sidecar(path, {"texts": [{"id": "t1", "x": 400, "y": 300, "content": "Open house", "fontSize": 40,
                                        "fontId": font_id, "fontName": "Brand Bold", "color": "#ffffff",
                                        "showBackground": False, "bgColor": "#000000", "bgOpacity": 0.5,
                                        "rotation": 0}]})
    open_folder(h, s, folder, 1)
    card = h.wait_for(s, "(document.querySelector('[data-testid=missing-assets]') || {}).textContent", 15000)
    t_card = time.time()
    h.check("a sidecar naming a font this computer lacks shows the missing-assets card",
            card and card.startswith("Missing assets on this device") and "Fonts (1):" in card
            and "Brand Bold — free text · %s" % PHOTO in card, card)
    h.check("the ×, titled \"Dismiss\"",
            s.run("done(document.querySelector('[data-testid=missing-assets-dismiss]').title);") == "Dismiss")
    h.screenshot(s, "missing-assets")
    logged = [l for l in h.console(s) if "[MissingAssets]" in str(l)]
    h.check("…and logs it", any("[MissingAssets] 1 font(s) missing." in str(l) for l in logged), logged)
    set_state(s, "project", {"shown": path, "selected": [path]})
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration; })()" % js(path), 20000)
    closed = h.wait_for(s, "!document.querySelector('[data-testid=missing-assets]')", 20000)
    gone_after = time.time() - t_card
    h.check("the card closes by itself after 15 s", closed and 13.5 <= gone_after <= 19, "%.1f s" % gone_after)

    # The label in the missing font draws in Inter until the font arrives.
    place_pois(h, s, path, {"school": ("Westfield Primary School", 900, 700)})
    style = state(s, "project", "s.labelStyle") or {}
    set_state(s, "project", {"labelStyle": dict(style, fontId=font_id)})
    time.sleep(0.5)
    width_before = s.run("done(document.querySelector('[data-testid=poi-label] .pv-box').getBoundingClientRect().width);")
    h.check("the same missing font again in this folder shows no second card",
            not h.wait_for(s, "document.querySelector('[data-testid=missing-assets]')", 2000))

    n = len(mq.shown())
    dq.push(bundle)
    menu(h, s, "Import library…")
    h.check("\"Import library…\" shows the bundle's contents",
            h.wait_for(s, "document.querySelector('[data-testid=import-library]')")
            and text(s, "[data-testid=import-library] .lib-sentence")
            == "Choose what to bring in. Items merge with what you have (no duplicates); nothing is deleted.")
    items = texts(s, "[data-testid=import-library] .lib-item")
    h.check("five items with their counts", items == ["Profiles(2)", "Favorites(1)", "Export presets(1)", "Logos(2)", "Fonts(1)"], items)
    h.screenshot(s, "import-library")
    click(s, "[data-testid=import-run]")
    h.check("a same-named profile with other settings opens \"Profile conflicts\"",
            h.wait_for(s, "document.querySelector('[data-testid=profile-conflicts]')", 15000)
            and text(s, "[data-testid=conflicts-sentence]")
            == "1 imported profile already exist with different settings. Choose what to do.")
    h.screenshot(s, "profile-conflicts")
    # It has no cancel: Escape and a click outside leave it open until a choice is applied.
    real_key(s, "\ue00c")
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "duration": 0, "x": 4, "y": 4},
                                                        {"type": "pointerDown", "button": 0},
                                                        {"type": "pointerUp", "button": 0}]}]})
    s.cmd("DELETE", "/actions", None)
    time.sleep(0.3)
    h.check("\"Profile conflicts\" stays open on Escape and on a click outside",
            bool(s.run("done(!!document.querySelector('[data-testid=profile-conflicts]'));")))
    click(s, "[data-testid=conflict-both]")
    click(s, "[data-testid=conflicts-apply]")
    h.wait_for(s, "!document.querySelector('[data-testid=profile-conflicts]')")
    profiles = json.loads(storage(s, "velmorant_custom_presets") or "[]")
    h.check("\"Keep both\" adds \"Sunset (2)\"; the equal \"Plain\" is passed over",
            [p["name"] for p in profiles] == ["Sunset", "Plain", "Sunset (2)"]
            and "showPin" not in profiles[2]["style"], [p["name"] for p in profiles])
    b_logos = lib(s, "logos")
    h.check("import in B: the logos, the font, the favourite, the preset and the default logo",
            sorted(l["id"] for l in b_logos["logos"]) == sorted(logo_ids)
            and [f["id"] for f in lib(s, "fonts")["customFonts"]] == [font_id]
            and json.loads(storage(s, "velmorant_favorites")) == [FAVORITE]
            and imported_preset(s) and b_logos["defaultLogoId"] == first_id
            and storage(s, "velmorant_default_logo_id") == first_id)
    h.check("the label's width changes once its custom font registers",
            h.wait_for(s, "(function () { var w = document.querySelector('[data-testid=poi-label] .pv-box')"
                          ".getBoundingClientRect().width; return Math.abs(w - %f) > 2 ? w : null; })()" % width_before, 8000),
            width_before)

    # The anchor in logo mode draws the default logo the bundle brought.
    patch_edits(s, path, {"anchor": ANCHOR, "anchorLabelOffset": -90})
    set_state(s, "project", {"anchorStyle": {"mode": "logo", "showAddress": True, "logoSize": 100, "logoShadow": False}})
    drawn = h.wait_for(s, "(function () { var i = document.querySelector('[data-testid=anchor-logo]');"
                          " return i && i.complete && i.naturalWidth === 64 ? [i.getBoundingClientRect().width,"
                          " i.getBoundingClientRect().height] : null; })()", 8000)
    h.check("logo mode draws the default logo, its proportions kept",
            drawn and abs(drawn[0] / drawn[1] - 2) < 0.1 and not exists(s, "[data-testid=anchor-logo-missing]"), drawn)
    shot(h, s, "anchor-logo")
    set_state(s, "project", {"anchorStyle": None})

    # A bundle without library.json brings its assets only.
    assets_only = os.path.join(tmp_b, "assets-only.zip")
    with zipfile.ZipFile(assets_only, "w") as z:
        z.writestr("logos/logos.json", json.dumps({"logos": [{"id": "00000000000000ab", "name": "Extra",
                                                               "filename": "00000000000000ab.png", "addedAt": 1}]}))
        z.writestr("logos/00000000000000ab.png", png(8, 8))
        z.writestr("fonts/fonts.json", json.dumps({"fonts": [], "styledNames": True}))
    n = len(mq.shown())
    dq.push(assets_only)
    mq.push("ok")
    menu(h, s, "Import library…")
    h.wait_for(s, "document.querySelector('[data-testid=import-library]')")
    disabled = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=import-library] input'),"
                     " function (e) { return [e.disabled, e.checked]; }));")
    h.check("without library.json only the logos are offered",
            disabled == [[True, False], [True, False], [True, False], [False, True], [True, False]], disabled)
    click(s, "[data-testid=import-run]")
    got = wait_said(mq, n, lambda m: m == "Library imported.")
    h.check("…and imported: \"Library imported.\", the logo added, the settings as they were",
            "Library imported." in got and h.wait_for(s, "window.__velmorantTest.library.logos().logos.length === 3")
            and len(json.loads(storage(s, "velmorant_custom_presets"))) == 3, got)

    damaged = os.path.join(tmp_b, "damaged.zip")
    with open(damaged, "wb") as f:
        f.write(b"PK\x03\x04 this is not a zip")
    n = len(mq.shown())
    dq.push(damaged)
    mq.push("ok")
    menu(h, s, "Import library…")
    got = wait_said(mq, n, lambda m: m.startswith("Could not read bundle"))
    h.check("a damaged zip: \"Could not read bundle: …\"",
            len(got) == 1 and got[0].startswith("Could not read bundle: Not a valid bundle: ")
            and not exists(s, "[data-testid=import-library]"), got)
    n = len(mq.shown())
    menu(h, s, "Import library…")
    time.sleep(1.0)
    h.check("a cancelled pick changes nothing", said(mq, n) == [] and not exists(s, "[data-testid=import-library]"))
    h.close(s)

    # ---- data folder C: letter tracking of "trak" fonts, preview against export ------------
    fixtures_dir = os.path.join(h.root, "build-test", "tests", "label_text", "fonts")
    tmp_c = h.tmp()
    s, dq, mq = session(h, tmp_c, {})
    open_lib(h, s, "fonts")
    # The export engine's widths of "aaaa aa" (tests/label_text/runs_test.cpp).
    engine = {"trak_static.ttf": {12: 36.84, 24: 72.24}, "trak_loose.ttf": {12: 41.16, 24: 79.44}}
    for name in engine:
        dq.push(os.path.join(fixtures_dir, name))
        click(s, "[data-testid=font-add]")
        h.wait_for(s, "document.querySelectorAll('[data-testid=font-row]').length === %d" % (list(engine).index(name) + 1))
    listed = lib(s, "fonts")["customFonts"]
    h.wait_for(s, "Object.keys(window.__velmorantTest.library.fonts().registered).length === 2")
    rows = []
    for f, name in zip(listed, engine):
        fam = "VelmorantCustom-" + f["id"][len("custom:"):]
        for size, want in engine[name].items():
            got = s.run("var sp = document.createElement('span'); sp.style.font = arguments[0]; sp.style.whiteSpace = 'pre';"
                        " sp.style.position = 'absolute'; sp.style.fontOpticalSizing = 'none'; sp.textContent = 'aaaa aa';"
                        " document.body.appendChild(sp); var w = sp.getBoundingClientRect().width; sp.remove(); done(w);",
                        "400 %dpx '%s'" % (size, fam))
            rows.append((name, size, f.get("previewTracking"), round(got, 3), want))
    print("   tracking: preview vs export widths %s" % rows)
    h.check("trak fonts: the preview's widths equal the export engine's (so the library shows no tracking note)",
            all(abs(got - want) <= 0.05 for _n, _s, _t, got, want in rows)
            and not exists(s, "[data-testid=font-tracking]"), rows)
    h.close(s)
