#!/usr/bin/env python3
"""A loopback HTTP server for facility tests. Prints its port, then serves:
/ok (text with a header), /echo (the request body back), /to?url=U (302 to U),
/status/N. Every request line goes to the log file named by argv[1]."""
import http.server
import sys
import urllib.parse

LOG = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        with open(LOG, "a") as f:
            f.write("%s %s\n" % (self.command, self.path))
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if u.path == "/ok":
            self.reply(200, b"hello from loopback", [("X-Test", "yes"), ("Content-Type", "text/plain")])
        elif u.path == "/echo":
            self.reply(200, body, [("X-Method", self.command), ("X-Auth", self.headers.get("Authorization", ""))])
        elif u.path == "/to":
            self.reply(302, b"", [("Location", q["url"][0])])
        elif u.path.startswith("/status/"):
            self.reply(int(u.path.split("/")[2]), b"status body")
        else:
            self.reply(404, b"not here")

    do_GET = do_POST = do_PUT = handle_any


httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
