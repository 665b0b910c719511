"""The interface's shell glue in the real app: drops, the offline banner and an
update installed from the banner."""
import json
import os
import subprocess
import time

import fixtures
from features._shell_common import SignedUpdate, base_env, check, invoke, use, wait_for
from harness import APP
from webdriver import AppSession


def interface_launch(tmp):
    """The interface's shell glue in the real app: drops, the offline banner
    driven by loopback probe hosts, and an update offered by a loopback feed
    installed from the banner."""
    up = SignedUpdate(tmp, APP)
    feed, probe1, probe2 = up.feed, up.probe1, up.probe2

    shoot = os.path.join(tmp, "shoot one")
    other = os.path.join(tmp, "shoot two")
    os.makedirs(shoot)
    os.makedirs(other)
    photo = os.path.join(other, "b.png")
    with open(photo, "wb") as f:
        f.write(fixtures.png())

    env = base_env(tmp, **up.env())
    s = AppSession(up.installed, env)
    try:
        # Point the interface at the loopback stand-ins, then start it again.
        s.run("localStorage.setItem('velmorant_test_hosts', JSON.stringify(arguments[0])); done(true);",
              up.hosts())
        s.cmd("POST", "/refresh", {})
        wait_for(s, "document.querySelector('[data-testid=start-screen]')")
        s.run("""
window.__e2eLog = [];
var orig = console.log;
console.log = function () { window.__e2eLog.push(Array.prototype.join.call(arguments, ' ')); orig.apply(console, arguments); };
done(true);
""")
        s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [photo, shoot])
        # The opened folder's path, as the top bar keeps it, and the drop lines of the log.
        folder = "(document.querySelector('[data-testid=folder-name]') || {dataset: {}}).dataset.path"
        dnd = "window.__e2eLog.filter(function (l) { return l.indexOf('[DnD]') === 0; })"
        r = wait_for(s, "%s.length > 0 && %s === %s && [%s, %s]" % (dnd, folder, json.dumps(other), dnd, folder))
        check("a dropped file opens its folder, the first path only",
              r == [["[DnD] loading image's folder: " + other], other], r)
        s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });",
              [shoot, photo])
        # The log line comes before the page shows the new folder: wait for both.
        r = wait_for(s, "%s.length > 1 && %s !== %s && [%s[1], %s]" % (dnd, folder, json.dumps(other), dnd, folder))
        check("a dropped folder opens itself", r == ["[DnD] loading folder: " + shoot, shoot], r)

        check("online: no offline banner", wait_for(s, "!document.querySelector('[data-testid=offline-banner]')"))
        probe1.stop()
        probe2.stop()
        r = wait_for(s, "document.querySelector('[data-testid=offline-banner]') && "
                        "document.querySelector('[data-testid=offline-banner]').textContent")
        check("both probe hosts down: the offline banner shows", r and "offline" in r, r)
        probe2.restart()
        r = wait_for(s, "!document.querySelector('[data-testid=offline-banner]')")
        check("a probe host back: the banner clears", r, r)

        token = "gr_e2e_5Yb7-Qx"
        subprocess.run(["secret-tool", "store", "--label=Velmorant georeferencing token", "application", "velmorant",
                        "name", "velmorant_georef_token"], input=token, text=True, env=env, check=True)
        r = invoke(s, "georef_token")
        leaked = subprocess.run(["grep", "-rl", token, os.path.join(tmp, "data"), os.path.join(tmp, "cache")],
                                capture_output=True, text=True).stdout
        check("the georeferencing token comes from the credential store and is in no file of the app",
              r == {"ok": True, "value": token} and leaked == "", (r, leaked))

        r = wait_for(s, "document.querySelector('[data-testid=update-banner]') && "
                        "document.querySelector('[data-testid=update-banner]').textContent", 15000)
        check("the feed's update shows the banner", r and "Velmorant v9.9.9 is ready to install." in r, r)
        s.run("""
var b = Array.prototype.find.call(document.querySelectorAll('[data-testid=update-banner] button'),
  function (x) { return x.textContent === 'Install & Restart'; });
b.click(); done(true);
""")
        deadline = time.time() + 30
        while not os.path.exists(up.marker) and time.time() < deadline:
            time.sleep(0.1)
        check("Install & Restart installs the package and restarts into it",
              os.path.exists(up.marker) and open(up.installed, "rb").read() == up.package)
    finally:
        s.close()
        up.close()


def run(h):
    use(h)
    interface_launch(h.tmp())
