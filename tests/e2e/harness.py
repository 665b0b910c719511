"""What every end-to-end feature module gets: checks, the app launcher, page
polling, screenshots, the interface's command record and the loopback fakes.

A feature module is `tests/e2e/features/{name}.py` with one function
`run(h)`; `h` is a `Harness` (see tests/e2e/README.md)."""
import base64
import json
import os
import shutil
import tempfile
import time
import urllib.parse

from webdriver import AppSession

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP = os.environ.get("VELMORANT_E2E_APP", os.path.join(ROOT, "build-test", "bin", "velmorant"))
SHOTS = os.environ.get("VELMORANT_E2E_SHOTS", os.path.join(ROOT, "build-test", "e2e-shots"))
IDENTIFIER = "app.velmorant.desktop"

WAIT_FOR = """
var t0 = Date.now(), limit = arguments[0];
(function poll() {
  var v = null;
  try { v = (%s); } catch (e) { v = null; }
  if (v || Date.now() - t0 > limit) done(v || null); else setTimeout(poll, 50);
})();
"""


def base_env(tmp, **extra):
    """A private environment under `tmp`: home, caches, data, config and the
    temporary folder; `extra` adds variables (None removes one)."""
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


# WebDriver ends a script after 20 s (see webdriver.py): longer waits poll in
# rounds shorter than that.
WAIT_ROUND_MS = 15000


def wait_for(s, expr, limit_ms=10000):
    """Polls a page expression until it is truthy and answers its value (or
    None after `limit_ms`). The policy forbids eval, so the expression becomes
    part of the script."""
    deadline = time.time() + limit_ms / 1000
    while True:
        round_ms = min(max(0.0, (deadline - time.time()) * 1000), WAIT_ROUND_MS)
        v = s.run(WAIT_FOR % expr, round_ms, timeout=round_ms / 1000 + 10)
        if v or time.time() >= deadline:
            return v


def until(read, ok, limit_s=10.0):
    """Calls `read()` until `ok` holds for its answer, or `limit_s` has passed,
    and answers the last reading: for what arrives outside the page (files,
    requests to a loopback server)."""
    deadline = time.time() + limit_s
    while True:
        got = read()
        if ok(got) or time.time() >= deadline:
            return got
        time.sleep(0.05)


class AnswerQueue:
    """A scripted answer queue for the shell's pickers or message boxes
    (`VELMORANT_TEST_DIALOG=@file`, `VELMORANT_TEST_MESSAGE=@file`): each
    dialog takes the first line; an empty queue answers "cancel". Message
    boxes answered from a queue are logged, one JSON line each, to
    `{file}.log`."""

    def __init__(self, path):
        self.path = path
        open(path, "w").close()

    @property
    def env_value(self):
        return "@" + self.path

    def push(self, *answers):
        with open(self.path, "a") as f:
            for a in answers:
                f.write(str(a) + "\n")

    def pending(self):
        with open(self.path) as f:
            return [l for l in f.read().splitlines() if l]

    def shown(self):
        """The message boxes answered so far: {op, message, title, kind}."""
        try:
            with open(self.path + ".log") as f:
                return [json.loads(l) for l in f.read().splitlines() if l]
        except FileNotFoundError:
            return []

    def shown_after(self, count, limit_s=10.0):
        """The message boxes answered so far, once there are more than `count`
        (or as they are after `limit_s`): a box opens on a later turn of the
        app's loop than the click that asks for it."""
        return until(self.shown, lambda got: len(got) > count, limit_s)


# The window manager's close request, through the test build's hook.
WINDOW_CLOSE = "window.__VELMORANT__.testWindowClose(); done(true);"

# Test builds honour it: the walkthrough never opens by itself (onboarding.py leaves it out).
NO_WALKTHROUGH_KEY = "velmorant_test_no_walkthrough"


class Harness:
    def __init__(self, module):
        self.module = module
        self.results = []
        self._tmps = []
        self._sessions = []
        self._fakes = []

    # ---- results ---------------------------------------------------------
    def check(self, name, ok, detail=""):
        self.results.append((name, bool(ok)))
        print("%s  %s%s" % ("PASS" if ok else "FAIL", name,
                            ("  -- " + str(detail)[:2000]) if detail and not ok else ""), flush=True)
        return bool(ok)

    # ---- environment -----------------------------------------------------
    def tmp(self):
        """A fresh temporary folder, removed when the module ends."""
        t = tempfile.mkdtemp(prefix="velmorant-e2e-%s-" % self.module)
        self._tmps.append(t)
        return t

    base_env = staticmethod(base_env)
    asset_url = staticmethod(asset_url)
    app = APP
    root = ROOT
    identifier = IDENTIFIER

    def answers(self, tmp, name):
        return AnswerQueue(os.path.join(tmp, name))

    # ---- the app ---------------------------------------------------------
    def launch(self, env, binary=None, ready=None, timeout_ms=15000, args=(), walkthrough=False):
        """Starts the app (`args` after its own options); with `ready` (a page
        expression), waits for it. Unless `walkthrough` is true, a fresh data
        folder first gets the test key that keeps the walkthrough from opening
        by itself (and the page is loaded again to read it)."""
        s = AppSession(binary or APP, env, args=args)
        self._sessions.append(s)
        if not walkthrough and ready:
            wait_for(s, "location.protocol !== 'about:' && document.readyState === 'complete'", timeout_ms)
            fresh = s.run("var k = arguments[0]; var fresh = localStorage.getItem(k) === null;"
                          " localStorage.setItem(k, '1'); done(fresh);", NO_WALKTHROUGH_KEY)
            # A folder on the command line is opened once per launch: no reload then.
            if fresh and not args:
                s.cmd("POST", "/refresh", {})
        if ready:
            wait_for(s, ready, timeout_ms)
        return s

    def close(self, s):
        s.close()
        if s in self._sessions:
            self._sessions.remove(s)

    def quit(self, s, limit_s=20):
        """Ends this launch the way a user's close does: the window manager's
        close request, the page's last writes, the app's own exit (which waits
        for web storage); then the driver. Ending the session alone leaves the
        driver to stop an app still writing."""
        app = s.app_pids()
        try:
            s.run(WINDOW_CLOSE, timeout=5)
        except Exception:  # a page that cannot answer is ended by the driver below
            pass
        if app and not s.wait_app_exit(app, limit_s):
            print("   (the app was still running %s s after the close)" % limit_s, flush=True)
        self.close(s)

    def restart(self, s, env, ready=None, timeout_ms=15000):
        """Ends this launch as a user's close does and starts the app again
        with the same data."""
        self.quit(s)
        return self.launch(env, ready=ready, timeout_ms=timeout_ms)

    wait_for = staticmethod(wait_for)
    until = staticmethod(until)

    def screenshot(self, s, name):
        """Saves the window as build-test/e2e-shots/{module}-{name}.png."""
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, "%s-%s.png" % (self.module, name))
        try:
            # The picture shows the page as drawn once its fonts are in.
            s.run("(document.fonts ? document.fonts.ready : Promise.resolve()).then(function () {"
                  " requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); }); });")
            data = s.cmd("GET", "/screenshot")
            with open(path, "wb") as f:
                f.write(base64.b64decode(data))
        except Exception as e:  # a failed picture is reported, the run goes on
            self.check("screenshot %s" % name, False, e)
        return path

    def commands(self, s, since=0):
        """The interface's own command calls (test builds record them):
        [{name, args, start, end, ok, answer|error}], times in ms from load."""
        return s.run("done((window.__velmorantCommands || []).slice(arguments[0]));", since) or []

    def console(self, s):
        """Console lines the page logged since load (test builds keep them)."""
        return s.run("done((window.__velmorantConsole || []).slice());") or []

    def fakes(self):
        """Starts the loopback stand-ins for the web API, the account service,
        the probe hosts and the site (see fakes.py)."""
        from fakes import Fakes
        f = Fakes()
        self._fakes.append(f)
        return f

    # ---- teardown --------------------------------------------------------
    def finish(self):
        for s in self._sessions:
            try:
                s.close()
            except Exception:
                pass
        self._sessions = []
        for f in self._fakes:
            f.close()
        self._fakes = []
        for t in self._tmps:
            shutil.rmtree(t, ignore_errors=True)
        self._tmps = []
