/*
 * Prepares what the shell hands to its web page: random tokens, served HTML that carries a nonce,
 * the text of the bridge script and the lookup of embedded interface files. The functions share no
 * state and each returns its result to the caller. In the generated script, commands leave through
 * one WebKit message handler with the token attached. Events come back through a separate emit
 * function, which walks the listeners that the page registered with the bridge.
 */
#include "shell/page.h"

#include <sys/random.h>

#include <stdexcept>
#include <vector>

#include "json/document.h"
#include "shell/ui_assets.h"

namespace vel::shell {

// Each character carries 6 bits, so 32 bytes (256 bits) give 43 characters: 42 full groups and one
// for the last 4 bits. A failing getrandom throws, so no caller gets a short or predictable token.
std::string random_token(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    while (got < bytes) {
        // getrandom may deliver fewer bytes than asked, so the loop goes on from where the last
        // call stopped.
        const ssize_t n = ::getrandom(buf.data() + got, bytes - got, 0);
        if (n < 0) throw std::runtime_error("no random bytes");
        got += static_cast<size_t>(n);
    }
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char b : buf) {
        // Between bytes 0, 2 or 4 bits are left over. Older bits stay in acc, but the mask with 63
        // drops them.
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 63];
        }
    }
    // The rest is filled with zero bits on the right: the single byte 0xFF gives index 63, then 11
    // becomes 110000, index 48, so the text is "_w".
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
    return out;
}

namespace {

// Adds ` nonce="N"` to every opening tag `<tag` (followed by space or '>').
std::string add_nonce_to(std::string html, std::string_view tag, std::string_view nonce) {
    const std::string open = "<" + std::string(tag);
    size_t pos = 0;
    while ((pos = html.find(open, pos)) != std::string::npos) {
        const size_t after = pos + open.size();
        // Without this check "<style" would also match a longer tag name such as "<styled>".
        if (after < html.size() && (html[after] == ' ' || html[after] == '>')) {
            const std::string attr = " nonce=\"" + std::string(nonce) + "\"";
            html.insert(after, attr);
            // Continues behind the inserted text, so a nonce is never searched for tags.
            pos = after + attr.size();
        } else {
            pos = after;
        }
    }
    return html;
}

}  // namespace

std::string html_with_nonce(std::string_view html, std::string_view nonce) {
    std::string out = add_nonce_to(add_nonce_to(std::string(html), "script", nonce), "style", nonce);
    const std::string meta = "<meta name=\"csp-nonce\" content=\"" + std::string(nonce) + "\">";
    // Without a literal "<head>" the meta tag goes to the very front.
    const size_t head = out.find("<head>");
    if (head != std::string::npos)
        out.insert(head + 6, meta);
    else
        out.insert(0, meta);
    return out;
}

std::string bridge_script(const BridgeInfo& info) {
    // Encodes a value as a JSON string, so quotes or backslashes in a folder name cannot break the
    // script.
    const auto q = [](const std::string& s) { return json::dump(json::Ordered(s)); };
    std::string s;
    s += "(function () {\n";
    s += "  'use strict';\n";
    // Other origins (a navigated-away top frame) never see the channel.
    s += "  if (window.location.origin !== " + q(info.origin) + ") return;\n";
    s += "  var token = " + q(info.token) + ";\n";
    s += "  var handler = window.webkit.messageHandlers." + std::string(kChannelName) + ";\n";
    s += "  var post = handler.postMessage.bind(handler);\n";
    s += "  var listeners = new Map();\n";
    s += "  var nextId = 1;\n";
    s += "  var launchAsked = false;\n";
    s += "  var bridge = {\n";
    s += "    version: " + q(info.version) + ",\n";
    s += "    resourceDir: " + q(info.resource_dir) + ",\n";
    s += "    cacheDir: " + q(info.cache_dir) + ",\n";
    s += "    invoke: function (cmd, args) {\n";
    s += "      return post({ token: token, cmd: String(cmd), args: JSON.stringify(args === undefined ? {} : args) });\n";
    s += "    },\n";
    s += "    facility: function (facility, op, args) {\n";
    s += "      return post({ token: token, facility: String(facility), op: String(op), args: JSON.stringify(args === undefined ? {} : args) });\n";
    s += "    },\n";
    // Edits the page could not write: asks the user whether the window closes.
    s += "    closeQuestion: function (folder, count) {\n";
    s += "      return post({ token: token, closeQuestion: JSON.stringify({ folder: String(folder), count: Number(count) }) });\n";
    s += "    },\n";
    s += "    listen: function (event, fn) {\n";
    // Every registration gets its own id, so a function registered twice is called twice and
    // removed one registration at a time.
    s += "      var id = nextId++;\n";
    s += "      if (!listeners.has(event)) listeners.set(event, new Map());\n";
    s += "      listeners.get(event).set(id, fn);\n";
    // The first drop listener asks for the paths the program was started with.
    s += "      if (event === " + q(std::string(kDropEvent)) + " && !launchAsked) {\n";
    s += "        launchAsked = true;\n";
    // The empty catch keeps a rejected request from surfacing as an unhandled rejection.
    s += "        post({ token: token, launchDrop: true }).catch(function () {});\n";
    s += "      }\n";
    s += "      return function () { var m = listeners.get(event); if (m) m.delete(id); };\n";
    s += "    },\n";
    if (info.test_hooks) {
        s += "    testDrop: function (paths) { return post({ token: token, testDrop: paths }); },\n";
        // Closes the window as its close button does (the window manager's request).
        s += "    testWindowClose: function () { return post({ token: token, testWindowClose: true }); },\n";
    }
    s += "  };\n";
    // Properties defined this way are neither writable nor configurable, and the freeze keeps the
    // bridge's own members fixed.
    s += "  Object.defineProperty(window, '__VELMORANT__', { value: Object.freeze(bridge) });\n";
    s += "  Object.defineProperty(window, '__velmorant_emit', { value: function (event, payload) {\n";
    s += "    var m = listeners.get(event);\n";
    s += "    if (!m) return 0;\n";
    // Copied first, so a listener that adds or removes listeners does not change this round or its
    // count.
    s += "    var fns = Array.from(m.values());\n";
    s += "    fns.forEach(function (fn) {\n";
    // A listener that throws is logged and still counted; the others run.
    s += "      try { fn({ event: event, payload: payload }); } catch (e) { console.error('[event]', e); }\n";
    s += "    });\n";
    // How many listeners got it: the shell closes at once when none did.
    s += "    return fns.length;\n";
    s += "  } });\n";
    s += "})();\n";
    return s;
}

// Beyond the two spellings of the start page, the path must equal an asset's path exactly, leading
// slash included. Unknown paths give null.
const UiAsset* find_ui_asset(std::string_view path) {
    if (path.empty() || path == "/") path = "/index.html";
    for (const auto& a : ui_assets())
        if (a.path == path) return &a;
    return nullptr;
}

}  // namespace vel::shell
