"""Accounts against the loopback fakes: the test mode's account service
(loading screen, sign-in screen, Sign in, Sign Out), preferences through the
fake web API (loaded with the token, a Units change PUT once), and the default
build's local session (preferences on this device, nothing sent)."""
import json
import os
import time

import fixtures

from features._ui import APP_SHOWN, START, click, click_text, exists, reload, set_storage, storage, text

SIGN_IN = "document.querySelector('[data-testid=sign-in-screen]')"
LOADING = "document.querySelector('[data-testid=loading-screen]')"
SETTINGS = "document.querySelector('[data-testid=settings-dialog]')"


def units_choice(s):
    return s.run("var b = document.querySelector('[data-testid=settings-units] [data-state=on]');"
                 " done(b ? b.textContent : null);")


def point_at(s, fakes, account):
    set_storage(s, {"velmorant_test_hosts": json.dumps(fakes.test_hosts(account=account)),
                    "velmorant_api_base": fakes.urls["api"], "velmorant_walkthrough_done": "1", "velmorant_test_no_folder_question": "1",
                    "velmorant_whatsnew_seen": "1.4.7"})


def run(h):
    fakes = h.fakes()
    tmp = h.tmp()
    env = h.base_env(tmp)
    s = h.launch(env, ready=APP_SHOWN)

    # Test mode, signed out, with a slow account service: loading, then sign-in.
    point_at(s, fakes, account=True)
    fakes.scenario("account", "GET /session", [{"delayMs": 2500}, {}])
    s.cmd("POST", "/refresh", {})
    loading = h.wait_for(s, LOADING + " && " + LOADING + ".textContent", 5000)
    h.check("while the account service loads: the loading screen (spinner, \"Loading...\")",
            loading == "Loading..." and exists(s, "[data-testid=loading-screen] .spinner"), loading)
    h.screenshot(s, "loading")
    h.check("signed out: the sign-in screen", h.wait_for(s, SIGN_IN, 10000))
    page = s.run("done(document.querySelector('[data-testid=sign-in-screen]').innerText);")
    h.check("sign-in screen: wordmark, tagline, three points, \"Sign in to continue\", Sign in, sign-up link",
            all(t in page for t in ("Annotate drone imagery with live data — schools, parks, hospitals and more.",
                                    "GPS-accurate POI projection", "Block marker boundaries",
                                    "High-res export with overlays", "Sign in to continue", "Sign in",
                                    "Don't have an account?"))
            and exists(s, ".sign-in .wordmark"), page)
    h.screenshot(s, "sign-in")

    click_text(s, "[data-testid=sign-in-screen] button", "Sign in")
    h.check("\"Sign in\" → the application", h.wait_for(s, START, 10000))
    h.check("the account service was asked to sign in", len(fakes.requests("account", "POST", "/sign-in")) == 1)
    deadline = time.time() + 10
    gets = []
    while not gets and time.time() < deadline:
        gets = fakes.requests("api", "GET", "/preferences")
        time.sleep(0.1)
    h.check("after signing in the preferences load with the session token",
            gets and gets[-1]["headers"].get("authorization") == "Bearer tok-e2e"
            and gets[-1]["headers"].get("x-velmorant-app") == "desktop/1.4.7", gets)
    h.check("a signed-in session shows Sign Out on the start screen", exists(s, ".start-sign-out"))

    # Settings with the account: synced line, a Units change PUT once.
    fakes.clear_log("api")
    s.run("document.querySelector('.start-sign-out') && true; done(true);")
    s.run("window.__velmorantTest.stores.dialogs.setState({settings: true}); done(true);")
    h.wait_for(s, SETTINGS)
    line = h.wait_for(s, "document.querySelector('[data-testid=settings-account-line]').textContent.indexOf('Loading') < 0"
                         " && document.querySelector('[data-testid=settings-account-line]').textContent")
    h.check("Settings: the account line once loaded", line == "Synced with your account — the web app uses the same settings.", line)
    click_text(s, "[data-testid=settings-units] button", "Imperial (mi)")
    h.check("Units: Imperial shows at once", h.wait_for(s, "document.querySelector('[data-testid=settings-units] [data-state=on]').textContent === 'Imperial (mi)'"))
    h.wait_for(s, "false", 800)
    puts = fakes.requests("api", "PUT", "/preferences")
    h.check("a Units change is PUT once, with the whole record",
            len(puts) == 1 and puts[0]["body"]["preferences"].get("units") == "imperial"
            and puts[0]["headers"].get("authorization") == "Bearer tok-e2e", puts)
    h.screenshot(s, "settings-account")
    click_text(s, "[data-testid=settings-dialog] button", "Done")
    h.wait_for(s, "!" + SETTINGS)

    # The account menu of a signed-in session: Manage Account and Sign Out too.
    folder = os.path.join(tmp, "one photo")
    os.makedirs(folder)
    with open(os.path.join(folder, "a.png"), "wb") as f:
        f.write(fixtures.png(300, 200))
    s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [folder])
    h.wait_for(s, "document.querySelectorAll('#tour-filmstrip [data-path]').length === 1", 15000)
    click(s, "[data-testid=account-menu-button]")
    items = h.wait_for(s, "document.querySelector('[data-testid=account-menu]') && Array.prototype.map.call("
                          "document.querySelectorAll('[data-testid=account-menu] .menu-item'), function (e) {"
                          " return e.textContent; })")
    h.check("signed in, the account menu adds Manage Account and Sign Out",
            items and items[:3] == ["Contact us", "Manage Account", "About Velmorant"] and items[-1] == "Sign Out", items)
    h.screenshot(s, "account-menu-signed-in")
    click_text(s, "[data-testid=account-menu] .menu-item", "Sign Out")
    h.check("Sign Out → the sign-in screen", h.wait_for(s, SIGN_IN, 10000))
    h.check("the account service was asked to sign out", len(fakes.requests("account", "POST", "/sign-out")) == 1)

    # The default build: a local session, preferences on this device.
    h.close(s)
    tmp2 = h.tmp()
    env2 = h.base_env(tmp2)
    s = h.launch(env2, ready=APP_SHOWN)
    point_at(s, fakes, account=False)
    fakes.clear_log("api")
    reload(h, s, START)
    h.check("the default build: no sign-in screen, no Sign Out", not exists(s, "[data-testid=sign-in-screen]")
            and not exists(s, ".start-sign-out"))
    s.run("window.__velmorantTest.stores.dialogs.setState({settings: true}); done(true);")
    h.wait_for(s, SETTINGS)
    line = text(s, "[data-testid=settings-account-line]")
    h.check("Settings in a local session: the device line, loaded at once",
            line == "Saved on this device (no account in this session).", line)
    click_text(s, "[data-testid=settings-units] button", "Imperial (mi)")
    h.wait_for(s, "localStorage.getItem('velmorant_local_preferences')")
    h.screenshot(s, "settings-local")
    s = h.restart(s, env2, ready=START)
    s.run("window.__velmorantTest.stores.dialogs.setState({settings: true}); done(true);")
    h.wait_for(s, SETTINGS)
    stored = json.loads(storage(s, "velmorant_local_preferences") or "null")
    h.check("\"Imperial (mi)\" survives a restart from velmorant_local_preferences",
            h.wait_for(s, "document.querySelector('[data-testid=settings-units] [data-state=on]')") and
            units_choice(s) == "Imperial (mi)" and stored == {"units": "imperial"}, (units_choice(s), stored))
    h.check("no request reached the fake web API in the local session", fakes.log("api") == [], fakes.log("api"))
