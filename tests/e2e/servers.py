"""Small loopback servers the shell's checks use: frames from another origin,
routes that a test changes, and a server that can be stopped and started."""
import http.server
import threading

class FrameServer:
    """Serves a page that tries the command channel from a cross-origin frame."""

    PAGE = b"""<!doctype html><html><body><script>
function report(r) { parent.postMessage({ frameResult: r }, '*'); }
try {
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmorant;
  if (!h) { report('no channel'); }
  else {
    h.postMessage({ cmd: 'velmorant_test_echo', args: '{"value":"from frame"}' })
      .then(function (v) { report('answered ' + JSON.stringify(v)); },
            function (e) { report('refused: ' + e.message); });
  }
} catch (e) { report('error ' + e); }
</script></body></html>"""

    def __init__(self):
        page = self.PAGE

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *a):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


class RouteServer:
    """A loopback server with routes the test can change; logs every request."""

    def __init__(self):
        self.routes = {}
        self.log = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.log.append(self.path)
                body = outer.routes.get(self.path.split("?")[0])
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *a):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


class FacilityFrameServer(FrameServer):
    """A cross-origin frame that tries a facility call without the token."""

    PAGE = FrameServer.PAGE.replace(
        b"h.postMessage({ cmd: 'velmorant_test_echo', args: '{\"value\":\"from frame\"}' })",
        b"h.postMessage({ facility: 'app', op: 'version', args: '{}' })")


class RestartableServer(RouteServer):
    """A route server that can be stopped (connections refused) and started
    again on the same port."""

    running = True

    def stop(self):
        if self.running:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.running = False

    def restart(self):
        handler = self.httpd.RequestHandlerClass
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.running = True
