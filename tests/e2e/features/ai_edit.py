"""AI edits in the real window against the loopback edit service: one click on
Enhance (one request with a 2048 px proxy, the composited file beside the
photo, the sidecar's edited base and versions, the canvas showing it, Show
original, Remove), a result by address, a cut-off download kept across a
restart, a stored result and a saved version used without a request, the
service's other answers, the limit of three, a batch of five (arming, marks,
three at a time, Cancel queued, a folder change), a result landing after the
folder changed, the sample-free signed-out state; screenshots of the tab, the
batch bar and the marks."""
import base64
import json
import os
import subprocess
import time

from features._photos import linked_copy, photo_set
from features._ui import APP_SHOWN, click, exists, open_folder, set_storage, storage, text, texts
from features._sample import remove_stand_in, sample_folder

TOAST = "(document.querySelector('[data-testid=toast] .toast-text') || {}).textContent || null"
MESSAGE = "(document.querySelector('[data-testid=ai-message]') || {}).textContent || null"
LIMIT = "3 edits already running — wait for one to finish"


SAMPLE_REFUSAL = "AI edits are not available on the sample photo — open your own photos to try them"


def js(v):
    return json.dumps(v)


def jq(filter_, path):
    p = subprocess.run(["jq", "-c", filter_, path], capture_output=True, text=True)
    return json.loads(p.stdout) if p.returncode == 0 and p.stdout.strip() else None


def size_of(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
    return tuple(int(v) for v in out) if len(out) == 2 else None


def mean_rgb(path):
    out = subprocess.run(["convert", path, "-resize", "64x64!", "-format",
                          "%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]", "info:"],
                         capture_output=True, text=True).stdout.split()
    return tuple(float(v) for v in out) if len(out) == 3 else None


def stem(path):
    """The stored result's stem, computed here independently: DJB2 over UTF-16 code units."""
    h = 5381
    data = path.encode("utf-16-le")
    for i in range(0, len(data), 2):
        h = (h * 33 + (data[i] | data[i + 1] << 8)) & 0xFFFFFFFF
    name = os.path.basename(path)
    return "%s-%08x" % (name.rsplit(".", 1)[0] if "." in name else name, h)


def sidecar(photo):
    p = photo + ".velmor"
    return p if os.path.exists(p) else None


def generates(f):
    return f.requests("api", "POST", "/edit/generate")


def native(s, name, args):
    """One native command call through the bridge: {ok, value} or {ok: false, error}."""
    return s.run("window.__VELMORANT__.invoke(arguments[0], arguments[1]).then(done,"
                 " function (e) { done({ok: false, error: String(e)}); });", name, args)


def reload_app(h, s):
    """Reloads the page and waits for the app; a script sent while the page is
    being replaced may time out, so the wait is tried again."""
    s.cmd("POST", "/refresh", {})
    deadline = time.time() + 40
    while time.time() < deadline:
        time.sleep(1)
        try:
            if h.wait_for(s, APP_SHOWN, 10000):
                return True
        except Exception:  # the page went away under the script
            continue
    return False


def show(h, s, path):
    click(s, "#tour-filmstrip [data-path=%s]" % js(path))
    return h.wait_for(s, "window.__velmorantTest.stores.project.getState().shown === %s" % js(path), 5000)


def edits_of(s, path):
    return s.run("var e = window.__velmorantTest.stores.project.getState().edits[arguments[0]] || {};"
                 " done(JSON.parse(JSON.stringify({base: e.editedBase || null, versions: e.editVersions || null})));",
                 path)


def flush(s):
    return s.run("window.__velmorantTest.sidecars.flushAll().then(function (ok) { done(ok); });")


def idle(h, s, limit_ms=60000):
    """Waits until no edit is in flight and no batch runs."""
    return h.wait_for(s, "(function () { var a = window.__velmorantTest.aiEdits; var st = a.store.getState();"
                         " return Object.keys(st.inFlight).length === 0 && !(st.batch && st.batch.running)"
                         " && !a.runner.busy(); })()", limit_ms)


def click_transform(h, s, action):
    click(s, "[data-testid=ai-%s]" % action)


def run(h):
    f = h.fakes()
    f.account(signedIn=True)
    tmp = h.tmp()
    P = photo_set()
    src = os.path.join(P["shoot"], "img1.jpg")
    names = {n: "img1.jpg" for n in ("a.jpg", "b.jpg", "c.jpg", "d.jpg")}
    names["e-big.jpg"] = "img3.jpg"  # 5280 x 3956, the 20 MP measurement
    one = linked_copy(P["shoot"], os.path.join(tmp, "Shoot One"), names)
    batch = linked_copy(P["shoot"], os.path.join(tmp, "Batch"), {"p%d.jpg" % i: "img1.jpg" for i in range(1, 6)})
    other = linked_copy(P["shoot"], os.path.join(tmp, "Other"), {"x.jpg": "img2.jpg"})
    # The "edited" image: the photo at the proxy's size with its colours shifted,
    # so the native side really aligns and composites it.
    edited = os.path.join(tmp, "edited.jpg")
    edited_big = os.path.join(tmp, "edited-big.jpg")
    for photo, out in ((src, edited), (os.path.join(P["shoot"], "img3.jpg"), edited_big)):
        subprocess.run(["convert", photo, "-resize", "2048x2048", "-modulate", "100,150,125", "-quality", "92", out],
                       check=True)
    f.edit_service(mode="b64", image=edited)

    env = h.base_env(tmp)
    s = h.launch(env, ready=APP_SHOWN)
    set_storage(s, {"velmorant_test_hosts": json.dumps(f.test_hosts(account=True)), "velmorant_api_base": f.urls["api"],
                    "velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1", "velmorant_whatsnew_seen": "1.4.7"})
    reload_app(h, s)
    a, b, c, d = (os.path.join(one, n) for n in ("a.jpg", "b.jpg", "c.jpg", "d.jpg"))
    h.check("the folder opens", open_folder(h, s, one, 5))
    show(h, s, a)
    click(s, "#tour-tab-ai")
    h.check("the AI tab: \"AI Edits\", \"One-click transforms\" and the four transforms",
            h.wait_for(s, "document.querySelector('[data-testid=ai-tab]')")
            and text(s, "[data-testid=ai-tab] .panel-heading") == "AI Edits"
            and text(s, ".ai-subtitle") == "One-click transforms"
            and texts(s, ".ai-transform .ai-label") == ["Enhance", "Blue Sky", "Golden Hour", "Day to Dusk"],
            texts(s, ".ai-transform .ai-label"))
    h.wait_for(s, "!document.querySelector('[data-testid=ai-enhance]').disabled", 15000)
    h.screenshot(s, "tab-idle")

    # ---- b64 ------------------------------------------------------------
    f.clear_log()
    click_transform(h, s, "enhance")
    h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]').dataset.state !== 'idle'", 5000)
    h.screenshot(s, "tab-working")
    h.check("b64: the edit is applied", h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]')"
                                                      ".dataset.state === 'applied'", 90000))
    reqs = generates(f)
    proxy = reqs[0]["body"].get("proxy") if reqs else None
    h.check("b64: one request, its proxy 2048 px on the long side",
            len(reqs) == 1 and proxy and max(proxy["width"], proxy["height"]) == 2048
            and reqs[0]["body"]["action"] == "enhance", reqs and reqs[0]["body"])
    h.check("b64: the request carries the session token",
            bool(reqs) and reqs[0]["headers"].get("authorization") == "Bearer tok-e2e")
    e = edits_of(s, a)
    base = (e or {}).get("base") or {}
    composited = base.get("cachePath")
    # The edit replaces the original at the edit's own size, aligned onto the photo.
    h.check("b64: the composited file lies in the photo folder's .velmorant, at the edit's size",
            bool(composited) and os.path.dirname(composited) == os.path.join(one, ".velmorant")
            and os.path.exists(composited) and size_of(composited) == size_of(edited),
            (composited, composited and size_of(composited), size_of(edited)))
    flush(s)
    h.check("b64: the sidecar's editedBase is {enhance, active}, editVersions.enhance set",
            jq(".edit.editedBase | {action, active}", a + ".velmor") == {"action": "enhance", "active": True}
            and jq(".edit.editVersions.enhance", a + ".velmor") is not None,
            jq(".edit | {editedBase, editVersions}", a + ".velmor"))
    leftovers = [p for p in subprocess.run(["find", tmp, "-name", "*%s*" % stem(a)], capture_output=True,
                                           text=True).stdout.split() if "proxy-" not in os.path.basename(p)]
    h.check("b64: no stored result remains", leftovers == [], leftovers)
    orig, comp = mean_rgb(src), mean_rgb(composited) if composited else None
    h.check("b64: the composited photo carries the edit's colours",
            orig and comp and sum(abs(x - y) for x, y in zip(orig, comp)) > 15, (orig, comp))
    canvas_src = s.run("var i = document.querySelector('[data-testid=canvas-image]'); done(i ? i.src : null);")
    h.check("b64: the canvas shows the composited file",
            bool(canvas_src) and os.path.basename(composited or "?") in canvas_src, canvas_src)
    h.check("\"Edited base active\" with \"Show original\"",
            text(s, "[data-testid=ai-base-state]") == "Edited base active"
            and "Show original" in (text(s, "[data-testid=ai-base-toggle]") or ""))
    h.check("an applied transform offers Regenerate", exists(s, "[data-testid=ai-regenerate-enhance]"))
    h.screenshot(s, "tab-applied")
    click(s, "[data-testid=ai-base-toggle]")
    h.check("\"Show original\" switches the edited base off (\"Re-apply edit\")",
            h.wait_for(s, "document.querySelector('[data-testid=ai-base-state]').textContent === 'Edited base off'", 3000)
            and "Re-apply edit" in (text(s, "[data-testid=ai-base-toggle]") or "")
            and edits_of(s, a)["base"]["active"] is False)
    canvas_src = s.run("var i = document.querySelector('[data-testid=canvas-image]'); done(i ? i.src : null);")
    h.check("with the edit off the canvas shows the original", canvas_src and ".velmorant" not in canvas_src, canvas_src)
    h.screenshot(s, "tab-base-off")
    click(s, "[data-testid=ai-base-toggle]")
    h.wait_for(s, "document.querySelector('[data-testid=ai-base-state]').textContent === 'Edited base active'", 3000)
    click(s, "[data-testid=ai-base-remove]")
    h.wait_for(s, "!document.querySelector('[data-testid=ai-edited-base]')", 3000)
    e = edits_of(s, a)
    flush(s)
    h.check("Remove drops the edited base; the version and its file stay",
            not e["base"] and (e["versions"] or {}).get("enhance") == composited and os.path.exists(composited)
            and jq(".edit.editVersions.enhance", a + ".velmor") == composited, e)
    h.check("a saved version shows its note", "Saved version" in (text(s, "[data-testid=ai-enhance]") or ""))
    h.screenshot(s, "tab-saved-version")

    # ---- saved version re-applied, then purged ---------------------------
    f.clear_log()
    click_transform(h, s, "enhance")
    h.check("the saved version is re-applied with no request",
            h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]').dataset.state === 'applied'", 10000)
            and generates(f) == [])
    click(s, "[data-testid=ai-base-remove]")
    os.remove(composited)
    click_transform(h, s, "enhance")
    msg = h.wait_for(s, MESSAGE, 10000)
    h.check("a purged saved version gives the purge message and sends nothing",
            msg and "removed from the cache" in msg and generates(f) == [], msg)
    click_transform(h, s, "enhance")
    h.check("the next click generates",
            h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]').dataset.state === 'applied'", 90000)
            and len(generates(f)) == 1)
    click(s, "[data-testid=ai-base-remove]")

    # ---- measured: compositing and applying a 20 MP photo ------------------
    big = os.path.join(one, "e-big.jpg")
    f.edit_service(image=edited_big)
    show(h, s, big)
    h.wait_for(s, "!document.querySelector('[data-testid=ai-enhance]').disabled", 15000)
    since = len(h.commands(s))
    click_transform(h, s, "enhance")
    ok = h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]').dataset.state === 'applied'", 120000)
    calls = h.commands(s)[since:]
    comp = next((c for c in calls if c["name"] == "composite_edit"), None)
    applied_at = s.run("done(performance.now());")
    if ok and comp:
        print("   measured: composite_edit of a 20 MP photo %.0f ms; composite plus apply %.0f ms (at most)"
              % (comp["end"] - comp["start"], applied_at - comp["start"]), flush=True)
    h.check("20 MP: composited and applied", bool(ok and comp and comp.get("ok")), comp)
    click(s, "[data-testid=ai-base-remove]")
    f.edit_service(image=edited)

    # ---- a stored result is composited without a request ------------------
    show(h, s, b)
    idle(h, s)
    with open(edited, "rb") as fh:
        b64 = base64.b64encode(fh.read()).decode()
    native(s, "save_paid_edit", {"stem": stem(b), "action": "perfect_sky", "jpegBase64": b64})
    placed = native(s, "paid_edit_path", {"stem": stem(b), "action": "perfect_sky"})
    f.clear_log()
    click_transform(h, s, "perfect_sky")
    ok = h.wait_for(s, "document.querySelector('[data-testid=ai-perfect_sky]').dataset.state === 'applied'", 90000)
    after = native(s, "paid_edit_path", {"stem": stem(b), "action": "perfect_sky"})
    h.check("a result stored under the independently computed stem is composited with no request, then removed",
            ok and generates(f) == [] and isinstance(placed, dict) and placed.get("ok") and placed.get("value")
            and after == {"ok": True, "value": None}, (placed, after))
    click(s, "[data-testid=ai-base-remove]")

    # ---- the service's other answers --------------------------------------
    for mode, action, expect in [("noop", "golden_hour", "no visible change"),
                                 ("degraded", "day_to_dusk", "Delivered at reduced resolution"),
                                 ("error", "golden_hour", "The photo could not be processed"),
                                 ("fail500", "golden_hour", "Edit failed (500)"),
                                 ("foreign", "golden_hour", "address this app does not download from")]:
        f.edit_service(mode=mode)
        idle(h, s)
        click_transform(h, s, action)
        msg = h.wait_for(s, "(function () { var m = %s; return m && m.indexOf(%s) >= 0 ? m : null; })()"
                         % (MESSAGE, js(expect)), 90000)
        h.check("%s: the message says so" % mode, bool(msg), text(s, "[data-testid=ai-message]"))
        if mode == "error":
            h.screenshot(s, "tab-message")
        idle(h, s)
        if mode == "degraded":
            click(s, "[data-testid=ai-base-remove]")
    h.check("foreign address: nothing downloaded, nothing kept",
            storage(s, "velmorant_pending_results") in (None, "{}")
            and f.edit_service()["served"] == 0)

    # ---- by address, and a cut-off download kept across a restart ---------
    f.edit_service(mode="url", reset=True)
    show(h, s, c)
    f.clear_log()
    click_transform(h, s, "enhance")
    h.check("url: one request, one download, applied",
            h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]').dataset.state === 'applied'", 90000)
            and len(generates(f)) == 1 and f.edit_service()["served"] == 1)
    click(s, "[data-testid=ai-base-remove]")
    show(h, s, d)
    f.edit_service(shortBlob=True, reset=True)
    f.clear_log()
    click_transform(h, s, "enhance")
    msg = h.wait_for(s, MESSAGE, 30000)
    kept = json.loads(storage(s, "velmorant_pending_results") or "{}")
    key = d + "::enhance"
    h.check("short blob: a failure, the address kept in velmorant_pending_results",
            key in kept and kept[key]["url"].endswith("/r/result.jpg") and msg and "kept" in msg, (kept, msg))
    flush(s)
    f.edit_service(shortBlob=False, reset=True)
    s = h.restart(s, env, ready=APP_SHOWN)
    # The app reopens the last folder by itself.
    h.check("after a restart the folder is open again",
            h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length === 5", 15000)
            or open_folder(h, s, one, 5))
    show(h, s, d)
    click(s, "#tour-tab-ai")
    h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]') && !document.querySelector('[data-testid=ai-enhance]').disabled", 15000)
    f.clear_log()
    click_transform(h, s, "enhance")
    ok = h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]').dataset.state === 'applied'", 90000)
    h.check("after a restart the click only downloads",
            ok and generates(f) == [] and f.edit_service()["served"] == 1
            and json.loads(storage(s, "velmorant_pending_results") or "{}") == {})
    click(s, "[data-testid=ai-base-remove]")

    # ---- the limit of three -----------------------------------------------
    f.edit_service(mode="slow", delayMs=8000, reset=True)
    for p in (a, b, c):
        show(h, s, p)
        click_transform(h, s, "golden_hour")
        h.wait_for(s, "document.querySelector('[data-testid=ai-golden_hour]').dataset.state === 'generate'", 10000)
    show(h, s, d)
    h.check("three in flight: the other photo's buttons wait, and the tab says why",
            h.wait_for(s, "document.querySelector('[data-testid=ai-golden_hour]').disabled", 3000)
            and text(s, "[data-testid=ai-note]") == LIMIT, text(s, "[data-testid=ai-note]"))
    h.screenshot(s, "tab-limit")
    # The button is disabled for a fourth edit; a direct call meets the limit.
    out = s.run("window.__velmorantTest.aiEdits.runner.runEdit('golden_hour').then(function (o) { done(o); });")
    h.check("a fourth edit says \"%s\"" % LIMIT, out == "busy" and text(s, "[data-testid=ai-message]") == LIMIT,
            (out, text(s, "[data-testid=ai-message]")))
    idle(h, s, 60000)

    # ---- a batch of five -------------------------------------------------
    f.edit_service(mode="slow", delayMs=1500, reset=True)
    h.check("the batch folder opens", open_folder(h, s, batch, 5))
    click(s, "#tour-tab-ai")
    ps = [os.path.join(batch, "p%d.jpg" % i) for i in range(1, 6)]
    s.run("window.__velmorantTest.stores.project.setState({selected: arguments[0], shown: arguments[0][0]}); done(true);", ps)
    h.check("the batch bar: \"Apply to 5 selected:\"",
            h.wait_for(s, "(document.querySelector('[data-testid=ai-batch-bar]') || {}).textContent", 10000)
            and text(s, "[data-testid=ai-batch-bar] .ai-bar-text") == "Apply to 5 selected:")
    h.wait_for(s, "document.querySelector('[data-testid=ai-batch-enhance]')", 15000)
    h.screenshot(s, "batch-bar-idle")
    click(s, "[data-testid=ai-batch-enhance]")
    h.check("the first click arms and asks for confirmation",
            h.wait_for(s, "document.querySelector('[data-testid=ai-batch-enhance]').getAttribute('aria-pressed') === 'true'",
                       2000) and "Click again" in (text(s, "[data-testid=ai-batch-enhance]") or ""))
    h.screenshot(s, "batch-bar-armed")
    time.sleep(6.5)
    h.check("the arming lapses after 6 s",
            s.run("done(document.querySelector('[data-testid=ai-batch-enhance]').getAttribute('aria-pressed'));") == "false")
    f.clear_log()
    click(s, "[data-testid=ai-batch-enhance]")
    click(s, "[data-testid=ai-batch-enhance]")
    h.check("the second click starts: \"Applying enhance — 0/5\"",
            h.wait_for(s, "(function () { var t = document.querySelector('[data-testid=ai-batch-line]');"
                          " return t && /^Applying enhance — \\d\\/5$/.test(t.textContent); })()", 5000))
    h.wait_for(s, "document.querySelectorAll('[data-testid=ai-mark][data-mark=running]').length === 3", 10000)
    h.screenshot(s, "batch-running")
    done = h.wait_for(s, "(function () { var t = document.querySelector('[data-testid=ai-batch-line]');"
                         " return t && t.textContent.indexOf('Batch done') === 0 ? t.textContent : null; })()", 180000)
    h.check("\"Batch done: 5 ok\"", done == "Batch done: 5 ok", done)
    h.check("the fake saw at most 3 generations at once, and 3 of them together",
            f.edit_service()["peak"] == 3, f.edit_service())
    marks = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=ai-mark]'),"
                  " function (m) { return m.dataset.mark; }));")
    h.check("every batch photo shows its check mark", marks == ["ok"] * 5, marks)
    h.screenshot(s, "batch-done")
    click(s, "[data-testid=ai-batch-dismiss]")

    # Cancel queued: the photos in flight finish, the queue is skipped.
    f.edit_service(mode="slow", delayMs=4000, reset=True)
    click(s, "[data-testid=ai-batch-golden_hour]")
    click(s, "[data-testid=ai-batch-golden_hour]")
    h.wait_for(s, "document.querySelectorAll('[data-testid=ai-mark][data-mark=running]').length === 3", 10000)
    click(s, "[data-testid=ai-batch-cancel]")
    done = h.wait_for(s, "(function () { var t = document.querySelector('[data-testid=ai-batch-line]');"
                         " return t && t.textContent.indexOf('Batch done') === 0 ? t.textContent : null; })()", 60000)
    h.check("Cancel queued: \"Batch done: 3 ok · 2 skipped\"", done == "Batch done: 3 ok · 2 skipped", done)
    marks = s.run("done(Array.prototype.map.call(document.querySelectorAll('[data-testid=ai-mark]'),"
                  " function (m) { return m.dataset.mark; }));")
    h.check("the skipped photos show \"–\"", marks.count("skipped") == 2 and marks.count("ok") == 3, marks)
    h.screenshot(s, "batch-cancelled-queue")
    click(s, "[data-testid=ai-batch-dismiss]")

    # A folder opening cancels the batch; a result still lands in the first folder.
    f.edit_service(mode="slow", delayMs=9000, reset=True)
    click(s, "[data-testid=ai-batch-day_to_dusk]")
    click(s, "[data-testid=ai-batch-day_to_dusk]")
    h.wait_for(s, "document.querySelectorAll('[data-testid=ai-mark][data-mark=running]').length === 3", 10000)
    open_folder(h, s, other, 1)
    toast = h.wait_for(s, "(function () { var t = %s; return t && t.indexOf('Batch cancelled') >= 0 ? t : null; })()"
                       % TOAST, 5000)
    h.check("another folder: \"Batch cancelled — folder changed\"", toast == "Batch cancelled — folder changed", toast)
    line = h.wait_for(s, "(document.querySelector('[data-testid=ai-batch-line]') || {}).textContent", 3000)
    h.check("the bar says \"Batch cancelled — folder changed · …/5\"",
            bool(line) and line.startswith("Batch cancelled — folder changed · "), line)
    h.screenshot(s, "batch-folder-changed")
    # p1's saved edits cannot be read any more: its result is kept and announced instead.
    os.remove(ps[0] + ".velmor")
    os.mkdir(ps[0] + ".velmor")
    s.run("var b = document.querySelector('[data-testid=toast] button'); if (b) b.click(); done(true);")
    idle(h, s, 60000)
    landed = [p for p in ps if jq(".edit.editedBase.action", p + ".velmor") == "day_to_dusk"]
    h.check("the edits in flight still land in the first folder's sidecars", landed == ps[1:3], landed)
    warning = h.wait_for(s, "(function () { var t = %s; return t && t.indexOf('could not be added') >= 0 ? t : null; })()"
                         % TOAST, 20000)
    h.check("a result that cannot be added: the sticky warning names the transform, photo and folder, and keeps it",
            bool(warning) and "Day to Dusk" in warning and "p1.jpg" in warning and "\"Batch\"" in warning
            and "kept" in warning
            and native(s, "paid_edit_path", {"stem": stem(ps[0]), "action": "day_to_dusk"}).get("value") is not None,
            warning)
    h.screenshot(s, "toast-not-added")
    time.sleep(13)
    h.check("the warning stays (sticky)", bool(h.wait_for(s, TOAST, 1000)))
    s.run("var b = document.querySelector('[data-testid=toast] button'); if (b) b.click(); done(true);")

    # ---- no token: nothing is sent ----------------------------------------
    # A fresh session whose token request fails (the account keeps a token once it has one).
    f.account(token=None)
    reload_app(h, s)
    x = os.path.join(other, "x.jpg")
    if not h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length === 1", 15000):
        open_folder(h, s, other, 1)
    show(h, s, x)
    click(s, "#tour-tab-ai")
    h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]') && !document.querySelector('[data-testid=ai-enhance]').disabled", 15000)
    f.clear_log()
    click_transform(h, s, "enhance")
    msg = h.wait_for(s, MESSAGE, 10000)
    h.check("a signed-in account whose token request fails: \"Sign in to use AI edits\", nothing sent",
            msg == "Sign in to use AI edits" and generates(f) == [], msg)

    set_storage(s, {"velmorant_test_hosts": json.dumps(f.test_hosts(account=False))})
    reload_app(h, s)
    if not h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length === 1", 15000):
        open_folder(h, s, other, 1)
    show(h, s, x)
    click(s, "#tour-tab-ai")
    h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]') && !document.querySelector('[data-testid=ai-enhance]').disabled", 15000)
    f.clear_log()
    click_transform(h, s, "enhance")
    msg = h.wait_for(s, MESSAGE, 10000)
    h.check("the local session: \"Sign in to use AI edits\", nothing sent", msg == "Sign in to use AI edits"
            and generates(f) == [], msg)
    h.screenshot(s, "tab-signed-out")

    # ---- the onboarding sample: AI edits are refused before anything is sent ----------------
    sample, sample_photo, made = sample_folder(h)
    try:
        open_folder(h, s, sample, len([n for n in os.listdir(sample) if n.lower().endswith(".jpg")]))
        show(h, s, sample_photo)
        click(s, "#tour-tab-ai")
        h.wait_for(s, "document.querySelector('[data-testid=ai-enhance]') && !document.querySelector('[data-testid=ai-enhance]').disabled", 15000)
        f.clear_log()
        click_transform(h, s, "enhance")
        msg = h.wait_for(s, MESSAGE, 10000)
        h.check("the onboarding sample: \"%s\", nothing sent" % SAMPLE_REFUSAL,
                msg == SAMPLE_REFUSAL and generates(f) == [], (msg, generates(f)))
    finally:
        remove_stand_in(made)
