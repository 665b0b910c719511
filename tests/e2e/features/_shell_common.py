"""Shared by the shell's feature modules: the module's harness, command and
facility calls straight through the bridge, image loads and small helpers."""
import hashlib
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
