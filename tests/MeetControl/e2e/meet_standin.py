#!/usr/bin/env python3
# A stand-in for the Meet web host, over https on loopback with a throw-away certificate.
# Usage: meet_standin.py CERT KEY PORTFILE
# Serves a call page at /<code> whose two buttons carry data-is-muted and toggle on Ctrl+D /
# Ctrl+E as Meet's do, and a plain page for every other path. Writes its port to PORTFILE.
import http.server
import ssl
import sys

CALL = b"""<!doctype html><html><head><title>Meet stand-in</title></head><body>
<button id="mic" data-is-muted="false">mic</button><button id="cam" data-is-muted="false">camera</button>
<script>
function flip(id) { const b = document.getElementById(id);
  b.setAttribute("data-is-muted", b.getAttribute("data-is-muted") === "true" ? "false" : "true"); }
document.addEventListener("keydown", e => {
  if (e.ctrlKey && e.key === "d") flip("mic");
  if (e.ctrlKey && e.key === "e") flip("cam");
});
</script></body></html>"""
PLAIN = b"<!doctype html><html><head><title>page</title></head><body>page</body></html>"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        body = CALL if len(path) == 13 and path[4] == "-" and path[9] == "-" else PLAIN
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[3], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
