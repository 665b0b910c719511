"""The filmstrip in the real app: sorting, selecting, rating by stars and by
Alt+digit, the arrows and Ctrl+A."""
import json
import os
import re

from features._photos import (SELECTED, SHOWN, TILES, click, drop, key, linked_copy, page_click, photo_set, shot,
                              text_of, thumbs_loaded, tile, wait_ready)


def natural_key(name):
    return [(0, int(t), "") if t.isdigit() else (1, 0, t.lower()) for t in re.findall(r"\d+|\D+", name)]


def stars_of(s):
    return s.run("done(Array.prototype.map.call(document.querySelectorAll('#tour-filmstrip .fs-tile'), function (t) {"
                 " var st = t.querySelector('.fs-stars'); return [t.dataset.path.split('/').pop(),"
                 " st ? Number(st.dataset.stars) : 0]; }));")


def choose_sort(h, s, label):
    click(s, "[data-testid=sort-key]")
    h.wait_for(s, "document.querySelector('.fs-select-item')")
    s.run("var it = Array.prototype.find.call(document.querySelectorAll('.fs-select-item'), function (i) {"
          " return i.textContent === arguments[0]; }); it.setAttribute('data-e2e-pick', '1'); done(true);"
          .replace("arguments[0]", json.dumps(label)))
    click(s, ".fs-select-item[data-e2e-pick]")
    return h.wait_for(s, "document.querySelector('[data-testid=sort-key]').textContent === %s" % json.dumps(label))


def hover_hint(h, s, css):
    """The tooltip text shown while the pointer rests on the element."""
    el = s.cmd("POST", "/element", {"using": "css selector", "value": css})
    ref = next(iter(el.values()))
    s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                            "actions": [{"type": "pointerMove", "origin": {
                                                "element-6066-11e4-a52e-4f735466cecf": ref}, "x": 0, "y": 0}]}]})
    r = h.wait_for(s, "(function () { var t = document.querySelector('.tooltip'); return t && t.textContent; })()",
                   3000)
    s.cmd("DELETE", "/actions")
    return r


def run(h):
    P = photo_set()
    tmp = h.tmp()
    shoot = linked_copy(P["shoot"], os.path.join(tmp, "shoot"))
    s = h.launch(h.base_env(tmp), ready="document.querySelector('[data-testid=start-screen], [data-testid=main-window]')")
    drop(s, [shoot])
    wait_ready(h, s, 15)
    names = sorted((n for n in os.listdir(shoot) if n.lower().endswith((".jpg", ".png", ".tif", ".dng"))),
                   key=natural_key)
    paths = [os.path.join(shoot, n) for n in names]

    r = s.run("done([%s, %s, %s, %s]);" % (text_of("filmstrip-header"), text_of("filmstrip-count"),
                                           text_of("filmstrip-file"), text_of("sort-dir")))
    h.check("the header: \"Folder:\", the count, the shown file, \"Sort:\" and \"A → Z\"",
            r[0].startswith("Folder:shoot") and r[1] == "15 photos" and r[2] == names[0] and "Sort:" in r[0]
            and r[3] == "A → Z", r)
    h.check("the sort hint", hover_hint(h, s, ".fs-sort") == "Sort the filmstrip (export follows this order)")

    # ---- sorting by rating, descending --------------------------------------
    page_click(s, tile(paths[4]))
    shown = paths[4]
    choose_sort(h, s, "Star rating")
    click(s, "[data-testid=sort-dir]")
    h.wait_for(s, "document.querySelector('[data-testid=sort-dir]').textContent === 'Z → A'")
    ratings = {e["file"]: e.get("rating") or 0 for e in P["manifest"]["shoot"]}
    ascending = sorted(names, key=lambda n: (-ratings[n], natural_key(n)))
    want = [os.path.join(shoot, n) for n in reversed(ascending)]
    order, now_shown, pos = s.run("done([%s, %s, %s]);" % (TILES, SHOWN, text_of("photo-position")))
    h.check("rating descending: unrated photos first, ties in reverse natural order (img10 before img2)",
            order == want and order.index(os.path.join(shoot, "img10.jpg")) < order.index(
                os.path.join(shoot, "img2.jpg")), [os.path.basename(p) for p in order])
    h.check("the shown photo stays shown at its new position",
            now_shown == shown and pos == "%d / 15" % (order.index(shown) + 1), (now_shown, pos))
    thumbs_loaded(h, s, "#tour-filmstrip")
    shot(h, s, "sorted-by-rating")
    choose_sort(h, s, "Name")
    click(s, "[data-testid=sort-dir]")
    h.wait_for(s, "document.querySelector('[data-testid=sort-dir]').textContent === 'A → Z'")
    h.check("back to name ascending", s.run("done(%s);" % TILES) == paths)

    # ---- selecting and rating -----------------------------------------------
    img = {n: os.path.join(shoot, n) for n in names}
    page_click(s, tile(img["img1.jpg"]))
    page_click(s, tile(img["img3.jpg"]), ("shift",))
    r = s.run("done([%s, %s, %s]);" % (SELECTED, SHOWN, text_of("filmstrip-selection")))
    h.check("Shift+click selects the range and shows the clicked photo; the selection line",
            r == [[img["img1.jpg"], img["img2.jpg"], img["img3.jpg"]], img["img3.jpg"],
                  "3 selected · Shift+click range · Ctrl+click toggle"], r)
    key(s, "Digit3", "3", alt=True)
    before = dict((n, v) for n, v in stars_of(s))
    h.check("Alt+3 with three photos selected, the shown one among them, rates all three",
            [before[n] for n in ("img1.jpg", "img2.jpg", "img3.jpg")] == [3, 3, 3] and before["img4.jpg"] == 2,
            before)
    h.check("the stars' hint", hover_hint(h, s, "[data-testid=rating-stars]") == "Rate this photo (Alt+0–5)")
    click(s, "#onboarding-viewer [data-testid=rating-stars] button[aria-label='3 stars']")
    after = h.wait_for(s, "(function () { var t = %s.querySelector('.fs-stars'); return !t; })()" % tile(img["img3.jpg"]))
    rating = s.run("done(document.querySelector('#onboarding-viewer [data-testid=rating-stars]').dataset.rating);")
    h.check("a click on the current rating's star clears it", after and rating == "0"
            and dict(stars_of(s))["img1.jpg"] == 3, rating)
    click(s, "#onboarding-viewer [data-testid=rating-stars] button[aria-label='5 stars']")
    h.check("a star click rates the shown photo",
            h.wait_for(s, "document.querySelector('#onboarding-viewer [data-testid=rating-stars]').dataset.rating === '5'"))

    page_click(s, tile(img["img2.jpg"]), ("ctrl",))
    r = s.run("done([%s, %s]);" % (SELECTED, SHOWN))
    h.check("Ctrl+click toggles a photo out of the selection", r == [[img["img1.jpg"], img["img3.jpg"]],
                                                                     img["img3.jpg"]], r)

    # ---- keys ---------------------------------------------------------------
    key(s, "ArrowRight", "ArrowRight")
    r = s.run("done([%s, %s, %s]);" % (SELECTED, SHOWN, text_of("photo-position")))
    h.check("→ shows the next photo, selected alone", r == [[img["img4.jpg"]], img["img4.jpg"], "5 / 15"], r)
    key(s, "ArrowLeft", "ArrowLeft")
    key(s, "ArrowLeft", "ArrowLeft")
    r = s.run("done([%s, %s, %s]);" % (SELECTED, SHOWN, text_of("filmstrip-selection")))
    h.check("← twice goes back two photos; the selection line counts the one selected",
            r == [[img["img2.jpg"]], img["img2.jpg"], "1 selected · Shift+click range · Ctrl+click toggle"], r)
    key(s, "KeyA", "a", ctrl=True)
    r = s.run("done([%s.length, %s]);" % (SELECTED, text_of("filmstrip-selection")))
    h.check("Ctrl+A selects every photo", r == [15, "15 selected · Shift+click range · Ctrl+click toggle"], r)
    shot(h, s, "all-selected")
    s.run("var i = document.createElement('input'); i.id = 'e2e-field'; document.body.appendChild(i); i.focus();"
          " done(true);")
    key(s, "ArrowRight", "ArrowRight", target="document.getElementById('e2e-field')")
    key(s, "Digit1", "1", alt=True, target="document.getElementById('e2e-field')")
    r = s.run("done([%s.length, %s]);" % (SELECTED, SHOWN))
    h.check("nothing fires from a text field", r == [15, img["img2.jpg"]] and dict(stars_of(s))["img2.jpg"] == 3, r)
    h.close(s)
