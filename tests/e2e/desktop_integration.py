#!/usr/bin/env python3
"""End-to-end checks of the desktop integration: the app installed into a
temporary prefix starts from there, shows its icon and WM_CLASS to the window
manager, runs its RAW converter from beside itself and opens the folder it was
started with; the connectivity probe keeps the offline banner away while a host
answers and shows it soon after both fail. Runs under tests/e2e/run (Xvfb).

VELMORANT_E2E_ARTIFACTS=DIR keeps the window's icon as read back from X
(icon-32.png, icon-256.png) in DIR."""
import http.server
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
from e2e import APP, IDENTIFIER, base_env, check, results, wait_for  # noqa: E402
from webdriver import AppSession  # noqa: E402

BUILD = os.path.dirname(os.path.dirname(APP))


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
    p = subprocess.run(["xprop", "-len", "1000000", "-id", window, "-notype"] + (["-f", prop] + list(fmt) if fmt else []) + [prop],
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


def installed_app(tmp):
    """The app as `cmake --install` lays it out, started from its prefix."""
    prefix = os.path.join(tmp, "prefix")
    p = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
    check("the build installs into a temporary prefix", p.returncode == 0, p.stdout + p.stderr)
    exe = os.path.join(prefix, "bin", "velmorant")
    shoot = os.path.join(tmp, "shoot from the launcher")
    os.makedirs(shoot)
    dng = os.path.join(shoot, "DJI_0001.DNG")
    with open(dng, "wb") as f:
        f.write(fixtures.dng())
    # Nothing points the program at a converter: it must find its own.
    env = base_env(tmp, VELMORANT_RAWCONV=None)
    s = AppSession(exe, env, args=[shoot])
    try:
        wait_for(s, "document.querySelector('[data-testid=version]')")
        r = wait_for(s, "document.querySelector('[data-testid=folder]') && "
                        "document.querySelector('[data-testid=folder]').textContent")
        check("the folder given on the command line (the entry's %F) opens like a drop", r == shoot, r)
        s.cmd("POST", "/refresh", {})
        wait_for(s, "document.querySelector('[data-testid=version]')")
        time.sleep(1)  # time enough for a repeated drop to arrive
        r = s.run("var f = document.querySelector('[data-testid=folder]'); done(f ? f.textContent : 'none');")
        check("a reload does not open the start folder again", r == "none", r)

        window = main_window("Velmorant")
        wm_class = window_property(window, "WM_CLASS")
        check("WM_CLASS is the application identifier, as the entry's StartupWMClass",
              wm_class == 'WM_CLASS = "%s", "%s"' % (IDENTIFIER, IDENTIFIER), wm_class)
        icons = net_wm_icons(window_property(window, "_NET_WM_ICON", ("32c", " = $0+\n")))
        check("_NET_WM_ICON carries the icon at 16, 32, 48, 128 and 256 px",
              sorted(icons) == [(n, n) for n in (16, 32, 48, 128, 256)], sorted(icons))
        # The corners are outside the rounded tile, the centre is the pin.
        ok = all(len(px) == n * n and px[0] >> 24 == 0 and px[(n // 2) * n + n // 2] >> 24 == 255
                 for (n, _), px in icons.items())
        check("every icon image is the drawing (transparent corner, opaque centre)", icons and ok,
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
        cache = os.path.join(env["XDG_CACHE_HOME"], IDENTIFIER, "dng-cache")
        item = (r or {}).get("items", [{}])[0] if isinstance(r, dict) else {}
        cached = item.get("cachePath", "")
        head = open(cached, "rb").read(2) if os.path.isfile(cached) else b""
        check("the installed program develops a DNG with the converter installed beside it",
              os.path.dirname(cached) == cache and head == b"\xff\xd8", r)
    finally:
        s.close()


class ProbeHost:
    """A loopback connectivity-check host: 204 at /generate_204, counting."""

    def __init__(self):
        self.hits = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.hits.append((time.time(), self.path))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *a):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def closed_port_url():
    import socket
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d" % sock.getsockname()[1]


BANNER_WATCH = """
window.__e2eBanner = [];
new MutationObserver(function () {
  var b = document.querySelector('[data-testid=offline-banner]');
  var last = window.__e2eBanner[window.__e2eBanner.length - 1];
  if (!!b !== (last ? last.shown : false)) window.__e2eBanner.push({shown: !!b, at: Date.now()});
}).observe(document.body, {childList: true, subtree: true});
done([!!document.querySelector('[data-testid=offline-banner]'), Date.now()]);
"""


def connectivity_probe(tmp):
    """The first host answers 204 and the second is down: no banner ever; then
    both down: the banner within one probe period."""
    period_ms = 300
    host = ProbeHost()
    s = AppSession(APP, base_env(tmp))
    try:
        s.run("localStorage.setItem('velmorant_test_hosts', JSON.stringify(arguments[0])); done(true);",
              {"probe1": host.base, "probe2": closed_port_url(), "probePeriodMs": period_ms})
        s.cmd("POST", "/refresh", {})
        wait_for(s, "document.querySelector('[data-testid=version]')")
        shown_at_start, _ = s.run(BANNER_WATCH)
        time.sleep(12 * period_ms / 1000)
        changes = s.run("done(window.__e2eBanner);")
        probes = [p for _, p in host.hits]
        check("a host that answers 204: the banner never shows over 12 probe periods",
              not shown_at_start and changes == [] and len(probes) >= 8
              and set(probes) == {"/generate_204"}, (shown_at_start, changes, len(probes), set(probes)))

        host.stop()
        down_at = time.time()
        r = wait_for(s, "window.__e2eBanner.length > 0 && window.__e2eBanner[0]", 10000)
        took_ms = (r["at"] / 1000 - down_at) * 1000 if r else None
        # One period at most, with a second to spare on a loaded machine.
        check("both hosts down: the banner shows within one probe period (%d ms)" % period_ms,
              r and r["shown"] and took_ms <= period_ms + 1000, took_ms)
        print("      banner after %.0f ms with both hosts down (probe period %d ms)" % (took_ms or -1, period_ms))
    finally:
        s.close()
        try:
            host.stop()
        except Exception:
            pass


def main():
    if not os.access(APP, os.X_OK):
        print("e2e: %s is missing (run scripts/build test)" % APP, file=sys.stderr)
        return 2
    started = time.time()
    only = os.environ.get("VELMORANT_E2E_ONLY")
    for scenario in (installed_app, connectivity_probe):
        if only and scenario.__name__ != only:
            continue
        tmp = tempfile.mkdtemp(prefix="velmorant-e2e-")
        try:
            scenario(tmp)
        except Exception as e:
            check("%s completes" % scenario.__name__, False, "%s: %s" % (type(e).__name__, e))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    failed = [n for n, ok in results if not ok]
    print("e2e desktop integration: %d checks, %d failed, %.1f s" % (len(results), len(failed), time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
