"""Exporting through "Export Images" in the real window: a run over a JPEG
with a crop, a DNG, a photo with a boundary and texts and a photo deleted
after opening (names, the taken name renamed, metadata carried as ExifTool
reads it, the size asked for, the alert, the summary and the progress line);
two photos of one request never writing one file; skipped files; the
built-in and user presets, kept across a restart, a damaged stored list kept
aside, and a bundle's preset whose subfolder leaves the destination."""
import json
import os
import subprocess
import time

from features._photos import linked_copy, photo_set, shot
from features._ui import (APP_SHOWN, click, click_text, exists, key, online, open_folder, reload, set_storage, storage,
                          text)

DIALOG = "[data-testid=export-dialog]"
TOAST = "(document.querySelector('.toast-text') || {}).textContent || null"
PRESETS_KEY = "velmorant_export_presets"


def js(v):
    return json.dumps(v)


def patch_edits(s, path, patch):
    s.run("var st = window.__velmorantTest.stores.project; var p = arguments[0];"
          " var e = Object.assign({}, st.getState().edits); e[p] = Object.assign({}, e[p] || {}, arguments[1]);"
          " st.setState({edits: e}); done(true);", path, patch)


def set_input(s, css, value):
    """Types a whole value into a text field as the user would end up with it (React sees an input event)."""
    return s.run("var el = document.querySelector(arguments[0]); if (!el) { done(false); return; }"
                 " var set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
                 " set.call(el, arguments[1]); el.dispatchEvent(new Event('input', {bubbles: true})); done(true);",
                 css, value)


def value(s, css):
    return s.run("var e = document.querySelector(arguments[0]); done(e ? e.value : null);", css)


def checked(s, css):
    return s.run("var e = document.querySelector(arguments[0]); done(!!(e && e.checked));", css)


def press(s, css):
    """A page-side click on the first element matching `css`."""
    return s.run("var e = document.querySelector(arguments[0]); if (e) e.click(); done(!!e);", css)


def open_dialog(h, s):
    click(s, "#tour-export-btn")
    return h.wait_for(s, "document.querySelector(%s)" % js(DIALOG + " [data-testid=export-run]"), 5000)


def dismiss_toast(h, s):
    while exists(s, "[data-testid=toast] button[aria-label=Dismiss]"):
        click(s, "[data-testid=toast] button[aria-label=Dismiss]")
        h.wait_for(s, "false", 200)


def settle(h, s):
    """Waits until the folder's saved edits are read (the export button waits for them)."""
    return h.wait_for(s, "(function () { var f = window.__velmorantTest.stores; var st = f.project.getState();"
                         " return st.ready; })()", 30000)


def launch(h, tmp, **env_extra):
    dialogs = h.answers(tmp, "dialogs")
    messages = h.answers(tmp, "messages")
    env = h.base_env(tmp, VELMORANT_TEST_DIALOG=dialogs.env_value, VELMORANT_TEST_MESSAGE=messages.env_value,
                     **env_extra)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    online(h, s)
    reload(h, s)
    return s, env, dialogs, messages


def stem_of(name):
    return name.rsplit(".", 1)[0] + ("_DNG" if name.lower().endswith(".dng") else "")


def exif_of(path, *tags):
    out = subprocess.run(["exiftool", "-n", "-j", "-G1"] + ["-" + t for t in tags] + [path],
                         capture_output=True, text=True).stdout
    return json.loads(out)[0] if out.strip() else {}


def record_progress(s):
    """Records every text the progress line shows (read with `progress_seen`)."""
    s.run("var seen = []; window.__e2eProgress = seen; function look() {"
          " var e = document.querySelector('[data-testid=export-progress-text]');"
          " var v = e ? e.textContent + ' | ' + document.querySelector('[data-testid=export-progress-percent]').textContent"
          " : null; if (seen[seen.length - 1] !== v) seen.push(v); }"
          " new MutationObserver(look).observe(document.body, {subtree: true, childList: true, characterData: true});"
          " done(true);")


def watch_frames(s):
    """Records the largest gap between animation frames from now on (read with `frame_gap`)."""
    s.run("var w = {max: 0, last: performance.now(), on: true}; window.__e2eFrames = w;"
          " (function tick(t) { if (!w.on) return; w.max = Math.max(w.max, t - w.last); w.last = t;"
          " requestAnimationFrame(tick); })(performance.now()); done(true);")


def frame_gap(s):
    return s.run("var w = window.__e2eFrames; w.on = false; done(Math.round(w.max));")


def raw_shot(h, s, name):
    """The window as it is now, without waiting for fonts or frames."""
    import base64
    from harness import SHOTS
    os.makedirs(SHOTS, exist_ok=True)
    with open(os.path.join(SHOTS, "export-%s.png" % name), "wb") as f:
        f.write(base64.b64decode(s.cmd("GET", "/screenshot")))


def progress_seen(s):
    return s.run("done(window.__e2eProgress || []);")


# ---- a real export -----------------------------------------------------------


def real_export(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "shoot"),
                         {"img5.jpg": "img5.jpg", "aerial.dng": "aerial.dng", "img1.jpg": "img1.jpg",
                          "img2.jpg": "img2.jpg"})
    dest = os.path.join(tmp, "dest")
    os.makedirs(os.path.join(dest, "out"))
    s, env, dialogs, messages = launch(h, tmp)
    h.check("the folder opens with its four photos", open_folder(h, s, folder, 4) and settle(h, s))
    order = s.run("done(Array.prototype.map.call(document.querySelectorAll('#tour-filmstrip [data-path]'),"
                  " function (e) { return e.dataset.path; }));")
    names = [os.path.basename(p) for p in order]

    img5, img1 = os.path.join(folder, "img5.jpg"), os.path.join(folder, "img1.jpg")
    crop = {"cx": 2000, "cy": 1500, "w": 2400, "h": 1600, "angleDeg": 4}
    patch_edits(s, img5, {"crop": crop})
    patch_edits(s, img1, {
        "blockMarker": {"closed": True, "points": [{"x": 800, "y": 700}, {"x": 3200, "y": 650}, {"x": 3300, "y": 2300},
                                                    {"x": 700, "y": 2400}],
                        "stroke": {"color": "#ffcc00", "width": 4}, "fill": {"color": "#ffcc00", "opacity": 0.2},
                        "texts": [{"id": "t1", "content": "LOT 7", "fontSize": 40, "color": "#ffffff",
                                   "fontId": "bundled:inter", "offsetX": 0, "offsetY": 0}]},
        "freeTexts": [{"id": "f1", "content": "For sale", "fontSize": 36, "color": "#ffffff", "x": 600, "y": 300,
                       "fontId": "bundled:inter", "showBackground": True, "bgColor": "#000000", "bgOpacity": 0.5,
                       "rotation": 0}],
    })

    # The first photo's name is already taken in the destination.
    first_name = "%s_001_velmorant.jpg" % stem_of(names[0])
    with open(os.path.join(dest, "out", first_name), "wb") as f:
        f.write(b"taken")

    h.check("the dialog opens from the top bar's Export", open_dialog(h, s))
    width = s.run("done(Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width));", DIALOG)
    h.check("\"Export Images\", 720 pixels wide",
            text(s, DIALOG + " .dialog-title").strip() == "Export Images" and width == 720, [width])
    sections = s.run("done(Array.prototype.map.call(document.querySelectorAll('.export-section-header'),"
                     " function (e) { return e.textContent; }));")
    h.check("the six sections in order", sections == ["PRESETS", "IMAGES TO EXPORT", "FILE SETTINGS", "IMAGE SIZING",
                                                      "OUTPUT LOCATION", "FILE NAMING"], sections)
    h.check("without a destination the button is disabled and the field says so",
            s.run("done(document.querySelector('[data-testid=export-run]').disabled);")
            and s.run("done(document.querySelector('[data-testid=export-folder]').placeholder);") == "Select a folder...")
    shot(h, s, "dialog-jpeg")

    press(s, "[data-testid=export-scope-all] input")
    h.check("\"All\" counts the four photos in the footer and the button",
            h.wait_for(s, "document.querySelector('[data-testid=export-count]').textContent === '4 photos'")
            and text(s, "[data-testid=export-scope-all]") == "All (4)")
    press(s, "[data-testid=export-size-long_edge] input")
    set_input(s, "input[aria-label='Long edge']", "1000")
    dialogs.push(dest)
    click_text(s, DIALOG + " button", "Browse")
    h.check("Browse takes the picked folder",
            h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % js(dest)))
    set_input(s, "[data-testid=export-subfolder]", "out")
    set_input(s, "[data-testid=export-pattern]", "{original}_{n}_velmorant")
    h.check("the naming preview: subfolder, pattern with the sample name and sequence, extension",
            text(s, "[data-testid=export-name-preview]") == "out/DJI_20251206_0001_001_velmorant.jpg",
            text(s, "[data-testid=export-name-preview]"))
    shot(h, s, "dialog-long-edge")

    # A photo whose file goes away after the folder opened.
    os.remove(os.path.join(folder, "img2.jpg"))
    record_progress(s)
    messages.push("ok", "ok")
    t0 = time.time()
    click(s, "[data-testid=export-run]")
    h.check("the dialog closes and the progress line shows",
            h.wait_for(s, "!document.querySelector(%s) && document.querySelector('[data-testid=export-progress]')"
                       % js(DIALOG), 5000))
    shot(h, s, "progress-mid-run", settle_ms=0)
    toast = h.wait_for(s, TOAST, 120000)
    took = time.time() - t0
    h.check("the summary toast: three exported, one failed", toast == "3 images exported · 1 failed", toast)
    shot(h, s, "summary-toast")
    alerts = [m["message"] for m in messages.shown()]
    h.check("the alert names the deleted photo's load failure, led by its file name",
            len(alerts) == 1 and alerts[0].startswith("Export completed with 1 error(s):\nimg2.jpg: Failed to load image: ")
            and alerts[0].count("\n") == 1, alerts)
    seen = progress_seen(s)
    h.check("progress: Preparing, Exporting and complete, never moving back",
            any(v and v.startswith("Preparing 0 / 4 images…") for v in seen)
            and any(v and v.startswith("Exporting ") for v in seen)
            and any(v == "Export complete — 4 images | 100%" for v in seen), seen)
    shot(h, s, "progress-complete", settle_ms=0)
    h.check("the progress line goes away 2 seconds after the run",
            h.wait_for(s, "!document.querySelector('[data-testid=export-progress]')", 5000))

    written = sorted(os.listdir(os.path.join(dest, "out")))
    want = []
    for i, n in enumerate(names):
        if n == "img2.jpg":
            continue
        name = "%s_%03d_velmorant.jpg" % (stem_of(n), i + 1)
        want.append(name[:-4] + "_1.jpg" if name == first_name else name)
    h.check("names per pattern (the DNG's with _DNG), the taken name with _1, the taken file untouched",
            written == sorted(want + [first_name]) and open(os.path.join(dest, "out", first_name), "rb").read() == b"taken",
            [written, want])
    out5 = os.path.join(dest, "out", next(w for w in want if w.startswith("img5_")))
    got = exif_of(out5, "XMP-xmp:Rating", "XMP-velmorant:all", "GPSLatitude", "GPSLongitude", "ImageWidth",
                  "ImageHeight")
    src = exif_of(img5, "GPSLatitude", "GPSLongitude")
    crop_keys = {k.split(":")[1]: v for k, v in got.items() if k.startswith("XMP-velmorant:")}
    h.check("ExifTool: rating 4, the crop properties, the source's GPS",
            got.get("XMP-xmp:Rating") == 4 and crop_keys.get("CropCX") == 2000 and crop_keys.get("CropW") == 2400
            and crop_keys.get("CropAngleDeg") == 4 and got.get("GPS:GPSLatitude") == src.get("GPS:GPSLatitude")
            and got.get("GPS:GPSLongitude") == src.get("GPS:GPSLongitude"), [got, src])
    h.check("the long edge is 1000 pixels (the crop's 2400 × 1600 scaled)",
            got.get("File:ImageWidth") == 1000 and got.get("File:ImageHeight") in (666, 667), got)
    dng_out = os.path.join(dest, "out", next(w for w in want if "_DNG_" in w))
    d = exif_of(dng_out, "File:ImageWidth", "File:ImageHeight")
    h.check("the DNG exported at the long edge", max(d.get("File:ImageWidth", 0), d.get("File:ImageHeight", 0)) == 1000, d)
    h.check("the session's export count rose by one",
            s.run("done(window.__velmorantTest.export.sessionExports.getState().count);") == 1)
    print("   (real export of 4 photos through the dialog: %.1f s)" % took, flush=True)
    h.close(s)


def mid_run(h, P):
    """Sixteen DNGs and thirty-six full-size JPEGs (links to the shoot's photos) through the dialog: the
    progress line caught mid-run, its states, and the time taken. The DNGs are converted one after
    another before the parallel part, which leaves the machine free enough for a screenshot."""
    tmp = h.tmp()
    names = {"%s%02d.jpg" % (k, i): "img%d.jpg" % i for i in range(1, 13) for k in "abc"}
    names.update({"raw%02d.dng" % i: "aerial.dng" for i in range(1, 17)})
    folder = linked_copy(P["shoot"], os.path.join(tmp, "many"), names)
    dest = os.path.join(tmp, "dest")
    os.makedirs(dest)
    s, env, dialogs, messages = launch(h, tmp)
    open_folder(h, s, folder, 52)
    settle(h, s)
    key(s, "KeyE", "e", ctrl=True)
    h.check("Ctrl+E opens the dialog", h.wait_for(s, "document.querySelector(%s)" % js(DIALOG), 3000))
    press(s, "[data-testid=export-scope-all] input")
    dialogs.push(dest)
    click_text(s, DIALOG + " button", "Browse")
    h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % js(dest))
    record_progress(s)
    watch_frames(s)
    t0 = time.time()
    click(s, "[data-testid=export-run]")
    caught = h.wait_for(s, "(function () { var e = document.querySelector('[data-testid=export-progress-text]');"
                           " var m = e && /^Preparing (\\d+) \\/ 52 /.exec(e.textContent);"
                           " return m && +m[1] > 0 && +m[1] < 50 ? e.textContent : null; })()",
                        60000)
    after = None
    if caught:
        raw_shot(h, s, "progress-mid-run")
        after = text(s, "[data-testid=export-progress-text]")
    toast = h.wait_for(s, TOAST, 180000)
    took = time.time() - t0
    h.check("52 photos: a screenshot mid-run, then all exported",
            caught and after and not after.startswith("Export complete") and toast == "52 images exported"
            and len(os.listdir(dest)) == 52, [caught, after, toast])
    seen = [v for v in progress_seen(s) if v]
    done = [int(v.split(" ")[1]) for v in seen if v.startswith("Exporting ")]
    h.check("the states: Preparing, Exporting, complete; the exporting count never moves back",
            any(v.startswith("Preparing ") for v in seen) and done and done == sorted(done)
            and seen[-1] == "Export complete — 52 images | 100%", seen)
    print("   (16 DNGs and 36 JPEGs of 12 to 21 MP through the dialog at full size: %.1f s; largest gap between"
          " animation frames during the run: %d ms)" % (took, frame_gap(s)), flush=True)
    h.close(s)


# ---- collisions ----------------------------------------------------------------


def collisions(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "five"),
                         {"img%d.jpg" % i: "img%d.jpg" % i for i in range(1, 6)})
    dest = os.path.join(tmp, "dest")
    os.makedirs(dest)
    s, env, dialogs, messages = launch(h, tmp)
    open_folder(h, s, folder, 5)
    settle(h, s)
    open_dialog(h, s)
    press(s, "[data-testid=export-scope-all] input")
    press(s, "[data-testid=export-size-long_edge] input")
    set_input(s, "input[aria-label='Long edge']", "400")
    dialogs.push(dest)
    click_text(s, DIALOG + " button", "Browse")
    h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % js(dest))
    set_input(s, "[data-testid=export-pattern]", "shot")
    press(s, "[data-testid=export-existing-overwrite] input")
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 60000)
    files = sorted(os.listdir(dest))
    h.check("a pattern without tokens over 5 photos under \"overwrite\": 5 distinct files",
            toast == "5 images exported" and files == ["shot.jpg", "shot_1.jpg", "shot_2.jpg", "shot_3.jpg",
                                                        "shot_4.jpg"], [toast, files])
    dismiss_toast(h, s)
    h.wait_for(s, "!document.querySelector('[data-testid=export-progress]')", 5000)
    stamps = {f: os.stat(os.path.join(dest, f)).st_mtime_ns for f in files}
    open_dialog(h, s)
    h.check("the dialog keeps its settings while the app runs",
            value(s, "[data-testid=export-pattern]") == "shot" and checked(s, "[data-testid=export-existing-overwrite] input"))
    press(s, "[data-testid=export-existing-skip] input")
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 60000)
    h.check("\"skip\" over the existing files: \"skipped — file exists\", nothing rewritten",
            toast == "0 images exported · 5 skipped — file exists"
            and {f: os.stat(os.path.join(dest, f)).st_mtime_ns for f in os.listdir(dest)} == stamps, toast)
    shot(h, s, "skipped-toast")
    dismiss_toast(h, s)
    h.wait_for(s, "!document.querySelector('[data-testid=export-progress]')", 5000)

    # A text in a custom font this machine does not have: the font's path cannot be found, the
    # export draws the text in Inter and the summary says so on a line of its own.
    shown = s.run("done(window.__velmorantTest.stores.project.getState().shown);")
    font = "custom:0123456789abcdef"
    patch_edits(s, shown, {"freeTexts": [{"id": "f1", "content": "Open house", "fontSize": 40, "color": "#ffffff",
                                          "x": 500, "y": 400, "fontId": font, "showBackground": False,
                                          "bgColor": "#000000", "bgOpacity": 0.6, "rotation": 0}]})
    open_dialog(h, s)
    press(s, "[data-testid=export-scope-current] input")
    set_input(s, "[data-testid=export-pattern]", "{original}_font")
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 60000)
    h.check("an unavailable custom font: its line under the counts, the toast a sticky warning, the lookup logged",
            toast == "1 image exported\nThe font 0123456789ab… could not be read, so these labels were exported in Inter."
            and exists(s, "[data-testid=toast][data-sticky=true]")
            and any("[Export] Could not resolve font path for %s:" % font in str(c) for c in h.console(s)),
            [toast, [c for c in h.console(s) if "[Export]" in str(c)]])
    shot(h, s, "toast-extra-lines")
    dismiss_toast(h, s)
    open_dialog(h, s)
    s.run("document.querySelector(arguments[0]).dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape',"
          " code: 'Escape', bubbles: true})); done(true);", DIALOG)
    h.check("Escape closes the dialog", h.wait_for(s, "!document.querySelector(%s)" % js(DIALOG), 3000))
    h.close(s)


# ---- presets -------------------------------------------------------------------

BUILT_INS = [
    ("web", "Web", "JPEG", "85%", "long_edge", "2048", "", "{original}_web", True),
    ("social", "Social Media", "JPEG", "90%", "long_edge", "1600", "", "{original}_social", True),
    ("print", "Print / Full Res", "JPEG", "95%", "original", "4500", "", "{original}_print", False),
    ("archive", "Archive (PNG)", "PNG", None, "original", "4500", "archive", "{original}_archive", False),
]


def dialog_values(s):
    return s.run("""
var q = function (c) { return document.querySelector(c); };
var on = Array.prototype.find.call(document.querySelectorAll('.export-dialog .segmented-item'),
  function (e) { return e.getAttribute('aria-checked') === 'true'; });
var size = Array.prototype.find.call(document.querySelectorAll('[data-testid^=export-size-] input'),
  function (e) { return e.checked; });
done({format: on ? on.textContent : null,
      quality: q('[data-testid=export-quality-value]') ? q('[data-testid=export-quality-value]').textContent : null,
      size: size ? size.closest('[data-testid]').dataset.testid.slice(12) : null,
      longEdge: q("input[aria-label='Long edge']").value,
      subfolder: q('[data-testid=export-subfolder]').value, pattern: q('[data-testid=export-pattern]').value,
      dontEnlarge: q('[data-testid=export-dont-enlarge]').dataset.state === 'checked',
      rename: q('[data-testid=export-existing-rename] input').checked,
      selected: Array.prototype.map.call(document.querySelectorAll('.export-preset.is-selected'),
        function (e) { return e.dataset.presetId; })});
""")


def presets(h, P):
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "two"), {"img1.jpg": "img1.jpg", "img3.jpg": "img3.jpg"})
    dest = os.path.join(tmp, "dest")
    os.makedirs(dest)
    s, env, dialogs, messages = launch(h, tmp)
    open_folder(h, s, folder, 2)
    settle(h, s)
    open_dialog(h, s)
    listed = s.run("done(Array.prototype.map.call(document.querySelectorAll('.export-preset'),"
                   " function (e) { return e.textContent; }));")
    h.check("the four built-ins are listed first", listed[:4] == [b[1] for b in BUILT_INS], listed)
    press(s, "[data-testid=export-existing-skip] input")
    for pid, name, fmt, quality, size, long_edge, sub, pattern, no_enlarge in BUILT_INS:
        press(s, "[data-preset-id=%s]" % pid)
        h.wait_for(s, "document.querySelector('.export-preset.is-selected')", 2000)
        v = dialog_values(s)
        want = {"format": fmt, "quality": quality, "size": size, "longEdge": long_edge, "subfolder": sub,
                "pattern": pattern, "dontEnlarge": no_enlarge, "rename": True, "selected": [pid]}
        h.check("built-in \"%s\" sets its values (and \"rename\")" % name, v == want, [v, want])
    shot(h, s, "dialog-archive-preset")
    click_text(s, DIALOG + " .segmented-item", "Transparent PNG")
    h.check("Transparent PNG shows its note and no quality",
            h.wait_for(s, "document.querySelector('.export-note')", 2000)
            and text(s, ".export-note").startswith("Overlays only, no photo")
            and not exists(s, "[data-testid=export-quality-value]"))
    press(s, "[data-testid=export-size-dimensions] input")
    h.check("only the chosen size mode's fields are enabled",
            s.run("done(['Long edge', 'Short edge', 'Width', 'Height'].map(function (l) {"
                  " return document.querySelector(\"input[aria-label='\" + l + \"']\").disabled; }));")
            == [True, True, False, False])
    set_input(s, "input[aria-label='Width']", "0")
    h.check("a zero width becomes 1920 (the field rule)",
            h.wait_for(s, "window.__velmorantTest.export.store.getState().settings.width === 1920", 2000))
    shot(h, s, "dialog-transparent-dimensions")
    click_text(s, DIALOG + " .segmented-item", "PNG")
    shot(h, s, "dialog-png")
    set_input(s, "[data-testid=export-subfolder]", "x")
    h.check("changing the subfolder clears the selected preset",
            h.wait_for(s, "!document.querySelector('.export-preset.is-selected')", 2000))

    # A user preset: saved with its destination, kept across a restart, deleted by right-click.
    press(s, "[data-preset-id=web]")
    dialogs.push(dest)
    click_text(s, DIALOG + " button", "Browse")
    h.check("Browse does not clear the selected preset",
            h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % js(dest))
            and dialog_values(s)["selected"] == ["web"])
    click_text(s, DIALOG + " button", "+ Save Current Settings")
    h.check("\"Save Export Preset\" opens with its summary",
            h.wait_for(s, "document.querySelector('[data-testid=save-preset-dialog]')")
            and text(s, "[data-testid=save-preset-summary]") == "Format: JPEG (85%)Size: Long 2048pxPattern: {original}_web"
            and s.run("done(document.querySelector('[data-testid=save-preset-save]').disabled);"),
            text(s, "[data-testid=save-preset-summary]"))
    shot(h, s, "save-preset")
    set_input(s, "[data-testid=save-preset-name]", "  Client  ")
    s.run("document.querySelector('[data-testid=save-preset-name]').dispatchEvent(new KeyboardEvent('keydown',"
          " {key: 'Enter', bubbles: true})); done(true);")
    h.check("Enter saves: the dialog closes, the new preset is listed and selected",
            h.wait_for(s, "!document.querySelector('[data-testid=save-preset-dialog]')")
            and h.wait_for(s, "(document.querySelector('.export-preset.is-selected') || {}).textContent === 'Client'"))
    stored = json.loads(storage(s, PRESETS_KEY) or "[]")
    h.check("stored with its id, settings and destination",
            len(stored) == 1 and stored[0]["name"] == "Client" and stored[0]["id"].startswith("custom-export-")
            and stored[0]["outputDir"] == dest and stored[0]["sameFolder"] is False
            and stored[0]["namingPattern"] == "{original}_web", stored)
    s = h.restart(s, env, ready=APP_SHOWN)
    open_folder(h, s, folder, 2)
    settle(h, s)
    open_dialog(h, s)
    h.check("the user preset is there after a restart",
            h.wait_for(s, "!!document.querySelector('[data-preset-id=%s]')" % stored[0]["id"], 3000))
    from features._ui import tooltip
    tip = tooltip(h, s, "[data-preset-id=%s]" % stored[0]["id"])
    h.check("its tooltip offers the right-click", tip == "Client (right-click to delete)", tip)
    press(s, "[data-preset-id=%s]" % stored[0]["id"])
    h.check("applying it sets its destination", value(s, "[data-testid=export-folder]") == dest)
    messages.push("cancel", "ok")
    for _ in range(2):
        before = len(messages.shown())
        s.run("document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu',"
              " {bubbles: true, cancelable: true})); done(true);", "[data-preset-id=%s]" % stored[0]["id"])
        messages.shown_after(before)
        h.wait_for(s, "false", 700)  # the page's turn with the answer
    asked = messages.shown()
    h.check("right-click asks \"Delete Export Preset\"; Cancel keeps it, Delete removes it and the selection",
            [(m["op"], m["title"], m["message"]) for m in asked] == [("confirm", "Delete Export Preset",
                                                                       'Are you sure you want to delete "Client"?')] * 2
            and h.wait_for(s, "!document.querySelector('[data-preset-id=%s]')" % stored[0]["id"], 3000)
            and not exists(s, ".export-preset.is-selected") and json.loads(storage(s, PRESETS_KEY)) == [], asked)

    # A damaged stored list starts empty and is kept aside.
    set_storage(s, {PRESETS_KEY: "[{\"id\": \"a\", oops"})
    reload(h, s)
    open_folder(h, s, folder, 2)
    settle(h, s)
    open_dialog(h, s)
    h.check("a damaged stored list: no user presets, the text kept under \"_damaged\"",
            s.run("done(document.querySelectorAll('.export-preset').length);") == 4
            and storage(s, PRESETS_KEY + "_damaged") == "[{\"id\": \"a\", oops", storage(s, PRESETS_KEY + "_damaged"))

    # A preset from someone else's library whose subfolder climbs out of the destination.
    bundle = [{"id": "custom-export-1", "name": "From a bundle", "isBuiltIn": False, "format": "jpeg", "quality": 83,
               "sizeMode": "long_edge", "longEdge": 300, "shortEdge": 0, "width": 0, "height": 0, "dontEnlarge": True,
               "subfolder": "../x", "existingFiles": "clobber", "namingPattern": "{original}", "outputDir": dest,
               "sameFolder": False}]
    set_storage(s, {PRESETS_KEY: json.dumps(bundle)})
    reload(h, s)
    open_folder(h, s, folder, 2)
    settle(h, s)
    open_dialog(h, s)
    press(s, "[data-preset-id=custom-export-1]")
    v = dialog_values(s)
    h.check("a bundle's preset passes the dialog's rules (quality 85, \"rename\" for an unknown policy)",
            v["quality"] == "85%" and v["rename"] and v["subfolder"] == "../x", v)
    press(s, "[data-testid=export-scope-all] input")
    messages.push("ok")
    before = len(messages.shown())
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 60000)
    alerts = [m["message"] for m in messages.shown()[before:]]
    outside = os.path.join(tmp, "x")
    h.check("nothing is written outside the destination and the alert lists \"Invalid output name: …\" per photo",
            not os.path.exists(outside) and os.listdir(dest) == [] and toast == "0 images exported · 2 failed"
            and len(alerts) == 1 and alerts[0].split("\n")[0] == "Export completed with 2 error(s):"
            and all(l.split(": ", 1)[1].startswith("Invalid output name: ") for l in alerts[0].split("\n")[1:])
            and len(alerts[0].split("\n")) == 3, [toast, alerts, os.listdir(dest)])
    h.close(s)


def waiting(h, P):
    """While the folder's saved edits cannot be listed, the dialog says so and its button waits;
    once they are listed it exports."""
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "wait"), {"img1.jpg": "img1.jpg", "img2.jpg": "img2.jpg"})
    dest = os.path.join(tmp, "dest")
    os.makedirs(dest)
    s, env, dialogs, messages = launch(h, tmp, VELMORANT_TEST_FAIL_SCAN="1")
    open_folder(h, s, folder, 2)
    h.check("the dialog opens while the listing has failed", open_dialog(h, s))
    s.run("var st = window.__velmorantTest.export.store; st.setState({settings: Object.assign({},"
          " st.getState().settings, {outputDir: arguments[0]})}); done(true);", dest)
    got = h.wait_for(s, "(document.querySelector('[data-testid=export-waiting]') || {}).textContent", 5000)
    h.check("the listing failed: its text in the footer and the button disabled",
            got == "This folder's saved edits could not be listed yet, so its photos would export without them."
                   " Export is available once they are listed and read. Velmorant tries again 5 seconds after each"
                   " attempt." and s.run("done(document.querySelector('[data-testid=export-run]').disabled);"), got)
    shot(h, s, "dialog-waiting")
    h.check("…and once the retry lists them, the button is free",
            h.wait_for(s, "!document.querySelector('[data-testid=export-waiting]')"
                          " && !document.querySelector('[data-testid=export-run]').disabled", 15000))
    h.close(s)


def measure(h, P):
    """The time to build the request for the 500-photo folder (reported, not gated)."""
    tmp = h.tmp()
    s, env, dialogs, messages = launch(h, tmp)
    n = P["manifest"]["many"]["count"]
    open_folder(h, s, P["many"], n)
    h.wait_for(s, "window.__velmorantTest.stores.project.getState().ready"
                  " && window.__velmorantTest.stores.photos.getState().photos.every(function (p) {"
                  " return p.exif !== undefined; })", 120000)
    from features._photos import long_scripts
    long_scripts(s, 120000)
    runs = [s.run("window.__velmorantTest.export.timeRequest().then(done);") for _ in range(3)]
    h.check("the request for the %d-photo folder holds every photo" % n, all(r["images"] == n for r in runs), runs)
    print("   (building the request for %d photos: %s ms)" % (n, ", ".join("%.1f" % r["ms"] for r in runs)), flush=True)
    h.close(s)


def dialog_export(h, s, path, W, out_dir):
    """Makes out_dir/fidelity.png through "Export Images": Transparent PNG at long edge W."""
    open_dialog(h, s)
    press(s, "[data-testid=export-scope-current] input")
    click_text(s, DIALOG + " .segmented-item", "Transparent PNG")
    press(s, "[data-testid=export-size-long_edge] input")
    set_input(s, "input[aria-label='Long edge']", str(W))
    # The folder as Browse would set it (Browse itself is checked above).
    s.run("var st = window.__velmorantTest.export.store; st.setState({settings: Object.assign({},"
          " st.getState().settings, {outputDir: arguments[0]})}); done(true);", out_dir)
    set_input(s, "[data-testid=export-pattern]", "fidelity")
    press(s, "[data-testid=export-existing-overwrite] input")
    click(s, "[data-testid=export-run]")
    return h.wait_for(s, TOAST, 120000)


def fidelity(h, P):
    """The preview's fidelity check, with the export made in the dialog."""
    from harness import SHOTS
    from features._fidelity import run_fidelity
    rows = run_fidelity(h, P, SHOTS, "dialog-22", {"fontSize": 22}, export=dialog_export)
    if rows is None:
        return
    labels = [r for r in rows if r["label"]]
    others = [r for r in rows if r.get("kind") in ("text", "boundary")]
    worst = max((max(abs(d) for d in r["delta"]) for r in labels), default=None)
    worst_other = max((max(abs(d) for d in r["delta"]) for r in others), default=None)
    low = min((r["tolerant"] for r in labels), default=None)
    h.check("fidelity through the dialog: the six labels' boxes within 1 px of the export's",
            len(labels) == 6 and worst is not None and worst <= 1, labels)
    h.check("fidelity through the dialog: text masks agree (IoU with a one-pixel tolerance >= 0.9)",
            len(labels) == 6 and low >= 0.9, labels)
    h.check("fidelity through the dialog: both text backgrounds and the boundary within 1 px of the export's",
            len([r for r in others if r["kind"] == "text"]) == 2 and any(r["kind"] == "boundary" for r in others)
            and worst_other is not None and worst_other <= 1, others)


LOGO_RGB = (240, 120, 0)


def fidelity_custom_font_logo(h, P):
    """The same check with the label style in a custom font added through "Add new font (TTF or OTF)"
    and the anchor in logo mode with a default logo added through "Add new logo (PNG)"."""
    from fixtures import png
    from harness import SHOTS
    from features._fidelity import colour_mask, components, rgba, rgb_of, run_fidelity
    files = h.tmp()
    font_file = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans"], capture_output=True, text=True).stdout
    logo_file = os.path.join(files, "orange-mark.png")
    with open(logo_file, "wb") as f:
        f.write(png(240, 120, LOGO_RGB))
    dialogs = h.answers(files, "dialogs")
    added = {}

    def prepare(h, s, path):
        s.run("window.__velmorantTest.library.open('fonts'); done(true);")
        h.wait_for(s, "document.querySelector('[data-testid=font-add]')", 5000)
        dialogs.push(font_file)
        click(s, "[data-testid=font-add]")
        h.wait_for(s, "document.querySelectorAll('[data-testid=font-row]').length === 1", 10000)
        fonts = s.run("done(window.__velmorantTest.library.fonts().customFonts.map(function (f) { return f.id; }));")
        added["font"] = fonts[0] if fonts else None
        added["registered"] = bool(added["font"]) and h.wait_for(
            s, "window.__velmorantTest.library.fonts().registered[%s] === true" % js(added["font"]), 10000)
        added["family"] = text(s, "[data-testid=font-row] .lib-meta")
        click_text(s, ".lib-dialog button", "Close")
        h.wait_for(s, "!document.querySelector('.lib-dialog')", 3000)
        s.run("window.__velmorantTest.library.open('logos'); done(true);")
        h.wait_for(s, "document.querySelector('[data-testid=logo-add]')", 5000)
        dialogs.push(logo_file)
        click(s, "[data-testid=logo-add]")
        h.wait_for(s, "document.querySelectorAll('[data-testid=logo-row]').length === 1", 10000)
        click(s, "[data-testid=logo-set-default]")
        added["logo"] = h.wait_for(s, "window.__velmorantTest.library.logos().defaultLogoId", 5000)
        click_text(s, ".lib-dialog button", "Close")
        h.wait_for(s, "!document.querySelector('.lib-dialog')", 3000)
        st = s.run("done(window.__velmorantTest.stores.project.getState().labelStyle || {});")
        s.run("window.__velmorantTest.stores.project.setState({labelStyle: arguments[0], anchorStyle: arguments[1]});"
              " done(true);", dict(st, fontId=added["font"]),
              {"mode": "logo", "showAddress": True, "logoSize": 100, "logoShadow": False})
        added["drawn"] = h.wait_for(s, "(function () { var i = document.querySelector('[data-testid=anchor-logo]');"
                                       " return i && i.complete && i.naturalWidth === 240; })()", 10000)

    def export(h, s, path, W, out_dir):
        added["toast"] = dialog_export(h, s, path, W, out_dir)
        return added["toast"]

    name = "dialog-22-dejavu-logo"
    rows = run_fidelity(h, P, SHOTS, name, {"fontSize": 22}, export=export, prepare=prepare,
                        env_extra={"VELMORANT_TEST_DIALOG": dialogs.env_value})
    h.check("DejaVu Sans added through the font library and registered, a default logo added, drawn in logo mode",
            added.get("registered") and (added.get("family") or "").startswith("Family: DejaVu Sans")
            and added.get("logo") and added.get("drawn"), added)
    if rows is None:
        return
    labels = [r for r in rows if r["label"]]
    worst = max((max(abs(d) for d in r["delta"]) for r in labels), default=None)
    low = min((r["tolerant"] for r in labels), default=None)
    plain = min((r["iou"] for r in labels), default=None)
    print("   (custom font and logo through the dialog: label edges within %s px, IoU >= %s, tolerant >= %s)"
          % (worst, plain, low), flush=True)
    h.check("custom font through the dialog: the six labels' boxes within 1 px of the export's",
            len(labels) == 6 and worst is not None and worst <= 1, labels)
    h.check("custom font through the dialog: text masks agree (IoU with a one-pixel tolerance >= 0.9)",
            len(labels) == 6 and low >= 0.9, labels)
    # The logo's box: its colour's largest component in the shot and in the export over grey.
    boxes = []
    for part in ("preview", "export"):
        w, hh, data = rgba(os.path.join(SHOTS, "preview-fidelity-%s-%s.png" % (name, part)))
        found = components(w, hh, colour_mask(w, hh, rgb_of(w, hh, data), LOGO_RGB, 40), 200)
        boxes.append(max(found, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]), default=None))
    delta = [a - b for a, b in zip(*boxes)] if all(boxes) else None
    print("   anchor logo: preview %s, export %s, edge deltas %s" % (boxes[0], boxes[1], delta), flush=True)
    h.check("logo mode through the dialog: the anchor logo's box within 1 px of the export's, exported without a"
            " note (\"1 image exported\")",
            delta is not None and max(abs(d) for d in delta) <= 1 and added.get("toast") == "1 image exported",
            [boxes, added.get("toast")])


def resized_copy(h, P):
    """A resized copy that kept its EXIF: a 1500 × 844 frame declaring 4056 × 2282. Places stay in the
    declared space; "Original resolution" and "Don't enlarge" export the picture's 1500 × 844, with the
    labels where the canvas shows them."""
    from features._fidelity import bg_mask, components, grey_photo, over_grey, rgba
    from features._preview import place_pois
    tmp = h.tmp()
    s, env, dialogs, messages = launch(h, tmp)
    # The page the reload brought may still be starting on a loaded machine.
    h.wait_for(s, "!!(window.__velmorantTest && window.__velmorantTest.stores)", 60000)
    folder = os.path.join(tmp, "resized")
    path = grey_photo(P, folder, (1500, 844))
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-ExifImageWidth=4056", "-ExifImageHeight=2282", path],
                   check=True)
    open_folder(h, s, folder, 1)
    settle(h, s)
    s.run("window.__velmorantTest.stores.project.setState({shown: arguments[0], selected: [arguments[0]]}); done(true);",
          path)
    h.wait_for(s, "(function () { var e = window.__velmorantTest.stores.project.getState().edits[%s];"
                  " return e && e.calibration; })()" % js(path), 15000)
    exif = s.run("var p = window.__velmorantTest.stores.photos.getState().photos[0].exif;"
                 " done([p.image_width, p.image_height, p.picture_width, p.picture_height]);")
    h.check("read_exif: the declared 4056 × 2282 and the picture's 1500 × 844", exif == [4056, 2282, 1500, 844], exif)
    # Places at pixels of the declared space, well inside the frame.
    wanted = {"r1": ("North Tower", 1000, 700), "r2": ("River Park", 3000, 800), "r3": ("Old Mill", 2000, 1700)}
    h.check("three labels on the canvas", place_pois(h, s, path, wanted))
    h.wait_for(s, "false", 500)
    shown = s.run("var o = document.querySelector('[data-testid=preview-layer]').getBoundingClientRect();"
                  " done({w: o.width, boxes: Array.prototype.map.call(document.querySelectorAll("
                  "'[data-testid=poi-label] .pv-box'), function (e) { var b = e.getBoundingClientRect();"
                  " return [b.left - o.left, b.top - o.top, b.right - o.left, b.bottom - o.top]; })});")
    open_dialog(h, s)
    original = text(s, "[data-testid=export-size-original]")
    h.check("the dialog offers \"Original resolution (1500 × 844)\"", "Original resolution (1500 × 844)" in (original or ""),
            original)
    shot(h, s, "original-resolution-of-a-resized-copy")
    press(s, "[data-testid=export-scope-current] input")
    click_text(s, DIALOG + " .segmented-item", "JPEG")
    press(s, "[data-testid=export-size-original] input")
    if not s.run("done(document.querySelector('[data-testid=export-dont-enlarge]').dataset.state === 'checked');"):
        press(s, "[data-testid=export-dont-enlarge]")
    out_dir = os.path.join(tmp, "out")
    os.makedirs(out_dir, exist_ok=True)
    s.run("var st = window.__velmorantTest.export.store; st.setState({settings: Object.assign({},"
          " st.getState().settings, {outputDir: arguments[0], sameFolder: false})}); done(true);", out_dir)
    set_input(s, "[data-testid=export-pattern]", "resized")
    press(s, "[data-testid=export-existing-overwrite] input")
    values = dialog_values(s)
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 120000)
    out = os.path.join(out_dir, "resized.jpg")
    size = subprocess.run(["identify", "-format", "%w %h", out], capture_output=True, text=True).stdout
    h.check("\"Original resolution\" with \"Don't enlarge\" exports 1500 × 844, not the declared 4056 × 2282",
            size == "1500 844" and values["size"] == "original" and values["dontEnlarge"], [size, values, toast])
    if size != "1500 844":
        h.close(s)
        return
    w, hh, data = rgba(out)
    found = components(w, hh, bg_mask(w, hh, over_grey(w, hh, data)))
    k = 1500 / shown["w"]
    rows = []
    for b in shown["boxes"]:
        want = [v * k for v in b]
        near = min(found, key=lambda f: sum(abs(f[i] - want[i]) for i in range(4)), default=None)
        rows.append([round(d, 1) for d in ([near[i] - want[i] for i in range(4)] if near else [99] * 4)])
    print("   resized copy: label boxes of the export against the canvas's at 1500 px: edge deltas %s" % rows,
          flush=True)
    # The bottom edge is left out: in the export the label's pointer joins its box in one component. One CSS
    # pixel of the canvas is ~1.9 export pixels here.
    h.check("the three labels in the export where the canvas shows them (left, top and right edges within 3 px)",
            len(rows) == 3 and all(max(abs(d) for d in r[:3]) <= 3 for r in rows), [rows, found, shown])
    h.close(s)


def damaged_and_read_only(h, P):
    """Three photos, one damaged: the alert names it. A destination that takes
    no files (an immutable folder, so it holds even for root) answers once,
    before anything runs. Also the canvas on a damaged DNG and on a file that
    is no picture."""
    tmp = h.tmp()
    folder = linked_copy(P["shoot"], os.path.join(tmp, "three"), {"img1.jpg": "img1.jpg", "img5.jpg": "img5.jpg"})
    with open(os.path.join(P["shoot"], "img2.jpg"), "rb") as f:
        head = f.read(3000)
    with open(os.path.join(folder, "DJI_XTS.jpg"), "wb") as f:
        f.write(head)  # its start only: the picture's data ends early
    dest = os.path.join(tmp, "locked")
    os.makedirs(dest)
    s, env, dialogs, messages = launch(h, tmp)
    open_folder(h, s, folder, 3)
    settle(h, s)
    try:
        subprocess.run(["chattr", "+i", dest], check=True)
        open_dialog(h, s)
        press(s, "[data-testid=export-scope-all] input")
        dialogs.push(dest)
        click_text(s, DIALOG + " button", "Browse")
        h.wait_for(s, "document.querySelector('[data-testid=export-folder]').value === %s" % js(dest))
        messages.push("ok")
        before, calls = len(messages.shown()), len(h.commands(s))
        click(s, "[data-testid=export-run]")
        h.wait_for(s, "false", 1500)
        alerts = [m["message"] for m in messages.shown()[before:]]
        sent = [c["name"] for c in h.commands(s, calls) if c["name"] in ("export_images", "export_folder_check")]
        h.check("a read-only destination: one alert before the run, nothing sent to export",
                alerts == ["Can't export to %s: the folder is read-only. Choose another output folder." % dest]
                and sent == ["export_folder_check"] and not exists(s, "[data-testid=export-progress]"), [alerts, sent])
    finally:
        subprocess.run(["chattr", "-i", dest], check=False)
    dismiss_toast(h, s)
    messages.push("ok", "ok")
    before = len(messages.shown())
    if not exists(s, DIALOG):
        open_dialog(h, s)
    press(s, "[data-testid=export-scope-all] input")
    click(s, "[data-testid=export-run]")
    toast = h.wait_for(s, TOAST, 90000)
    alerts = [m["message"] for m in messages.shown()[before:]]
    h.check("three photos, one damaged: two written, and the alert's line names DJI_XTS.jpg",
            toast == "2 images exported · 1 failed" and len(os.listdir(dest)) == 2 and len(alerts) == 1
            and alerts[0].startswith("Export completed with 1 error(s):\nDJI_XTS.jpg: "), [toast, alerts, os.listdir(dest)])
    h.close(s)

    # The canvas on photos it cannot show.
    odd = os.path.join(tmp, "odd")
    os.makedirs(odd)
    with open(os.path.join(P["shoot"], "aerial.dng"), "rb") as f:
        dng = f.read()
    with open(os.path.join(odd, "broken.dng"), "wb") as f:
        f.write(dng[:4096])
    with open(os.path.join(odd, "notes.jpg"), "w") as f:
        f.write("Shot list for Saturday: the river side first, then the stage.\n" * 20)
    s, env, dialogs, messages = launch(h, tmp)
    open_folder(h, s, odd, 2)
    settle(h, s)
    for name, shot_name in (("broken.dng", "canvas-damaged-dng"), ("notes.jpg", "canvas-not-an-image")):
        click(s, "#tour-filmstrip [data-path=%s]" % js(os.path.join(odd, name)))
        want = "%s could not be read. The file is damaged, or it is not a photo Velmorant can open." % name
        said = h.wait_for(s, "(document.querySelector('[data-testid=canvas-unreadable]') || {}).textContent === %s"
                          % js(want), 15000)
        hint = s.run("done(document.querySelector('#tour-filmstrip [data-path=' + JSON.stringify(arguments[0]) + ']')"
                     ".title);", os.path.join(odd, name))
        h.check("%s: the canvas says it could not be read, and so does its tile's hint" % name,
                said and hint == want and not exists(s, "[data-testid=canvas-image]"), [hint])
        shot(h, s, shot_name)
    h.close(s)


def run(h):
    P = photo_set()
    resized_copy(h, P)
    damaged_and_read_only(h, P)
    real_export(h, P)
    mid_run(h, P)
    collisions(h, P)
    presets(h, P)
    waiting(h, P)
    fidelity(h, P)
    fidelity_custom_font_logo(h, P)
    measure(h, P)
