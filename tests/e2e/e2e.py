#!/usr/bin/env python3
"""End-to-end checks of the desktop shell: the real app (test-hooks build)
under Xvfb, driven through WebKitWebDriver. Prints one line per check."""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
from webdriver import AppSession  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP = os.environ.get("VELMORANT_E2E_APP", os.path.join(ROOT, "build-test", "bin", "velmorant"))
IDENTIFIER = "app.velmorant.desktop"

results = []


def check(name, ok, detail=""):
    results.append((name, bool(ok)))
    print("%s  %s%s" % ("PASS" if ok else "FAIL", name, ("  -- " + str(detail)) if detail and not ok else ""),
          flush=True)


def base_env(tmp, **extra):
    env = dict(os.environ)
    env.update({
        "HOME": os.path.join(tmp, "home"),
        "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
        "XDG_DATA_HOME": os.path.join(tmp, "data"),
        "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
        "TMPDIR": os.path.join(tmp, "tmp"),
        "VELMORANT_TEST_NO_SANDBOX": "1",
        "LANG": "C.UTF-8",
        "NO_AT_BRIDGE": "1",
    })
    for k, v in extra.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    for k in ("HOME", "TMPDIR"):
        if env.get(k):
            os.makedirs(env[k], exist_ok=True)
    return env


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


LOAD_IMAGE = """
var img = new Image();
img.crossOrigin = arguments[1] ? 'anonymous' : null;
img.onload = function () {
  var out = 'loaded ' + img.naturalWidth + 'x' + img.naturalHeight;
  if (arguments.length >= 0 && img.crossOrigin) {
    try {
      var c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;
      var g = c.getContext('2d'); g.drawImage(img, 0, 0);
      out += ' pixel ' + Array.from(g.getImageData(0, 0, 1, 1).data).slice(0, 3).join(',');
    } catch (e) { out += ' canvas ' + e.name; }
  }
  done(out);
};
img.onerror = function () { done('refused'); };
img.src = arguments[0];
"""


def load_image(s, url, cors=False):
    return s.run(LOAD_IMAGE, url, cors)


def invoke(s, cmd, args=None):
    return s.run("window.__VELMORANT__.invoke(arguments[0], arguments[1]).then(done, function (e) {"
                 " done({thrown: String(e)}); });", cmd, args or {})


class FrameServer:
    """Serves a page that tries the command channel from a cross-origin frame."""

    PAGE = b"""<!doctype html><html><body><script>
function report(r) { parent.postMessage({ frameResult: r }, '*'); }
try {
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmorant;
  if (!h) { report('no channel'); }
  else {
    h.postMessage({ cmd: 'velmorant_test_echo', args: '{"value":"from frame"}' })
      .then(function (v) { report('answered ' + JSON.stringify(v)); },
            function (e) { report('refused: ' + e.message); });
  }
} catch (e) { report('error ' + e); }
</script></body></html>"""

    def __init__(self):
        page = self.PAGE

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *a):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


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
  if (text.indexOf('Version 1.4.7') >= 0 || Date.now() - t0 > 10000) done(text); else setTimeout(poll, 50);
})();
""")
        check("start page rendered with the version", "Velmorant" in text and "Version 1.4.7" in text, text)
        check("bridge reports version 1.4.7", s.run("done(window.__VELMORANT__.version)") == "1.4.7")

        check("CACHE_DIR is $XDG_CACHE_HOME/<identifier>/dng-cache and exists", os.path.isdir(cache))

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
    finally:
        s.close()


def failing_context(tmp):
    env = base_env(tmp, VELMORANT_TEST_FAIL_CONTEXT="1")
    p = subprocess.run([APP], env=env, capture_output=True, timeout=30)
    lines = p.stderr.decode(errors="replace").splitlines()
    check("a failing context builder exits 101 after exactly one stderr line",
          p.returncode == 101 and len(lines) == 1, (p.returncode, lines))


def main():
    if not os.access(APP, os.X_OK):
        print("e2e: %s is missing (run scripts/build test)" % APP, file=sys.stderr)
        return 2
    started = time.time()
    for scenario in (main_launch, fallback_launch, failing_context):
        tmp = tempfile.mkdtemp(prefix="velmorant-e2e-")
        try:
            scenario(tmp)
        except Exception as e:  # a broken scenario is a failure, not a crash of the run
            check("%s completes" % scenario.__name__, False, "%s: %s" % (type(e).__name__, e))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    failed = [n for n, ok in results if not ok]
    print("e2e: %d checks, %d failed, %.1f s" % (len(results), len(failed), time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
