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


class RouteServer:
    """A loopback server with routes the test can change; logs every request."""

    def __init__(self):
        self.routes = {}
        self.log = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.log.append(self.path)
                body = outer.routes.get(self.path.split("?")[0])
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *a):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


class FacilityFrameServer(FrameServer):
    """A cross-origin frame that tries a facility call without the token."""

    PAGE = FrameServer.PAGE.replace(
        b"h.postMessage({ cmd: 'velmorant_test_echo', args: '{\"value\":\"from frame\"}' })",
        b"h.postMessage({ facility: 'app', op: 'version', args: '{}' })")


def facility(s, name, op, args=None):
    return s.run("window.__VELMORANT__.facility(arguments[0], arguments[1], arguments[2]).then(done, function (e) {"
                 " done({thrown: String(e)}); });", name, op, args or {})


def sha256(path):
    import hashlib
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def sh(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def facilities_launch(tmp):
    """Facilities through the channel: allow-list, opener, HTTP scope, store,
    account, dialogs, queries, and an update that installs and restarts."""
    install = os.path.join(tmp, "install")
    os.makedirs(install)
    installed = os.path.join(install, "velmorant")
    marker = os.path.join(tmp, "restarted-into-new-version")
    with open(installed, "w") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % APP)
    os.chmod(installed, 0o755)
    new_pkg = ("#!/bin/sh\necho \"$@\" > %s\nexec %s \"$@\"\n" % (marker, APP)).encode()

    keys = os.path.join(tmp, "keys")
    os.makedirs(keys)
    for k in ("a", "b"):
        sh("minisign", "-G", "-W", "-p", os.path.join(keys, k + ".pub"), "-s", os.path.join(keys, k + ".sec"))

    def sign(data, key, comment="velmorant 9.9.9"):
        p = os.path.join(keys, "pkg")
        with open(p, "wb") as f:
            f.write(data)
        sh("minisign", "-S", "-s", os.path.join(keys, key + ".sec"), "-m", p, "-x", p + ".minisig", "-t", comment)
        with open(p + ".minisig") as f:
            return f.read()

    feed, allowed, outside = RouteServer(), RouteServer(), RouteServer()
    allowed.routes["/hello"] = b"hello through the shell"
    outside.routes["/hello"] = b"must not be reached"
    opener_log = os.path.join(tmp, "opener.log")
    env = base_env(tmp, VELMORANT_TEST_OPENER_LOG=opener_log, VELMORANT_TEST_MESSAGE="ok",
                   VELMORANT_TEST_HTTP_ALLOW=allowed.base + "/*",
                   VELMORANT_TEST_UPDATE_ENDPOINT=feed.base + "/latest.json",
                   VELMORANT_TEST_UPDATE_PUBKEY=os.path.join(keys, "a.pub"),
                   VELMORANT_TEST_INSTALLED_EXE=installed)
    frame = FacilityFrameServer()
    s = AppSession(installed, env)
    try:
        uses = [
            ("app", "version", {}, "1.4.7"),
            ("app", "name", {}, "Velmorant"),
            ("path", "resolve_directory", {"directory": "appData"},
             os.path.join(tmp, "data", IDENTIFIER)),
            ("event", "listen", {"event": "x"}, 0),
            ("dialog", "message", {"message": "Saved."}, True),
            ("dialog", "confirm", {"message": "Discard?"}, True),
            ("dialog", "ask", {"message": "Sure?"}, True),
            ("opener", "open_url", {"url": "https://velmorant.app/download"}, None),
            ("opener", "open_url", {"url": "mailto:support@velmorant.app?subject=Velmorant%20support"}, None),
            ("account", "set_authorization_header", {"value": "Bearer e2e"}, None),
            ("account", "get_authorization_header", {}, "Bearer e2e"),
            ("window", "title", {}, "Velmorant"),
            ("window", "is_maximized", {}, False),
            ("webview", "list", {}, [{"label": "main", "windowLabel": "main"}]),
        ]
        for name, op, args, want in uses:
            r = facility(s, name, op, args)
            check("facility %s.%s answers through the channel" % (name, op), r == {"ok": True, "value": want}, r)
        kept = subprocess.run(["secret-tool", "lookup", "kind", "authorization-header"], capture_output=True,
                              text=True, env=env).stdout
        leaked = subprocess.run(["grep", "-rl", "Bearer e2e", tmp], capture_output=True, text=True).stdout
        check("the sign-in state is in the Secret Service and in no file", kept == "Bearer e2e" and leaked == "",
              (kept, leaked))
        r = facility(s, "account", "initialize")
        check("account.initialize gives the 35-character publishable key",
              r["ok"] and len(r["value"]["publishableKey"]) == 35, r)
        r = facility(s, "window", "inner_size")
        check("window.inner_size answers the view's size",
              r["ok"] and r["value"]["width"] > 0 and r["value"]["height"] > 0, r)
        r = s.run("""
var off = window.__VELMORANT__.listen('e2e-ping', function (e) { off(); done(e.payload); });
window.__VELMORANT__.facility('event', 'emit', {event: 'e2e-ping', payload: {n: 1}});
""")
        check("event.emit reaches the page's listener", r == {"n": 1}, r)
        r = s.run("""
var b = window.__VELMORANT__;
b.facility('store', 'load', {path: 'settings.json'}).then(function (v) {
  var rid = v.value;
  return b.facility('store', 'set', {rid: rid, key: 'k', value: [1, 'two']}).then(function () {
    return b.facility('store', 'get', {rid: rid, key: 'k'});
  });
}).then(done, function (e) { done(String(e)); });
""")
        stored = os.path.join(tmp, "data", IDENTIFIER, "settings.json")
        check("the key-value store keeps a value in the data folder",
              r == {"ok": True, "value": [[1, "two"], True]} and os.path.exists(stored), r)

        for name, op, args, error in [
            ("window", "set_title", {"title": "x"}, "window.set_title not allowed"),
            ("process", "exit", {}, "process.exit not allowed"),
            ("fs", "read_text_file", {"path": "/etc/passwd"}, "fs.read_text_file is not available in this application"),
            ("menu", "new", {}, "menu.new is not available in this application"),
        ]:
            r = facility(s, name, op, args)
            check("%s.%s is refused" % (name, op), r == {"ok": False, "error": error}, r)
        r = s.run("""
window.addEventListener('message', function (e) { if (e.data && e.data.frameResult) done(e.data.frameResult); });
var f = document.createElement('iframe');
f.src = 'http://127.0.0.1:%d/frame.html';
document.body.appendChild(f);
""" % frame.port)
        check("a facility call from a frame is refused", r.startswith("refused") or r == "no channel", r)

        r = facility(s, "opener", "open_url", {"url": "file:///etc/passwd"})
        check("opener: file: URLs are refused", not r["ok"] and "refuses" in r["error"], r)
        r = facility(s, "opener", "open_url", {"url": "javascript:alert(1)"})
        check("opener: javascript: URLs are refused", not r["ok"], r)
        with open(opener_log) as f:
            opened = f.read().splitlines()
        check("opener: https and mailto reached the system handler, nothing else",
              opened == ["https://velmorant.app/download",
                         "mailto:support@velmorant.app?subject=Velmorant%20support"], opened)

        r = s.run("""
var b = window.__VELMORANT__;
b.facility('http', 'fetch', {url: arguments[0]}).then(function (rid) {
  if (!rid.ok) return done(rid);
  return b.facility('http', 'fetch_send', {rid: rid.value}).then(function (head) {
    return b.facility('http', 'fetch_read_body', {rid: rid.value}).then(function (body) {
      done([head.value.status, atob(body.value)]);
    });
  });
}).catch(function (e) { done(String(e)); });
""", allowed.base + "/hello")
        check("HTTP: a loopback host in scope answers", r == [200, "hello through the shell"], r)
        r = facility(s, "http", "fetch", {"url": outside.base + "/hello"})
        check("HTTP: a host outside the scope is refused", not r["ok"] and "not allowed" in r["error"], r)
        time.sleep(0.3)
        check("HTTP: the outside server's log stays empty", outside.log == [], outside.log)

        # Updates: three bad packages are refused without touching the program.
        good_sig = sign(new_pkg, "a")
        flipped = bytearray(new_pkg)
        flipped[10] ^= 1
        other_sig = sign(new_pkg, "b")
        edited_sig = good_sig.replace("trusted comment: velmorant 9.9.9", "trusted comment: velmorant 9.9.8")
        before = sha256(installed)

        def offer(pkg, sig):
            feed.routes["/pkg"] = bytes(pkg)
            feed.routes["/latest.json"] = json.dumps({
                "version": "9.9.9", "notes": "e2e", "pub_date": "2026-12-16T00:00:00Z",
                "platforms": {"linux-x86_64": {"url": feed.base + "/pkg", "signature": sig}}}).encode()

        for label, pkg, sig, why in [
            ("a byte-flipped package", flipped, good_sig, "does not match"),
            ("a signature under another key id", new_pkg, other_sig, "another key"),
            ("an edited trusted comment", new_pkg, edited_sig, "trusted comment"),
        ]:
            offer(pkg, sig)
            r = facility(s, "updater", "check")
            rid = r.get("value", {}) and r["value"].get("rid")
            r = facility(s, "updater", "download_and_install", {"rid": rid, "channel": "velmorant://updater/e2e"})
            check("updater: %s is refused" % label,
                  not r["ok"] and why in r["error"] and sha256(installed) == before, (r, sha256(installed) == before))

        offer(new_pkg, good_sig)
        r = s.run("""
var b = window.__VELMORANT__, events = [];
b.facility('updater', 'check').then(function (c) {
  if (!c.ok || !c.value) return done(['no offer', c]);
  var off = b.listen('velmorant://updater/e2e', function (e) { events.push(e.payload.event); });
  return b.facility('updater', 'download_and_install', {rid: c.value.rid, channel: 'velmorant://updater/e2e'})
    .then(function (r) { setTimeout(function () { off(); done([c.value.version, r, events]); }, 200); });
}).catch(function (e) { done(String(e)); });
""")
        ok = (isinstance(r, list) and r[0] == "9.9.9" and r[1] == {"ok": True, "value": None}
              and r[2][0] == "Started" and r[2][-1] == "Finished" and "Progress" in r[2])
        check("updater: a correctly signed newer package downloads with Started/Progress/Finished", ok, r)
        check("updater: the installed executable is the new package",
              sha256(installed) != before and open(installed, "rb").read() == new_pkg)
        app = s.app_pids()
        # The page goes away with the old process, so its answer may never
        # arrive: the call is sent without waiting for it.
        r = s.run("window.__VELMORANT__.facility('process', 'restart', {}); done(null);")
        deadline = time.time() + 20
        while not os.path.exists(marker) and time.time() < deadline:
            time.sleep(0.1)
        check("process.restart: the app restarts into the new version with its arguments",
              os.path.exists(marker) and "--automation" in open(marker).read(), r)
        alive = [p for p in app if os.path.exists("/proc/%d" % p)]
        check("the restarted app runs in the same process", bool(alive), app)
    finally:
        s.close()
        frame.close()
        for srv in (feed, allowed, outside):
            srv.close()


class RestartableServer(RouteServer):
    """A route server that can be stopped (connections refused) and started
    again on the same port."""

    running = True

    def stop(self):
        if self.running:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.running = False

    def restart(self):
        handler = self.httpd.RequestHandlerClass
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.running = True


WAIT_FOR = """
var t0 = Date.now(), limit = arguments[0];
(function poll() {
  var v = null;
  try { v = (%s); } catch (e) { v = null; }
  if (v || Date.now() - t0 > limit) done(v || null); else setTimeout(poll, 50);
})();
"""


def wait_for(s, expr, limit_ms=10000):
    """Polls a page expression until it is truthy (the policy forbids eval, so
    the expression becomes part of the script)."""
    return s.run(WAIT_FOR % expr, limit_ms, timeout=limit_ms / 1000 + 10)


def interface_launch(tmp):
    """The interface's shell glue in the real app: drops, the offline banner
    driven by loopback probe hosts, and an update offered by a loopback feed
    installed from the banner."""
    install = os.path.join(tmp, "install")
    os.makedirs(install)
    installed = os.path.join(install, "velmorant")
    marker = os.path.join(tmp, "restarted")
    with open(installed, "w") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % APP)
    os.chmod(installed, 0o755)
    new_pkg = ("#!/bin/sh\necho \"$@\" > %s\nexec %s \"$@\"\n" % (marker, APP)).encode()
    keys = os.path.join(tmp, "keys")
    os.makedirs(keys)
    sh("minisign", "-G", "-W", "-p", os.path.join(keys, "a.pub"), "-s", os.path.join(keys, "a.sec"))
    pkg_path = os.path.join(keys, "pkg")
    with open(pkg_path, "wb") as f:
        f.write(new_pkg)
    sh("minisign", "-S", "-s", os.path.join(keys, "a.sec"), "-m", pkg_path, "-x", pkg_path + ".minisig",
       "-t", "velmorant 9.9.9")
    with open(pkg_path + ".minisig") as f:
        sig = f.read()

    feed, probe1, probe2 = RouteServer(), RestartableServer(), RestartableServer()
    feed.routes["/pkg"] = new_pkg
    feed.routes["/latest.json"] = json.dumps({
        "version": "9.9.9", "notes": "e2e", "pub_date": "2026-12-16T00:00:00Z",
        "platforms": {"linux-x86_64": {"url": feed.base + "/pkg", "signature": sig}}}).encode()
    for p in (probe1, probe2):
        p.routes["/generate_204"] = b""
        p.routes["/"] = b"ok"

    shoot = os.path.join(tmp, "shoot one")
    other = os.path.join(tmp, "shoot two")
    os.makedirs(shoot)
    os.makedirs(other)
    photo = os.path.join(other, "b.png")
    with open(photo, "wb") as f:
        f.write(fixtures.png())

    env = base_env(tmp, VELMORANT_TEST_UPDATE_ENDPOINT=feed.base + "/latest.json",
                   VELMORANT_TEST_UPDATE_PUBKEY=os.path.join(keys, "a.pub"),
                   VELMORANT_TEST_INSTALLED_EXE=installed)
    s = AppSession(installed, env)
    try:
        # Point the interface at the loopback stand-ins, then start it again.
        s.run("localStorage.setItem('velmorant_test_hosts', JSON.stringify(arguments[0])); done(true);",
              {"probe1": probe1.base, "probe2": probe2.base, "probePeriodMs": 300, "site": feed.base})
        s.cmd("POST", "/refresh", {})
        wait_for(s, "document.querySelector('[data-testid=version]')")
        s.run("""
window.__e2eLog = [];
var orig = console.log;
console.log = function () { window.__e2eLog.push(Array.prototype.join.call(arguments, ' ')); orig.apply(console, arguments); };
done(true);
""")
        s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [photo, shoot])
        r = wait_for(s, "window.__e2eLog.filter(function (l) { return l.indexOf('[DnD]') === 0; }).length > 0 && "
                        "[window.__e2eLog, document.querySelector('[data-testid=folder]').textContent]")
        check("a dropped file opens its folder, the first path only",
              r == [["[DnD] loading image's folder: " + other], other], r)
        s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });",
              [shoot, photo])
        # The log line comes before the page shows the new folder: wait for both.
        r = wait_for(s, "window.__e2eLog.length > 1 && "
                        "document.querySelector('[data-testid=folder]').textContent !== " + json.dumps(other) +
                        " && [window.__e2eLog[1], document.querySelector('[data-testid=folder]').textContent]")
        check("a dropped folder opens itself", r == ["[DnD] loading folder: " + shoot, shoot], r)

        check("online: no offline banner", wait_for(s, "!document.querySelector('[data-testid=offline-banner]')"))
        probe1.stop()
        probe2.stop()
        r = wait_for(s, "document.querySelector('[data-testid=offline-banner]') && "
                        "document.querySelector('[data-testid=offline-banner]').textContent")
        check("both probe hosts down: the offline banner shows", r and "offline" in r, r)
        probe2.restart()
        r = wait_for(s, "!document.querySelector('[data-testid=offline-banner]')")
        check("a probe host back: the banner clears", r, r)

        token = "gr_e2e_5Yb7-Qx"
        subprocess.run(["secret-tool", "store", "--label=Velmorant georeferencing token", "application", "velmorant",
                        "name", "velmorant_georef_token"], input=token, text=True, env=env, check=True)
        r = invoke(s, "georef_token")
        leaked = subprocess.run(["grep", "-rl", token, os.path.join(tmp, "data"), os.path.join(tmp, "cache")],
                                capture_output=True, text=True).stdout
        check("the georeferencing token comes from the credential store and is in no file of the app",
              r == {"ok": True, "value": token} and leaked == "", (r, leaked))

        r = wait_for(s, "document.querySelector('[data-testid=update-banner]') && "
                        "document.querySelector('[data-testid=update-banner]').textContent", 15000)
        check("the feed's update shows the banner", r and "Velmorant v9.9.9 is ready to install." in r, r)
        s.run("""
var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=update-banner] button'),
  function (x) { return x.textContent === 'Install & Restart'; });
b.click(); done(true);
""")
        deadline = time.time() + 30
        while not os.path.exists(marker) and time.time() < deadline:
            time.sleep(0.1)
        check("Install & Restart installs the package and restarts into it",
              os.path.exists(marker) and open(installed, "rb").read() == new_pkg)
    finally:
        s.close()
        for srv in (feed, probe1, probe2):
            try:
                srv.stop() if isinstance(srv, RestartableServer) else srv.close()
            except Exception:
                pass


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
    only = os.environ.get("VELMORANT_E2E_ONLY")  # a scenario's name, while working on it
    for scenario in (main_launch, facilities_launch, interface_launch, fallback_launch, failing_context):
        if only and scenario.__name__ != only:
            continue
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
