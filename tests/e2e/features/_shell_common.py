"""Shared by the shell's feature modules: the module's harness, command and
facility calls straight through the bridge, image loads and small helpers."""
import hashlib
import json
import os
import subprocess

# Re-exported for the shell modules.
from harness import IDENTIFIER, asset_url, base_env, wait_for  # noqa: F401

_h = None


def use(h):
    global _h
    _h = h


def check(name, ok, detail=""):
    return _h.check(name, ok, detail)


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


def facility(s, name, op, args=None):
    return s.run("window.__VELMORANT__.facility(arguments[0], arguments[1], arguments[2]).then(done, function (e) {"
                 " done({thrown: String(e)}); });", name, op, args or {})


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def sh(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class SignedUpdate:
    """A signed update offered by a loopback feed, with two loopback probe
    hosts: an "installed" launcher script in `tmp` that starts the test build,
    and a new package that leaves `marker` behind when it runs. `close()`
    stops the servers."""

    def __init__(self, tmp, app):
        from servers import RestartableServer, RouteServer
        install = os.path.join(tmp, "install")
        os.makedirs(install)
        self.installed = os.path.join(install, "velmorant")
        self.marker = os.path.join(tmp, "restarted")
        with open(self.installed, "w") as f:
            f.write("#!/bin/sh\nexec %s \"$@\"\n" % app)
        os.chmod(self.installed, 0o755)
        self.package = ("#!/bin/sh\necho \"$@\" > %s\nexec %s \"$@\"\n" % (self.marker, app)).encode()
        keys = os.path.join(tmp, "keys")
        os.makedirs(keys)
        self.pubkey = os.path.join(keys, "a.pub")
        secret = os.path.join(keys, "a.sec")
        sh("minisign", "-G", "-W", "-p", self.pubkey, "-s", secret)
        pkg = os.path.join(keys, "pkg")
        with open(pkg, "wb") as f:
            f.write(self.package)
        sh("minisign", "-S", "-s", secret, "-m", pkg, "-x", pkg + ".minisig", "-t", "velmorant 9.9.9")
        with open(pkg + ".minisig") as f:
            sig = f.read()
        self.feed, self.probe1, self.probe2 = RouteServer(), RestartableServer(), RestartableServer()
        self.feed.routes["/pkg"] = self.package
        self.feed.routes["/latest.json"] = json.dumps({
            "version": "9.9.9", "notes": "e2e", "pub_date": "2026-12-16T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": self.feed.base + "/pkg", "signature": sig}}}).encode()
        for p in (self.probe1, self.probe2):
            p.routes["/generate_204"] = b""
            p.routes["/"] = b"ok"

    def env(self):
        """The launch variables that point the app at this feed and launcher."""
        return {"VELMORANT_TEST_UPDATE_ENDPOINT": self.feed.base + "/latest.json",
                "VELMORANT_TEST_UPDATE_PUBKEY": self.pubkey,
                "VELMORANT_TEST_INSTALLED_EXE": self.installed}

    def hosts(self):
        """The interface's stored test hosts for these servers."""
        return {"probe1": self.probe1.base, "probe2": self.probe2.base, "probePeriodMs": 300,
                "site": self.feed.base}

    def close(self):
        from servers import RestartableServer
        for srv in (self.feed, self.probe1, self.probe2):
            try:
                srv.stop() if isinstance(srv, RestartableServer) else srv.close()
            except Exception:
                pass
