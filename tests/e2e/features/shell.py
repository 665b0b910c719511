"""The desktop shell as the user starts it: window, page, channel, events,
assets, policy, the cache fallback, a failing start and the close protocol
(a close from the window manager asks the page first, 5 s at most)."""
import os
import subprocess
import time

import fixtures
from features._shell_common import IDENTIFIER, asset_url, base_env, check, invoke, load_image, use, wait_for
from harness import APP, WINDOW_CLOSE
from servers import FrameServer
from webdriver import AppSession


def main_launch(tmp):
    """The app as the user starts it: window, page, channel, events, assets, policy."""
    cache = os.path.join(tmp, "cache", IDENTIFIER, "dng-cache")
    outside = os.path.join(tmp, "outside")
    os.makedirs(os.path.join(cache, "sub"), exist_ok=True)
    os.makedirs(outside, exist_ok=True)
    with open(os.path.join(cache, "direct.png"), "wb") as f:
        f.write(fixtures.png(3, 2, (200, 40, 40)))
    with open(os.path.join(cache, "sub", "inner.png"), "wb") as f:
        f.write(fixtures.png())
    with open(os.path.join(cache, "scan.tif"), "wb") as f:
        f.write(fixtures.tiff(4, 3))
    with open(os.path.join(outside, "photo.png"), "wb") as f:
        f.write(fixtures.png(5, 4))
    with open(os.path.join(outside, "secret.txt"), "w") as f:
        f.write("not for the page\n")
    os.symlink(os.path.join(outside, "photo.png"), os.path.join(cache, "linked.png"))
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(cache, "evil.png"))

    frame = FrameServer()
    s = AppSession(APP, base_env(tmp, VELMORANT_TEST_DIALOG=os.path.join(tmp, "picked folder")))
    try:
        check("window title is Velmorant", s.title() == "Velmorant", s.title())
        check("window shows the embedded index.html", s.url() == "velmorant://localhost/index.html", s.url())
        rect = s.cmd("GET", "/window/rect")
        check("window is 1200x800", (rect["width"], rect["height"]) == (1200, 800), rect)
        text = s.run("""
var t0 = Date.now();
(function poll() {
  var text = document.body.innerText;
  if (text.indexOf('Drop your image or folder here') >= 0 || Date.now() - t0 > 10000) done(text); else setTimeout(poll, 50);
})();
""")
        check("the start screen rendered", "Drop your image or folder here" in text and "or click to browse" in text, text)
        check("bridge reports version 1.4.7", s.run("done(window.__VELMORANT__.version)") == "1.4.7")

        check("CACHE_DIR is $XDG_CACHE_HOME/<identifier>/dng-cache and exists", os.path.isdir(cache))
        r = s.run("done(window.__VELMORANT__.cacheDir)")
        check("the bridge reports cacheDir, $XDG_CACHE_HOME/<identifier>", r == os.path.join(tmp, "cache", IDENTIFIER), r)

        r = invoke(s, "velmorant_test_echo", {"value": "hello"})
        check("a command answers", r == {"ok": True, "value": "hello"}, r)
        r = invoke(s, "velmorant_test_fail", {"message": "Disk \"X\" is full: 0 bytes left"})
        check("a rejection carries the exact error text",
              r == {"ok": False, "error": "Disk \"X\" is full: 0 bytes left"}, r)
        r = invoke(s, "no_such_command")
        check("an unknown command is rejected as not found",
              r == {"ok": False, "error": "command no_such_command not found"}, r)
        r = invoke(s, "velmorant_test_echo", {})
        check("a missing argument is rejected with the reader's message",
              not r["ok"] and "missing required key value" in r["error"], r)
        r = s.run("""
var b = window.__VELMORANT__, order = [];
var slow = b.invoke('velmorant_test_sleep', {ms: '400'}).then(function (v) { order.push(['task', v.ok, v.value]); });
var fast = b.invoke('velmorant_test_echo', {value: 'quick'}).then(function (v) { order.push('echo'); });
Promise.all([slow, fast]).then(function () { done(order); });
""")
        check("a task command answers after the dispatcher returned (later calls are not held up)",
              r == ["echo", ["task", True, 400]], r)
        r = s.run("""
var got = [];
var off = window.__VELMORANT__.listen('test_tick', function (e) {
  got.push(e.payload.n);
  if (got.length === 3) { off(); done(got); }
});
window.__VELMORANT__.invoke('velmorant_test_emit_later', {ticks: ['a', 'b', 'c']});
""")
        check("events emitted from a worker thread reach a listener in order", r == ["a", "b", "c"], r)

        r = load_image(s, asset_url(os.path.join(cache, "direct.png")), True)
        check("asset: a file directly in a granted folder loads, canvas may read it",
              r == "loaded 3x2 pixel 200,40,40", r)
        r = load_image(s, asset_url(os.path.join(cache, "linked.png")))
        check("asset: a linked photo listed in a granted folder loads", r == "loaded 5x4", r)
        r = load_image(s, asset_url(os.path.join(cache, "scan.tif")))
        check("asset: a TIFF is served as PNG", r == "loaded 4x3", r)
        for label, path in [
            ("a file in a sub-folder", os.path.join(cache, "sub", "inner.png")),
            ("a path with ..", os.path.join(cache, "sub", "..", "direct.png")),
            ("a link to a non-image file outside", os.path.join(cache, "evil.png")),
            ("a file of a folder never granted", os.path.join(outside, "photo.png")),
        ]:
            r = load_image(s, asset_url(path))
            check("asset: %s is refused" % label, r == "refused", r)

        r = s.run("""
window.__inlineRan = false;
var nonce = document.querySelector('meta[name="csp-nonce"]').content;
var bad = document.createElement('script'); bad.textContent = 'window.__inlineRan = "without nonce";';
document.head.appendChild(bad);
var good = document.createElement('script'); good.nonce = nonce; good.textContent = 'window.__nonceRan = true;';
document.head.appendChild(good);
setTimeout(function () { done([window.__inlineRan, window.__nonceRan === true]); }, 100);
""")
        check("an inline script without the nonce is blocked, one with it runs", r == [False, True], r)
        r = s.run("""
var nonce = document.querySelector('meta[name="csp-nonce"]').content;
function probe(withNonce, value) {
  var st = document.createElement('style');
  if (withNonce) st.nonce = nonce;
  st.textContent = 'html { --style-probe-' + value + ': on; }';
  document.head.appendChild(st);
  return getComputedStyle(document.documentElement).getPropertyValue('--style-probe-' + value).trim();
}
done([probe(false, 'a'), probe(true, 'b')]);
""")
        check("an injected <style> applies only with the page's nonce", r == ["", "on"], r)
        r = s.run("""
fetch('/index.html').then(function (resp) {
  done([resp.headers.get('content-security-policy'),
        document.querySelector('meta[name="csp-nonce"]').content]);
}, function (e) { done(['fetch failed ' + e]); });
""")
        policy, nonce = (r + [None])[:2]
        check("the policy is a response header with a nonce per load and no unsafe-eval",
              policy and "'nonce-" in policy and "'nonce-%s'" % nonce not in policy
              and "unsafe-eval" not in policy and "'sha256-" in policy, r)

        r = s.run("""
window.addEventListener('message', function (e) {
  if (e.data && e.data.frameResult) done(e.data.frameResult);
});
var f = document.createElement('iframe');
f.src = 'http://127.0.0.1:%d/frame.html';
document.body.appendChild(f);
""" % frame.port)
        check("a message from a frame without the token is refused",
              r.startswith("refused") or r == "no channel", r)

        r = invoke(s, "open_folder")
        check("open_folder answers the picked path", r == {"ok": True, "value": os.path.join(tmp, "picked folder")}, r)
        r = invoke(s, "pick_export_folder")
        check("pick_export_folder answers the picked path",
              r == {"ok": True, "value": os.path.join(tmp, "picked folder")}, r)

        r = s.run("""
var off = window.__VELMORANT__.listen('velmorant://drag-drop', function (e) { off(); done(e.payload); });
window.__VELMORANT__.testDrop(['/photos/shoot one', '/photos/b.jpg']);
""")
        check("an injected folder drop reaches a listener with the dropped paths",
              r == {"type": "drop", "paths": ["/photos/shoot one", "/photos/b.jpg"]}, r)

        # The user quits right after the write: closing the window ends the
        # app by itself, and the value must survive that.
        app = s.app_pids()
        s.run("localStorage.setItem('velmorant.e2e', 'kept across restarts'); done(true);"
              "setTimeout(function () { window.close(); }, 0);")
        check("closing the window ends the app", app and s.wait_app_exit(app), app)
    finally:
        s.close()
        frame.close()

    s = AppSession(APP, base_env(tmp, VELMORANT_TEST_DIALOG="cancel"))
    try:
        r = s.run("done(localStorage.getItem('velmorant.e2e'));")
        check("a value written to web storage is there after a restart", r == "kept across restarts", r)
        r = invoke(s, "open_folder")
        check("open_folder answers null on cancel", r == {"ok": True, "value": None}, r)
        r = invoke(s, "pick_export_folder")
        check("pick_export_folder answers null on cancel", r == {"ok": True, "value": None}, r)
    finally:
        s.close()


def fallback_launch(tmp):
    """No per-user cache folder: the private fallback in the temporary folder."""
    env = base_env(tmp, HOME=None, XDG_CACHE_HOME=None, XDG_DATA_HOME=None)
    fallback = os.path.join(env["TMPDIR"], "velmorant_cache-%d" % os.geteuid())
    s = AppSession(APP, env)
    try:
        st = os.lstat(fallback) if os.path.lexists(fallback) else None
        check("without a cache folder the private fallback is made (mode 0700)",
              st is not None and os.path.isdir(fallback) and (st.st_mode & 0o777) == 0o700,
              oct(st.st_mode) if st else "missing")
        with open(os.path.join(fallback, "cached.png"), "wb") as f:
            f.write(fixtures.png(2, 2))
        r = load_image(s, asset_url(os.path.join(fallback, "cached.png")))
        check("the fallback folder is granted to the asset scope", r == "loaded 2x2", r)
        r = s.run("done(window.__VELMORANT__.cacheDir)")
        check("…and the bridge reports it as cacheDir", r == fallback, r)
    finally:
        s.close()


def failing_context(tmp):
    env = base_env(tmp, VELMORANT_TEST_FAIL_CONTEXT="1")
    p = subprocess.run([APP], env=env, capture_output=True, timeout=30)
    lines = p.stderr.decode(errors="replace").splitlines()
    check("a failing context builder exits 101 after exactly one stderr line",
          p.returncode == 101 and len(lines) == 1, (p.returncode, lines))


def closed_after(s, trigger, limit=20):
    """Runs the page script `trigger` and answers the seconds until the app
    has ended (None when it is still running after `limit`)."""
    app = s.app_pids()
    t0 = time.time()
    try:
        s.run(trigger, timeout=5)
    except Exception:
        pass  # the window may already be gone
    dt = round(time.time() - t0, 2) if app and s.wait_app_exit(app, limit) else None
    print("   (the app ended %s s after the close)" % dt, flush=True)
    return dt


def close_protocol(tmp):
    """A close from outside: the page hears "velmorant://close-requested",
    finishes its writes and closes itself at once; a hung page is closed after
    5 s. The hook closes the window as its close button does."""
    env = base_env(tmp)
    s = AppSession(APP, env)
    try:
        wait_for(s, "document.body.innerText.indexOf('Drop your image or folder here') >= 0")
        # A listener that writes what it heard and closes the page 300 ms later
        # (the interface's own listener, which flushes the saved edits, may
        # close it sooner).
        s.run("""
window.__VELMORANT__.listen('velmorant://close-requested', function (e) {
  localStorage.setItem('velmorant.e2e.close', 'heard ' + JSON.stringify(e.payload));
  setTimeout(function () { window.close(); }, 300);
});
done(true);
""")
        dt = closed_after(s, WINDOW_CLOSE)
        check("a window-manager close asks the page; its window.close() ends the app at once (well before 5 s)",
              dt is not None and dt < 3.5, dt)
    finally:
        s.close()

    s = AppSession(APP, env)
    try:
        r = s.run("done(localStorage.getItem('velmorant.e2e.close'));")
        check("…the page heard the request (payload null) and what it wrote then was kept", r == "heard null", r)
        # A page that hears the request and then hangs. It hangs inside the
        # listener: the interface's own listener has only started its writes
        # then, so it cannot close the window first, however the load delays
        # its timers.
        s.run("""
window.__VELMORANT__.listen('velmorant://close-requested', function () {
  var t = Date.now(); while (Date.now() - t < 60000) {}
});
done(true);
""")
        dt = closed_after(s, WINDOW_CLOSE)
        check("a hung page: the shell closes the window after 5 s", dt is not None and 4.5 <= dt < 9, dt)
    finally:
        s.close()


def run(h):
    use(h)
    main_launch(h.tmp())
    close_protocol(h.tmp())
    fallback_launch(h.tmp())
    failing_context(h.tmp())
