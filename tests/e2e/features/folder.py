"""Opening folders in the real app: by the folder dialog and by drops in both
import modes, the opening's command sequence, a 500-photo folder replaced by
a small one, the photo chooser, the navigator and the start-up reopening."""
import json
import os
import re
import shutil
import time

from features._photos import (INFO_ROWS, TILES, click, drop, info_rows_expected, key, linked_copy, long_scripts,
                              page_click, photo_set, rss_kb, shot, text_of, thumbs_loaded, tile, tile_srcs,
                              wait_ready, watch_tile_src, web_process)

READY = "document.querySelector('[data-testid=start-screen], [data-testid=main-window]')"
CHOOSER = "document.querySelector('[data-testid=chooser]')"


def natural_key(name):
    return [(0, int(t), "") if t.isdigit() else (1, 0, t.lower()) for t in re.findall(r"\d+|\D+", name)]


def natural(paths):
    return sorted(paths, key=lambda p: natural_key(os.path.basename(p)))


def photos_in(folder):
    exts = (".jpg", ".jpeg", ".png", ".dng", ".tif", ".tiff")
    return [os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith(exts)]


def set_storage(s, values):
    """Writes (or with None removes) web-storage keys."""
    s.run("var v = arguments[0]; Object.keys(v).forEach(function (k) {"
          " if (v[k] === null) localStorage.removeItem(k); else localStorage.setItem(k, v[k]); }); done(true);",
          values)


def storage(s, k):
    return s.run("done(localStorage.getItem(arguments[0]));", k)


def main_state(s):
    return s.run("done([%s, %s, %s, (document.querySelector('#tour-tab-poi-search') || {}).getAttribute"
                 " && document.querySelector('#tour-tab-poi-search').getAttribute('aria-selected')]);"
                 % (TILES, text_of("photo-position"), text_of("image-count")))


def batches(calls):
    """Calls in start order, grouped: a new group starts once every call of
    the previous group has answered."""
    out = []
    for c in sorted(calls, key=lambda c: c["start"]):
        if out and c["start"] < max(x["end"] for x in out[-1]):
            out[-1].append(c)
        else:
            out.append([c])
    return out


def max_overlap(calls):
    edges = sorted([(c["start"], 1) for c in calls] + [(c["end"], -1) for c in calls])
    n = best = 0
    for _, d in edges:
        n += d
        best = max(best, n)
    return best


def check_opened(h, s, folder, how):
    paths = natural(photos_in(folder))
    ok = wait_ready(h, s, len(paths))
    tiles, position, count, poi_tab = main_state(s)
    h.check("%s: the filmstrip in name order, the first photo shown, \"1 / %d\", \"%d images\", POI Search"
            % (how, len(paths), len(paths)),
            ok and tiles == paths and position == "1 / %d" % len(paths) and count == "%d images" % len(paths)
            and poi_tab == "true", (tiles, position, count, poi_tab))


def run(h):
    P = photo_set()
    tmp = h.tmp()
    shoot = linked_copy(P["shoot"], os.path.join(tmp, "shoot"))
    harbour = linked_copy(P["shoot"], os.path.join(tmp, "harbour"),
                          {"h%d.jpg" % i: "img%d.jpg" % i for i in (1, 2, 3)})
    raws = linked_copy(P["shoot"], os.path.join(tmp, "raws"), {"raw%d.dng" % i: "aerial.dng" for i in range(1, 6)})
    home = os.path.join(tmp, "home")
    shutil.copytree(P["home"], home, copy_function=os.link)
    dialogs = h.answers(tmp, "dialogs")
    env = h.base_env(tmp, HOME=home, VELMORANT_TEST_DIALOG=dialogs.env_value)

    s = h.launch(env, ready=READY)
    # Not a first start; the reopening stays off until its own checks.
    set_storage(s, {"velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_reopen_last_folder": "off",
                    "velmorant_whatsnew_seen": s.run("done(window.__VELMORANT__.version);")})
    time.sleep(1.5)  # web storage reaches the disk shortly after a write
    s = h.restart(s, env, ready="document.querySelector('[data-testid=start-screen]')")

    # ---- by the folder dialog ("all"): the opening's command sequence -------
    dng = os.path.join(shoot, "aerial.dng")
    cache_dir = os.path.join(tmp, "cache", h.identifier, "dng-cache")
    watch_tile_src(s, dng)
    dialogs.push(shoot)
    click(s, "[data-testid=drop-zone]")
    check_opened(h, s, shoot, "the folder dialog")
    thumbs_loaded(h, s, "#tour-filmstrip")
    shot(h, s, "main-window")
    long_scripts(s)
    h.wait_for(s, "(function () { var i = %s.querySelector('img');"
                  " return i && i.src.indexOf('dng-cache') >= 0 && i.src; })()" % tile(dng), 60000)
    srcs = tile_srcs(s)
    h.wait_for(s, "(window.__velmorantCommands || []).some(function (c) { return c.name === 'warm_dng_cache'"
                  " && c.end !== null; })", 20000)
    calls = h.commands(s)
    exif = [c for c in calls if c["name"] == "read_exif"]
    groups = batches(exif)
    warm = [c for c in calls if c["name"] == "warm_dng_cache"]
    last_exif = max(c["end"] for c in exif) if exif else None
    h.check("read_exif: every photo once, all 15 in flight together (up to 32 are)",
            sorted(c["args"]["path"] for c in exif) == sorted(photos_in(shoot))
            and [len(g) for g in groups] == [15], [len(g) for g in groups])
    h.check("warm_dng_cache: the DNG only, once the folder is ready (500 ms after the last EXIF answer)",
            len(warm) == 1 and warm[0]["args"] == {"paths": [dng]} and warm[0]["start"] >= last_exif + 495,
            (warm, last_exif))
    h.check("the DNG tile shows its embedded preview, then the converted file after hires_ready",
            len(srcs) == 2 and srcs[0].startswith("data:image/jpeg;base64,")
            and srcs[1].startswith("asset://localhost/") and "dng-cache" in srcs[1], srcs)
    h.check("the converted file lies in the cache folder", os.path.isdir(cache_dir) and any(
        n.endswith(".jpg") for n in os.listdir(cache_dir)), os.listdir(cache_dir) if os.path.isdir(cache_dir) else None)

    # ---- by drops ("all"): a file opens its folder; a folder itself ----------
    drop(s, [os.path.join(harbour, "h2.jpg"), shoot])
    check_opened(h, s, harbour, "a dropped file")
    drop(s, [raws])
    check_opened(h, s, raws, "a dropped folder")
    h.wait_for(s, "(window.__velmorantCommands || []).filter(function (c) { return c.name === 'read_image_base64'"
                  " && c.args.path.indexOf(%s) === 0 && c.end !== null; }).length === 5" % json.dumps(raws), 30000)
    previews = [c for c in h.commands(s) if c["name"] == "read_image_base64" and c["args"]["path"].startswith(raws)]
    h.check("DNG previews: every DNG once, in filmstrip order, at most 2 at a time",
            [c["args"]["path"] for c in sorted(previews, key=lambda c: c["start"])] == natural(photos_in(raws))
            and max_overlap(previews) == 2, [(c["args"]["path"][-8:], c["start"], c["end"]) for c in previews])

    # ---- the PNG without metadata -------------------------------------------
    drop(s, [shoot])
    wait_ready(h, s, 15)
    png = os.path.join(shoot, "ridge.png")
    page_click(s, tile(png))
    r = h.wait_for(s, "(function () { var n = document.querySelector('[data-testid=notices]');"
                      " return n && n.textContent.indexOf('Failed to Read Metadata') >= 0 && n.textContent; })()")
    h.check("the PNG without EXIF shows \"Failed to Read Metadata\"",
            r and "Could not read image metadata. The file may be corrupted or in an unsupported format." in r, r)

    # ---- 500 photos, then at once a small folder ----------------------------
    measure_many(h, env, P, shoot)
    s = h.launch(env, ready=READY)
    t_start = s.run("done(performance.now());")
    s.run("var b = window.__VELMORANT__; b.testDrop([arguments[0]]).then(function () {"
          " setTimeout(function () { b.testDrop([arguments[1]]).then(function () { done(true); }); }, 30); });"
          .replace("arguments[1]", json.dumps(shoot)), P["many"])
    ok = wait_ready(h, s, 15, 60000) and h.wait_for(
        s, "(window.__velmorantCommands || []).some(function (c) { return c.name === 'warm_dng_cache'; })", 30000)
    calls = h.commands(s)
    many_exif = [c for c in calls if c["name"] == "read_exif" and c["args"]["path"].startswith(P["many"] + "/")]
    shoot_list = [c for c in calls if c["name"] == "list_images" and c["args"]["folderPath"] == shoot]
    late = [c for c in many_exif if shoot_list and c["start"] > shoot_list[0]["start"]]
    h.check("the 500-photo folder's EXIF stops once the small folder opens",
            ok and shoot_list and not late and len(many_exif) < 500, (len(many_exif), len(late), t_start))
    click(s, "#tour-tab-info")
    mismatched = []
    for path in natural(photos_in(shoot)):
        if path.endswith((".png", ".dng")):
            continue
        page_click(s, tile(path))
        want = info_rows_expected(path)
        got = h.wait_for(s, "(function () { var r = %s; return r.length && r[0][1] === %s && r; })()"
                         % (INFO_ROWS, json.dumps(os.path.basename(path))))
        if got != want:
            mismatched.append((os.path.basename(path), got, want))
    h.check("every photo of the small folder shows ExifTool's values in Info, nothing of the first folder",
            not mismatched, mismatched[:2])
    h.close(s)

    chooser_checks(h, env, shoot, tmp, dialogs)
    navigator_checks(h, env, home, shoot)
    reopen_checks(h, env, shoot, tmp)


def measure_many(h, env, P, shoot):
    """Figures for the 500-photo folder (printed, not judged by time)."""
    s = h.launch(env, ready=READY)
    long_scripts(s)
    pid = web_process(s)
    time.sleep(1.0)
    before = rss_kb(pid) if pid else None
    # For comparison: the same window with the 15-photo folder open.
    drop(s, [shoot])
    wait_ready(h, s, 15)
    h.wait_for(s, "(window.__velmorantCommands || []).some(function (c) { return c.name === 'warm_dng_cache'; })")
    thumbs_loaded(h, s, "#tour-filmstrip")
    time.sleep(1.0)
    small = rss_kb(pid) if pid else None
    t0 = s.run("done(performance.now());")
    drop(s, [P["many"]])
    shown = s.run("""
var t0 = arguments[0];
(function poll() {
  var f = document.querySelector('#tour-filmstrip');
  if (f && f.dataset.count === '500' && f.querySelector('[data-path]')) done(performance.now() - t0);
  else setTimeout(poll, 5);
})();""", t0, timeout=120)
    visible = s.run("""
var t0 = arguments[0];
function state() {
  var strip = document.querySelector('#tour-filmstrip').getBoundingClientRect();
  var tiles = Array.prototype.filter.call(document.querySelectorAll('#tour-filmstrip .fs-tile'), function (t) {
    var r = t.getBoundingClientRect(); return r.right > strip.left && r.left < strip.right; });
  var loaded = tiles.filter(function (t) { var i = t.querySelector('img'); return i && i.complete && i.naturalWidth > 0; });
  var w = tiles.length ? tiles[0].getBoundingClientRect().width : 0;
  return {tiles: tiles.length, loaded: loaded.length, tileWidth: w};
}
(function poll() {
  var st = state();
  if (st.tiles > 0 && st.loaded === st.tiles) { st.ms = performance.now() - t0; done(st); }
  else setTimeout(poll, 10);
})();""", t0, timeout=120)
    h.wait_for(s, "(window.__velmorantCommands || []).filter(function (c) { return c.name === 'read_exif'"
                  " && c.end !== null && c.args.path.indexOf(%s) === 0; }).length === 500" % json.dumps(P["many"]),
               120000)
    calls = h.commands(s)
    mine = lambda c, name: c["name"] == name and str(c["args"].get("path", c["args"].get("folderPath"))).startswith(
        P["many"])
    exif = [c for c in calls if mine(c, "read_exif")]
    lst = [c for c in calls if mine(c, "list_images")][0]
    thumbs = [c for c in calls if mine(c, "read_thumbnail_base64")]
    gap = 6
    margin_tiles = -(-300 // int(visible["tileWidth"] + gap)) if visible["tileWidth"] else 0
    time.sleep(1.0)
    after = rss_kb(pid) if pid else None
    figures = {
        "list shown ms": round(shown),
        "all EXIF applied ms": round(max(c["end"] for c in exif) - t0),
        "visible thumbnails ms": round(visible["ms"]),
        "list_images ms": round(lst["end"] - lst["start"]),
        "visible tiles": visible["tiles"],
        "thumbnail loads started": len(thumbs),
        "web process RSS before MB": before and round(before / 1024, 1),
        "web process RSS with the 15-photo folder MB": small and round(small / 1024, 1),
        "web process RSS after MB": after and round(after / 1024, 1),
    }
    print("   500-photo folder: " + json.dumps(figures), flush=True)
    with open(os.path.join(h.root, "build-test", "e2e-500-photos.json"), "w") as f:
        json.dump(figures, f, indent=1)
    h.check("500 photos: EXIF read once each, at most 32 in flight",
            len(exif) == 500 and max_overlap(exif) <= 32, (len(exif), max_overlap(exif)))
    h.check("500 photos: thumbnail loads started at most the visible tiles plus the 300 px margin",
            len(thumbs) <= visible["tiles"] + margin_tiles, (len(thumbs), visible, margin_tiles))
    shot(h, s, "500-photos")
    h.close(s)


def chooser_checks(h, env, shoot, tmp, dialogs):
    """The chooser in the "select" mode, with two photos given saved edits."""
    edited = linked_copy(shoot, os.path.join(tmp, "edited"))
    for n in ("img3.jpg", "img7.jpg"):
        with open(os.path.join(edited, n + ".velmor"), "w") as f:
            f.write("{}")
    s = h.launch(env, ready="document.querySelector('[data-testid=start-screen]')")
    set_storage(s, {"velmorant_import_mode": "select"})
    drop(s, [edited])
    r = h.wait_for(s, "(function () { var c = %s; return c && c.textContent.indexOf('15 photos') >= 0 &&"
                      " document.querySelectorAll('[data-testid=chooser] .chooser-tile').length === 15 &&"
                      " Array.prototype.map.call(c.querySelectorAll('.chip'), function (x) { return x.textContent; }); })()"
                   % CHOOSER)
    title = s.run("done(document.querySelector('#chooser-title').textContent);")
    h.check("a drop in the \"select\" mode opens the chooser with the chips", title == "Choose photos to load"
            and r == ["All (15)", "Not edited (13)", "Edited (2)"], (title, r))
    tags = s.run("done(Array.prototype.map.call(document.querySelectorAll('.chooser-tile'), function (t) {"
                 " return t.querySelector('.chooser-edited') ? t.dataset.path : null; }).filter(Boolean));")
    h.check("\"EDITED\" tags on exactly the two photos with saved edits",
            sorted(tags) == [os.path.join(edited, "img3.jpg"), os.path.join(edited, "img7.jpg")], tags)
    per_row = {}
    per_row[55] = tiles_per_row(s)
    thumbs_loaded(h, s, ".chooser-grid")
    shot(h, s, "chooser")
    key(s, "Home", "Home", target="document.querySelector('.slider-thumb')")
    per_row[30] = h.wait_for(s, "document.querySelector('.chooser-grid').dataset.perRow === '8'") and tiles_per_row(s)
    key(s, "End", "End", target="document.querySelector('.slider-thumb')")
    per_row[95] = h.wait_for(s, "document.querySelector('.chooser-grid').dataset.perRow === '3'") and tiles_per_row(s)
    h.check("8, 6 and 3 photos per row at the slider's 30, 55 and 95", per_row == {30: 8, 55: 6, 95: 3}, per_row)
    thumbs_loaded(h, s, ".chooser-grid")
    shot(h, s, "chooser-large")
    key(s, "Home", "Home", target="document.querySelector('.slider-thumb')")

    ticked = ("Array.prototype.map.call(document.querySelectorAll('.chooser-tile[aria-pressed=true]'),"
              " function (t) { return t.dataset.path.split('/').pop(); })")
    click(s, ".chooser-chips .chip:nth-child(3)")
    r = h.wait_for(s, "(function () { var t = %s; return t.length === 2 && t; })()" % ticked)
    h.check("\"Edited (2)\" shows and ticks exactly those photos", r == ["img3.jpg", "img7.jpg"], r)
    click(s, ".chooser-chips .chip:nth-child(1)")
    h.wait_for(s, "%s.length === 15" % ticked)
    page_click(s, "document.querySelector('.chooser-tile[data-path$=\"/img2.jpg\"]')")
    page_click(s, "document.querySelector('.chooser-tile[data-path$=\"/img5.jpg\"]')", ("shift",))
    r = s.run("done([%s, %s, document.querySelector('.chooser-bar .btn-primary').textContent]);"
              % (ticked, text_of("chooser-selected")))
    h.check("Shift+click gives the range the clicked photo's new state; \"{k} of {n} selected\"; \"Load {k} photos\"",
            r[0] == [n for n in (os.path.basename(p) for p in natural(photos_in(edited)))
                     if n not in ("img2.jpg", "img3.jpg", "img4.jpg", "img5.jpg")]
            and r[1] == "11 of 15 selected" and r[2] == "Load 11 photos", r)

    key(s, "Escape", "Escape")
    closed = h.wait_for(s, "!%s" % CHOOSER)
    h.check("Escape closes the chooser and opens nothing", closed and s.run(
        "done(!!document.querySelector('[data-testid=start-screen]'));"), closed)
    # The folder dialog and a dropped file open the chooser too, on the whole folder.
    shown = ("(function () { var t = document.querySelectorAll('[data-testid=chooser] .chooser-tile');"
             " return t.length === 15 && t[0].dataset.path.slice(0, %d); })()" % (len(edited) + 1))
    dialogs.push(edited)
    click(s, "[data-testid=drop-zone]")
    by_dialog = h.wait_for(s, shown)
    key(s, "Escape", "Escape")
    h.wait_for(s, "!%s" % CHOOSER)
    drop(s, [os.path.join(edited, "img9.jpg")])
    by_file = h.wait_for(s, shown)
    h.check("in the \"select\" mode the folder dialog and a dropped file open the chooser on the folder's 15 photos",
            by_dialog == edited + "/" and by_file == edited + "/", (by_dialog, by_file))
    key(s, "Escape", "Escape")
    h.wait_for(s, "!%s" % CHOOSER)
    drop(s, [edited])
    h.wait_for(s, "document.querySelectorAll('[data-testid=chooser] .chooser-tile').length === 15")
    page_click(s, "document.querySelector('.chooser-tile[data-path$=\"/img2.jpg\"]')")
    page_click(s, "document.querySelector('.chooser-tile[data-path$=\"/img5.jpg\"]')", ("shift",))
    click(s, ".chooser-bar .btn-primary")
    ok = wait_ready(h, s, 11)
    last = json.loads(storage(s, "velmorant_last_folder") or "null")
    h.check("\"Load 11 photos\" opens only those and stores the folder as partial",
            ok and last == {"path": edited, "partial": True}, (ok, last))
    set_storage(s, {"velmorant_reopen_last_folder": "on"})
    time.sleep(1.5)
    s = h.restart(s, env, ready="document.querySelector('[data-testid=start-screen]')")
    msg = h.wait_for(s, text_of("reopen-message"))
    h.check("after a restart nothing is reopened and the partial message shows",
            msg == "The last folder was not reopened: only some of the photos in %s were open." % edited
            and s.run("done(!document.querySelector('[data-testid=main-window]'));"), msg)
    set_storage(s, {"velmorant_import_mode": "all", "velmorant_reopen_last_folder": "off"})
    time.sleep(1.5)
    h.close(s)


def tiles_per_row(s):
    return s.run("var t = document.querySelectorAll('.chooser-tile'); var top = t[0].offsetTop, n = 0;"
                 " for (var i = 0; i < t.length && t[i].offsetTop === top; i++) n++; done(n);")


def navigator_checks(h, env, home, shoot):
    s = h.launch(env, ready=READY)
    drop(s, [shoot])
    wait_ready(h, s, 15)
    hint = s.run("done(document.querySelector('[data-testid=navigator-strip]').getAttribute('aria-label'));")
    click(s, "[data-testid=navigator-strip]")
    rows = ("Array.prototype.map.call(document.querySelectorAll('.nav-panel .nav-row'), function (r) {"
            " return [r.querySelector('.nav-name').textContent, (r.querySelector('.nav-count') || {}).textContent"
            " || null]; })")
    r = h.wait_for(s, "(function () { var r = %s; return r.length && r; })()" % rows)
    title = s.run("done((document.querySelector('.nav-panel .nav-title') || {}).textContent);")
    h.check("\"Show Navigator\" opens the \"NAVIGATOR\" panel with the roots, the home folder first",
            hint == "Show Navigator" and title == "NAVIGATOR" and r and r[0] == [os.path.basename(home), None],
            (hint, title, r))
    chevron = "document.querySelector('.nav-panel .nav-row[data-path=\"' + %s + '\"] .nav-chevron')"
    page_click(s, chevron % json.dumps(home))
    r = h.wait_for(s, "(function () { var r = %s; return r.length >= 3 && r; })()" % rows)
    collapsed = len(r or [])
    h.check("expanding home lists its visible sub-folders by name", r and r[1:3] == [["Documents", None],
                                                                                   ["Drone", None]], r)
    page_click(s, chevron % json.dumps(os.path.join(home, "Drone")))
    r = h.wait_for(s, "(function () { var r = %s; return r.length >= 6 && r; })()" % rows)
    h.check("expanding Drone shows its folders with their photo counts",
            r and r[3:6] == [["Empty shoot", None], ["Harbour 2024-05", "4"], ["Ridge survey", "2"]], r)
    thumbs_loaded(h, s, "#tour-filmstrip")
    shot(h, s, "navigator")
    page_click(s, chevron % json.dumps(os.path.join(home, "Drone")))
    r = h.wait_for(s, "(function () { var r = %s; return r.length === %d && r; })()" % (rows, collapsed))
    h.check("collapsing Drone hides its folders", r and [x[0] for x in r[1:3]] == ["Documents", "Drone"], r)
    page_click(s, chevron % json.dumps(os.path.join(home, "Drone")))
    h.wait_for(s, "%s.length >= 6" % rows)
    harbour = os.path.join(home, "Drone", "Harbour 2024-05")
    page_click(s, "document.querySelector('.nav-panel .nav-row[data-path=\"' + %s + '\"]')" % json.dumps(harbour))
    r = h.wait_for(s, "(function () { var f = document.querySelector('[data-testid=folder-name]');"
                      " return f && f.dataset.path === %s && document.querySelectorAll('#tour-filmstrip [data-path]').length === 4"
                      " && [f.textContent, %s, document.querySelector('.nav-row.is-current .nav-name').textContent]; })()"
                   % (json.dumps(harbour), text_of("image-count")))
    h.check("a click on a folder with photos opens it", r == ["Harbour 2024-05", "4 images", "Harbour 2024-05"], r)
    hint = s.run("done(document.querySelector('[data-testid=navigator-strip]').getAttribute('aria-label'));")
    h.check("the strip then reads \"Hide Navigator\"", hint == "Hide Navigator", hint)
    h.close(s)


def reopen_checks(h, env, shoot, tmp):
    start = "document.querySelector('[data-testid=start-screen]')"
    s = h.launch(env, ready=start)
    drop(s, [shoot])
    wait_ready(h, s, 15)
    set_storage(s, {"velmorant_reopen_last_folder": "on"})
    h.wait_for(s, "(window.__velmorantCommands || []).some(function (c) { return c.name === 'warm_dng_cache'; })")
    time.sleep(1.5)  # web storage reaches the disk shortly after a write
    s = h.restart(s, env, ready=READY)
    ok = wait_ready(h, s, 15, 30000)
    checked = [c["args"] for c in h.commands(s) if c["name"] == "folder_check"]
    marker = h.wait_for(s, "localStorage.getItem('velmorant_last_folder_reopening') === null")
    h.check("a restart reopens the last folder and clears the marker once it is ready",
            ok and checked == [{"path": shoot}] and marker,
            (ok, checked, marker, s.run("done(JSON.stringify(Object.assign({}, localStorage)));")))

    cases = [
        ("the marker left set", {"velmorant_last_folder_reopening": shoot},
         "The last folder was not reopened: %s did not finish opening last time." % shoot),
        ("a removed folder", {"velmorant_last_folder_reopening": None,
                              "velmorant_last_folder": json.dumps({"path": shoot + "-gone"})},
         "The last folder was not reopened: %s-gone was not found." % shoot),
        ("the setting off", {"velmorant_last_folder": json.dumps({"path": shoot}),
                             "velmorant_reopen_last_folder": "off"}, None),
    ]
    for name, values, message in cases:
        set_storage(s, values)
        time.sleep(1.5)
        s = h.restart(s, env, ready=start)
        if message:
            got = h.wait_for(s, text_of("reopen-message"))
        else:
            time.sleep(1.0)
            got = s.run("done(%s);" % text_of("reopen-message"))
        nothing = s.run("done(!document.querySelector('[data-testid=main-window]'));")
        h.check("reopen with %s: nothing opens%s" % (name, ", the message says why" if message else ""),
                got == message and nothing, got)
        shot(h, s, "start-" + name.replace(" ", "-"))
    h.close(s)
