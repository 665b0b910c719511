"""Starts the interface's loopback fakes (ui/src/testing/serveFakes.ts, built
with the interface's own TypeScript compiler) and drives them through their
control server."""
import fcntl
import json
import os
import subprocess
import urllib.request

from harness import ROOT

OUT = os.path.join(ROOT, "build-test", "e2e-fakes")
TESTING = os.path.join(ROOT, "ui", "src", "testing")
# Every fake beside the entry point (tests excluded), so a new fake needs no list here.
SOURCES = [os.path.join(TESTING, n) for n in sorted(os.listdir(TESTING))
           if n.endswith(".ts") and not n.endswith(".test.ts")]


def _build():
    entry = os.path.join(OUT, "serveFakes.js")
    os.makedirs(OUT, exist_ok=True)
    # Runners side by side (VELMORANT_E2E_JOBS) share OUT: one compiles, the
    # others wait for it and find the output fresh.
    with open(os.path.join(OUT, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(entry) and all(os.path.getmtime(entry) >= os.path.getmtime(s) for s in SOURCES):
            return entry
        tsc = os.path.join(ROOT, "ui", "node_modules", ".bin", "tsc")
        subprocess.run([tsc, "--outDir", OUT, "--rootDir", TESTING, "--module", "commonjs",
                        "--moduleResolution", "node", "--target", "es2022", "--types", "node", "--strict",
                        "--skipLibCheck", "--typeRoots", os.path.join(ROOT, "ui", "node_modules", "@types")]
                       + SOURCES, check=True, cwd=os.path.join(ROOT, "ui"))
    return entry


class Fakes:
    """urls: {control, api, account, probe1, probe2, site, georef, storage}; `api` ends in /api."""

    def __init__(self, signed_in=False, site_version="1.4.7"):
        env = dict(os.environ, FAKES_SIGNED_IN="1" if signed_in else "0", FAKES_SITE_VERSION=site_version)
        self.proc = subprocess.Popen(["node", _build()], env=env, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the loopback fakes did not start")
        self.urls = json.loads(line)

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.urls["control"] + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read() or b"null")

    def log(self, service="api"):
        """Requests the service received: [{method, path, query, headers, body}]."""
        return self._call("GET", "/log/" + service)

    def requests(self, service, method, path):
        prefix = "/api" if service == "api" else ""
        return [r for r in self.log(service) if r["method"] == method and r["path"] == prefix + path]

    def clear_log(self, service="api"):
        self._call("DELETE", "/log/" + service)

    def scenario(self, service, key, scenario):
        self._call("POST", "/scenario/" + service, {"key": key, "scenario": scenario})

    def folder_address(self, name, **choice):
        """The web API's folder-address answer by name (testing/fakeFolderAddress.ts): at, addressName, placeId."""
        self._call("POST", "/folder-address", dict(choice, name=name))

    def account(self, **state):
        return self._call("POST", "/account", state)

    def nearby(self, **table):
        """The nearby search's answers: pois, categoryReachM, refuseWithoutToken, scenario (fakeNearby.ts)."""
        return self._call("POST", "/nearby", table)

    def georef(self, **state):
        """The "/match" stand-in's yawErrorDeg, cameras ([{lat, lon}] per request), grid and maxPairs."""
        return self._call("POST", "/georef", state)

    def stop(self, service):
        self._call("POST", "/stop/" + service)

    def start(self, service):
        self._call("POST", "/start/" + service)

    def test_hosts(self, account=True, probe_period_ms=60000):
        """The "velmorant_test_hosts" record that points the app at these fakes."""
        h = {"probe1": self.urls["probe1"], "probe2": self.urls["probe2"], "site": self.urls["site"],
             "probePeriodMs": probe_period_ms, "editStorage": self.urls["storage"]}
        if account:
            h["accountService"] = self.urls["account"]
        return h

    def edit_service(self, **state):
        """Sets the fake edit service (mode, image, delayMs, shortBlob, reset) and answers its state."""
        req = urllib.request.Request(self.urls["storage"] + "/control", data=json.dumps(state).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
