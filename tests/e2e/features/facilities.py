"""Shell facilities through the channel: allow-list, opener, HTTP scope, store,
account, dialogs, queries, and an update that installs and restarts."""
import json
import os
import subprocess
import time

from features._shell_common import IDENTIFIER, base_env, check, facility, sh, sha256, use
from harness import APP
from servers import FacilityFrameServer, RouteServer
from webdriver import AppSession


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


def run(h):
    use(h)
    facilities_launch(h.tmp())
