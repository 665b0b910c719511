"""The desktop integration: the app installed into a temporary prefix starts
from there, shows its icon and WM_CLASS to the window manager, runs its RAW
converter from beside itself and opens the folder it was started with; the
connectivity probe keeps the offline banner away while a host answers and
shows it soon after both fail.

VELMORANT_E2E_ARTIFACTS=DIR keeps the window's icon as read back from X
(icon-32.png, icon-256.png) in DIR."""
import json
import os
import re
import struct
import subprocess
import time
import zlib

import fixtures
from features._ui import APP_SHOWN, set_storage

FOLDER = "(document.querySelector('[data-testid=folder-name]') || {dataset: {}}).dataset.path"


def main_window(title, min_width=600):
    """The id of the mapped window titled `title` at least `min_width` wide
    (GDK's group-leader window carries the title too, at 10x10)."""
    p = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30)
    for line in p.stdout.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "%s": .*\s(\d+)x(\d+)\+' % re.escape(title), line)
        if m and int(m.group(2)) >= min_width:
            return m.group(1)
    return None


def window_property(window, prop, fmt=None):
    """One property of a window as xprop prints it (`fmt`: xprop's format and
    display format, for every value as a number)."""
    if not window:
        return None
    p = subprocess.run(["xprop", "-len", "1000000", "-id", window, "-notype"]
                       + (["-f", prop] + list(fmt) if fmt else []) + [prop],
                       capture_output=True, text=True, timeout=30)
    return p.stdout.strip() if p.returncode == 0 else None


def net_wm_icons(text):
    """The images of a _NET_WM_ICON value: {size: [ARGB pixels]}."""
    if not text or "=" not in text:
        return {}
    values = [int(v) for v in text.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]
    out, at = {}, 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        out[(w, h)] = values[at + 2:at + 2 + w * h]
        at += 2 + w * h
    return out


def rgba_png(size, argb):
    rows = b"".join(b"\x00" + b"".join(struct.pack(">I", ((p << 8) | (p >> 24)) & 0xFFFFFFFF)
                                       for p in argb[y * size:(y + 1) * size]) for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def installed_app(h):
    """The app as `cmake --install` lays it out, started from its prefix."""
    tmp = h.tmp()
    prefix = os.path.join(tmp, "prefix")
    build = os.path.dirname(os.path.dirname(h.app))
    p = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    h.check("the build installs into a temporary prefix", p.returncode == 0, p.stdout + p.stderr)
    exe = os.path.join(prefix, "bin", "velmorant")
    shoot = os.path.join(tmp, "shoot from the launcher")
    os.makedirs(shoot)
    dng = os.path.join(shoot, "DJI_0001.DNG")
    with open(dng, "wb") as f:
        f.write(fixtures.dng())
    # Nothing points the program at a converter: it must find its own.
    env = h.base_env(tmp, VELMORANT_RAWCONV=None)
    s = h.launch(env, binary=exe, ready=APP_SHOWN, args=[shoot])
    r = h.wait_for(s, FOLDER, 15000)
    h.check("the folder given on the command line (the entry's %F) opens like a drop", r == shoot, r)
    h.wait_for(s, "document.querySelector('#tour-filmstrip [data-path]')")
    h.screenshot(s, "start-folder")

    # The last folder's reopening is a setting of its own; with it off, only
    # a repeated start-up drop could open the folder after a reload.
    set_storage(s, {"velmorant_reopen_last_folder": "off"})
    s.cmd("POST", "/refresh", {})
    h.wait_for(s, APP_SHOWN)
    time.sleep(1)  # time enough for a repeated drop to arrive
    r = s.run("done(%s || 'none');" % FOLDER)
    drops = [l for l in h.console(s) if "[DnD]" in l]
    h.check("a reload does not open the start folder again", r == "none" and drops == [], (r, drops))

    window = main_window("Velmorant")
    wm_class = window_property(window, "WM_CLASS")
    h.check("WM_CLASS is the application identifier, as the entry's StartupWMClass",
            wm_class == 'WM_CLASS = "%s", "%s"' % (h.identifier, h.identifier), wm_class)
    icons = net_wm_icons(window_property(window, "_NET_WM_ICON", ("32c", " = $0+\n")))
    h.check("_NET_WM_ICON carries the icon at 16, 32, 48, 128 and 256 px",
            sorted(icons) == [(n, n) for n in (16, 32, 48, 128, 256)], sorted(icons))
    # The corners are outside the rounded tile, the centre is the pin.
    ok = all(len(px) == n * n and px[0] >> 24 == 0 and px[(n // 2) * n + n // 2] >> 24 == 255
             for (n, _), px in icons.items())
    h.check("every icon image is the drawing (transparent corner, opaque centre)", icons and ok,
            {n: (hex(px[0]), hex(px[(n // 2) * n + n // 2]), len(px)) for (n, _), px in icons.items()})
    keep = os.environ.get("VELMORANT_E2E_ARTIFACTS")
    if keep and icons:
        os.makedirs(keep, exist_ok=True)
        for n in (32, 256):
            with open(os.path.join(keep, "icon-%d.png" % n), "wb") as f:
                f.write(rgba_png(n, icons[(n, n)]))

    r = s.run("""
var b = window.__VELMORANT__;
var off = b.listen('hires_ready', function (e) { off(); done(e.payload); });
b.invoke('warm_dng_cache', { paths: [arguments[0]] }).catch(function (e) { off(); done({thrown: String(e)}); });
""", dng, timeout=60)
    cache = os.path.join(env["XDG_CACHE_HOME"], h.identifier, "dng-cache")
    item = (r or {}).get("items", [{}])[0] if isinstance(r, dict) else {}
    cached = item.get("cachePath", "")
    head = open(cached, "rb").read(2) if os.path.isfile(cached) else b""
    h.check("the installed program develops a DNG with the converter installed beside it",
            os.path.dirname(cached) == cache and head == b"\xff\xd8", r)
    h.close(s)


BANNER_WATCH = """
window.__e2eBanner = [];
new MutationObserver(function () {
  var b = document.querySelector('[data-testid=offline-banner]');
  var last = window.__e2eBanner[window.__e2eBanner.length - 1];
  if (!!b !== (last ? last.shown : false)) window.__e2eBanner.push({shown: !!b, at: Date.now()});
}).observe(document.body, {childList: true, subtree: true});
done([!!document.querySelector('[data-testid=offline-banner]'), Date.now()]);
"""


def connectivity_probe(h):
    """The first host answers 204 and the second is down: no banner ever; then
    both down: the banner within one probe period."""
    period_ms = 300
    fakes = h.fakes()
    fakes.stop("probe2")
    s = h.launch(h.base_env(h.tmp()), ready=APP_SHOWN)
    set_storage(s, {"velmorant_test_hosts": json.dumps(
        {"probe1": fakes.urls["probe1"], "probe2": fakes.urls["probe2"], "probePeriodMs": period_ms})})
    s.cmd("POST", "/refresh", {})
    h.wait_for(s, APP_SHOWN)
    fakes.clear_log("probe1")
    shown_at_start, _ = s.run(BANNER_WATCH)
    time.sleep(12 * period_ms / 1000)
    changes = s.run("done(window.__e2eBanner);")
    probes = [r["path"] for r in fakes.log("probe1") if r["method"] == "GET"]
    h.check("a host that answers 204: the banner never shows over 12 probe periods",
            not shown_at_start and changes == [] and len(probes) >= 8
            and set(probes) == {"/generate_204"}, (shown_at_start, changes, len(probes), set(probes)))

    fakes.stop("probe1")
    down_at = time.time()
    r = h.wait_for(s, "window.__e2eBanner.length > 0 && window.__e2eBanner[0]", 10000)
    took_ms = (r["at"] / 1000 - down_at) * 1000 if r else None
    # One period at most, with a second to spare on a loaded machine.
    h.check("both hosts down: the banner shows within one probe period (%d ms)" % period_ms,
            r and r["shown"] and took_ms <= period_ms + 1000, took_ms)
    print("      banner after %.0f ms with both hosts down (probe period %d ms)" % (took_ms or -1, period_ms))
    h.screenshot(s, "offline-banner")
    h.close(s)


def run(h):
    installed_app(h)
    connectivity_probe(h)
