"""Saves that fail in the real app: the photo folder remounted read-only, a full
disk (a small tmpfs filled up) and the folder deleted while open. Each: the
banner naming the folder and the cause within 3 s of the first failed save, the
edits still shown, closing the window asks ("Close without saving?", answered
"Cancel" through the message-box hook) and the window stays; once the folder
can be written again the next edit saves every photo that waited, the banner
goes and the window then closes without a question. The folders live on a
private tmpfs (mount needs root or CAP_SYS_ADMIN); without it only the
read-only case runs, on a folder the user may not write."""
import json
import os
import shutil
import subprocess
import time

from harness import WINDOW_CLOSE
from features._photos import photo_set, shot
from features.sidecars import jq, launch, rate, rating_shown, show, sidecar

BANNER = "[data-testid=save-failed-banner]"
NAMES = ("img1.jpg", "img3.jpg")
CAUSES = {"read-only": "the folder is read-only.", "full": "the disk is full.", "gone": "the folder is gone."}


def mount_tmpfs(path, size):
    os.makedirs(path, exist_ok=True)
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", path],
                          capture_output=True).returncode == 0


def sh(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def fill(mnt):
    """Fills the tmpfs to the last block."""
    for name, chunk in (("filler", 65536), ("filler2", 512)):
        fd = os.open(os.path.join(mnt, name), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while True:
                os.write(fd, b"\0" * chunk)
        except OSError:
            pass
        finally:
            os.close(fd)


def banner_since(h, s, limit_ms=8000):
    """The banner's text once it shows and the page's clock then (ms since load)."""
    return s.run("var t0 = performance.now(), limit = arguments[0]; (function poll() {"
                 " var b = document.querySelector(%s);"
                 " if (b) return done([b.innerText, performance.now()]);"
                 " if (performance.now() - t0 > limit) return done(null);"
                 " setTimeout(poll, 25); })();" % json.dumps(BANNER), limit_ms, timeout=limit_ms / 1000 + 5)


def failed_saves(h, s):
    return [c for c in h.commands(s) if c["name"] == "save_sidecar" and c.get("ok") is False]


def case(h, P, kind, mounted_ok):
    tmp = h.tmp()
    mnt = os.path.join(tmp, "mnt")
    size = sum(os.path.getsize(os.path.join(P["shoot"], n)) for n in NAMES) + 2 * 1024 * 1024
    mounted = mounted_ok and mount_tmpfs(mnt, size)
    if not mounted:
        os.makedirs(mnt, exist_ok=True)
    folder = os.path.join(mnt, "Shoot %s" % kind)
    os.makedirs(folder)
    for n in NAMES:
        shutil.copy(os.path.join(P["shoot"], n), os.path.join(folder, n))
    a, b = (os.path.join(folder, n) for n in NAMES)
    answers = h.answers(tmp, "messages")
    answers.push("cancel")
    env = h.base_env(tmp, VELMORANT_TEST_MESSAGE=answers.env_value)
    s = launch(h, env, folder, 2)
    try:
        h.wait_for(s, "!document.body.innerText.includes(\"Reading this folder's photos and saved edits\")", 10000)
        show(h, s, a)
        rate(s, 2)
        show(h, s, b)  # the flush of A
        h.until(lambda: jq(".edit.rating", sidecar(a)), lambda r: r == 2, 5)

        # The folder breaks.
        if kind == "read-only":
            if mounted:
                broke = sh("mount", "-o", "remount,ro", mnt).returncode == 0
            else:
                os.chmod(folder, 0o555)
                broke = True
        elif kind == "full":
            fill(mnt)
            broke = True
        else:
            shutil.rmtree(folder)
            broke = not os.path.exists(folder)
        if not broke:
            h.check("%s: the folder could be broken" % kind, False)
            return

        show(h, s, a)
        rate(s, 4)  # A's auto-save fails ~2 s later
        got = banner_since(h, s)
        fails = failed_saves(h, s)
        first = min((c["end"] for c in fails), default=None)
        dt = round((got[1] - first) / 1000, 2) if got and first is not None else None
        print("   (%s: the banner %s s after the first failed save)" % (kind, dt), flush=True)
        want = "Velmorant can't save changes in \u201cShoot %s\u201d: %s" % (kind, CAUSES[kind])
        h.check("%s: the banner names the folder and the cause within 3 s of the first failed save" % kind,
                got is not None and dt is not None and dt <= 3.0 and want in got[0], (got, dt, fails[:1]))
        # B rated as well: the flush of A (on showing B) and B's auto-save fail.
        show(h, s, b)
        rate(s, 5)
        h.wait_for(s, "(document.querySelector(%s) || {innerText: ''}).innerText.includes('2 photos hold changes')"
                   % json.dumps(BANNER), 6000)
        logs = [l for l in h.console(s) if l.startswith("[Sidecar] Save failed:") or l.startswith("[Sidecar] Flush failed:")]
        shown_a = rating_shown(h, s, a)
        shown_b = rating_shown(h, s, b)
        h.check("%s: the failures are logged, both edits still show (A 4, B 5) and the banner counts 2 photos" % kind,
                logs and shown_a == "4" and shown_b == "5"
                and "2 photos hold changes" in (s.run("done(document.querySelector(%s).innerText)" % json.dumps(BANNER)) or ""),
                (logs[:2], shown_a, shown_b))
        shot(h, s, "banner-%s" % kind)

        # Closing asks; "Cancel" keeps the window past the close grace.
        app = s.app_pids()
        s.run(WINDOW_CLOSE)
        asked = answers.shown_after(0, 10)
        q = asked[0] if asked else {}
        time.sleep(6)
        alive = not s.wait_app_exit(app, 0.5)
        t0 = time.time()
        answered = s.run("done(42);", timeout=5) == 42
        h.check("%s: closing asks \"Close without saving?\" with the folder and the count; \"Cancel\" keeps the window"
                % kind,
                q.get("op") == "closeQuestion" and q.get("title") == "Close without saving?"
                and "2 photos hold changes" in q.get("message", "") and ("\u201cShoot %s\u201d" % kind) in q.get("message", "")
                and alive and answered and time.time() - t0 < 1.0, (asked, alive, answered))

        # The folder can be written again: the next edit saves everything pending.
        if kind == "read-only":
            if mounted:
                sh("mount", "-o", "remount,rw", mnt)
            else:
                os.chmod(folder, 0o755)
        elif kind == "full":
            os.remove(os.path.join(mnt, "filler"))
            if os.path.exists(os.path.join(mnt, "filler2")):
                os.remove(os.path.join(mnt, "filler2"))
        else:
            os.makedirs(folder)
        rate(s, 3)  # B is shown
        saved = h.until(lambda: (jq(".edit.rating", sidecar(a)), jq(".edit.rating", sidecar(b))),
                        lambda r: r == (4, 3), 8)
        gone = h.wait_for(s, "!document.querySelector(%s)" % json.dumps(BANNER), 4000)
        h.check("%s: writable again, the next edit saves every photo pending (A 4, B 3) and the banner goes" % kind,
                saved == (4, 3) and gone, (saved, gone))
        app = s.app_pids()
        s.run(WINDOW_CLOSE)
        ended = s.wait_app_exit(app, 10)
        h.check("%s: with everything saved the window closes without a question" % kind,
                ended and len(answers.shown()) == 1, (ended, answers.shown()))
    finally:
        h.close(s)
        if mounted:
            sh("umount", "-l", mnt)


def run(h):
    P = photo_set()
    probe = os.path.join(h.tmp(), "probe")
    can_mount = mount_tmpfs(probe, 1 << 20)
    if can_mount:
        sh("umount", probe)
    else:
        print("   (mount is not allowed: the full-disk and deleted-folder cases need a private tmpfs;"
              " the read-only case uses a folder the user may not write)", flush=True)
    for kind in ("read-only", "full", "gone"):
        if kind != "read-only" and not can_mount:
            continue
        if kind == "read-only" and not can_mount and os.geteuid() == 0:
            print("   (read-only: skipped, root writes into any folder and mount is not allowed)", flush=True)
            continue
        case(h, P, kind, can_mount)
