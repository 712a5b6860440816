#!/usr/bin/env python3
"""negotiate_server.py DIR: an HTTP server on a free loopback port that asks for Negotiate
(RFC 4559) and accepts the Kerberos token with MIT's GSS-API mechanism (python3-gssapi) and the
service keytab DIR/http.keytab. Writes "PORT PID" to DIR/http.port. A request without a token
gets 401 with "WWW-Authenticate: Negotiate"; an accepted token gets 200, the body
"ok <client principal>" and the AP-REP in "WWW-Authenticate: Negotiate <base64>"; a refused one
403 and the reason. Serves for 120 seconds."""
import base64
import http.server
import os
import sys
import threading

import gssapi

d = sys.argv[1]
os.environ["KRB5_KTNAME"] = "FILE:" + os.path.join(d, "http.keytab")
os.environ["KRB5_CONFIG"] = os.path.join(d, "krb5.conf")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Negotiate "):
            self.send_response(401)
            self.send_header("WWW-Authenticate", "Negotiate")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            ctx = gssapi.SecurityContext(creds=gssapi.Credentials(usage="accept"), usage="accept")
            out = ctx.step(base64.b64decode(auth[len("Negotiate "):]))
            body = ("ok %s" % ctx.initiator_name).encode()
            self.send_response(200)
            if out:
                self.send_header("WWW-Authenticate", "Negotiate " + base64.b64encode(out).decode())
        except Exception as e:  # the reason goes to the test
            body = ("refused %s" % e).encode()
            self.send_response(403)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(d, "http.port.tmp"), "w") as f:
    f.write("%d %d\n" % (server.server_address[1], os.getpid()))
os.rename(os.path.join(d, "http.port.tmp"), os.path.join(d, "http.port"))
threading.Timer(120, server.shutdown).start()
server.serve_forever()
