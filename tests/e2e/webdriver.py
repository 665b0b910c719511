"""A small WebDriver client (standard library only) that starts the real app
through WebKitWebDriver in automation mode."""
import glob
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


# The whole answer WebKitWebDriver gives when it drops an action sequence.
REFUSED_ACTIONS = '{"value":{"error":"unknown error","message":"","stacktrace":""}}'


class AppSession:
    """One launch of the app, driven through its own WebKitWebDriver."""

    def __init__(self, binary, env, timeout=30, args=()):
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", "--port=%d" % self.port], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + timeout
        while True:
            try:
                self._call("GET", "/status", timeout=2)
                break
            except Exception:
                if time.time() > deadline or self.driver.poll() is not None:
                    self.close()
                    raise WebDriverError("WebKitWebDriver did not start")
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"] + list(args)}}}}
        value = self._call("POST", "/session", caps, timeout=timeout)
        self.session = value["sessionId"]
        # A script that never calls back fails after 20 s instead of hanging.
        self.cmd("POST", "/timeouts", {"script": 20000})

    def _call(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise WebDriverError("%s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def cmd(self, method, path, body=None, timeout=30):
        url = "/session/%s%s" % (self.session, path)
        try:
            return self._call(method, url, body, timeout)
        except WebDriverError as e:
            if not (method == "POST" and path == "/actions" and REFUSED_ACTIONS in str(e)):
                raise
            # WebKit's driver drops a pointer sequence with a bare "unknown
            # error" when the page is slow over its events on a loaded
            # machine; the page is fine. Release what is held and send the
            # sequence once more.
            print("   (the driver refused a pointer sequence; once more)", flush=True)
            self._call("DELETE", "/session/%s/actions" % self.session, None, timeout)
            time.sleep(0.3)
            return self._call(method, url, body, timeout)

    def run(self, script, *args, timeout=30):
        """Runs an async script: `done(value)` (the last argument) finishes it."""
        body = "var done = arguments[arguments.length - 1];\n" + script
        return self.cmd("POST", "/execute/async", {"script": body, "args": list(args)}, timeout)

    def app_pids(self):
        """The processes WebKitWebDriver started (the app)."""
        pids = []
        for f in glob.glob("/proc/%d/task/*/children" % self.driver.pid):
            try:
                pids += [int(x) for x in open(f).read().split()]
            except OSError:
                pass
        return pids

    def wait_app_exit(self, pids, timeout=15):
        """True once every process in `pids` has ended (or is a zombie)."""
        def alive(pid):
            try:
                return open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] != "Z"
            except OSError:
                return False
        deadline = time.time() + timeout
        while any(alive(p) for p in pids):
            if time.time() > deadline:
                return False
            time.sleep(0.05)
        return True

    def title(self):
        return self.cmd("GET", "/title")

    def url(self):
        return self.cmd("GET", "/url")

    def close(self):
        try:
            if getattr(self, "session", None):
                self._call("DELETE", "/session/%s" % self.session, timeout=10)
        except Exception:
            pass
        self.session = None
        if self.driver.poll() is None:
            os.killpg(self.driver.pid, 15)
            try:
                self.driver.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.driver.pid, 9)
                self.driver.wait()
