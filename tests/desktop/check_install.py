#!/usr/bin/env python3
"""Installs a build into a temporary prefix and checks what a desktop needs:
the files, the icon sizes, and the desktop entry and metainfo as their own
validators judge them. Usage: check_install.py BUILD_DIR IDENTIFIER VERSION"""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile

build, ident, version = sys.argv[1:4]
failures = []


def check(name, ok, detail=""):
    print("%s  %s%s" % ("PASS" if ok else "FAIL", name, ("  -- %s" % detail) if detail and not ok else ""))
    if not ok:
        failures.append(name)


def run(*cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    return p.returncode, (p.stdout + p.stderr).strip()


def sizes(path):
    """Width x height of every image in the file (an .ico holds several)."""
    rc, out = run("identify", "-format", "%wx%h\n", path)
    return out.split() if rc == 0 else ["unreadable: " + out]


prefix = tempfile.mkdtemp(prefix="velmorant-install-")
try:
    rc, out = run("cmake", "--install", build, "--prefix", prefix)
    check("cmake --install succeeds", rc == 0, out)

    theme = "share/icons/hicolor"
    want = sorted([
        "bin/velmorant",
        "bin/velmorant-rawconv",
        "share/applications/%s.desktop" % ident,
        "share/metainfo/%s.metainfo.xml" % ident,
        "%s/32x32/apps/%s.png" % (theme, ident),
        "%s/128x128/apps/%s.png" % (theme, ident),
        "%s/256x256/apps/%s.png" % (theme, ident),
        "%s/scalable/apps/%s.svg" % (theme, ident),
        "share/velmorant/resources/onboarding-sample/riverstage.jpg",
    ])
    got = sorted(os.path.relpath(os.path.join(d, f), prefix) for d, _, fs in os.walk(prefix) for f in fs)
    check("the install tree holds exactly the program, its converter, the entry, the metainfo, the icons "
          "and the onboarding sample",
          got == want, "\n  got  %s\n  want %s" % (got, want))
    for exe in ("bin/velmorant", "bin/velmorant-rawconv"):
        check("%s is executable" % exe, os.access(os.path.join(prefix, exe), os.X_OK))

    for size in (32, 128, 256):
        p = os.path.join(prefix, theme, "%dx%d/apps/%s.png" % (size, size, ident))
        check("the installed %d px icon is %dx%d" % (size, size, size), sizes(p) == ["%dx%d" % (size, size)],
              sizes(p))
    built = {"32x32.png": ["32x32"], "128x128.png": ["128x128"], "128x128@2x.png": ["256x256"],
             "icon.ico": ["16x16", "32x32", "48x48", "256x256"]}
    for name, want_sizes in built.items():
        got_sizes = sizes(os.path.join(build, "icons", name))
        check("icons/%s holds %s" % (name, " ".join(want_sizes)), got_sizes == want_sizes, got_sizes)

    entry = os.path.join(prefix, "share/applications/%s.desktop" % ident)
    rc, out = run("desktop-file-validate", entry)
    check("desktop-file-validate passes without a remark", rc == 0 and out == "", out)
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(entry)
    e = ini["Desktop Entry"] if ini.has_section("Desktop Entry") else {}
    got_keys = {k: e.get(k) for k in ("Name", "Exec", "Icon", "StartupWMClass", "X-Velmorant-Version")}
    check("the entry names the program, opens dropped paths, and pairs with the window by its WM_CLASS",
          got_keys == {"Name": "Velmorant", "Exec": "velmorant %F", "Icon": ident, "StartupWMClass": ident,
                       "X-Velmorant-Version": version}, got_keys)
    cats = [c for c in (e.get("Categories") or "").split(";") if c]
    check("the entry's categories are Graphics and Photography", cats == ["Graphics", "Photography"], cats)

    meta = os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % ident)
    rc, out = run("appstreamcli", "validate", "--no-net", meta)
    check("appstreamcli validate --no-net passes", rc == 0, out)
    check("the metainfo names this version and the entry",
          ('version="%s"' % version) in open(meta).read()
          and ("<launchable type=\"desktop-id\">%s.desktop</launchable>" % ident) in open(meta).read())
finally:
    shutil.rmtree(prefix, ignore_errors=True)

print("desktop_install: %d failed" % len(failures))
sys.exit(1 if failures else 0)
