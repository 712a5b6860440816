#!/usr/bin/python3
"""An OCSP responder on loopback: each POSTed request is answered by `openssl ocsp` acting as
the responder over the CA's index (its -reqin/-respout form), so the answers are OpenSSL's.

usage: ocsp_responder.py PORT OPENSSL-OCSP-ARGUMENTS...
"""
import http.server
import os
import subprocess
import sys
import tempfile

PORT = int(sys.argv[1])
ARGUMENTS = sys.argv[2:]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        request = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as folder:
            request_file = os.path.join(folder, "request.der")
            response_file = os.path.join(folder, "response.der")
            with open(request_file, "wb") as f:
                f.write(request)
            subprocess.run(["openssl", "ocsp", "-reqin", request_file, "-respout", response_file]
                           + ARGUMENTS, capture_output=True, check=False)
            try:
                with open(response_file, "rb") as f:
                    response = f.read()
            except OSError:
                self.send_error(500)
                return
        self.send_response(200)
        self.send_header("Content-Type", "application/ocsp-response")
        self.send_header("Content-Length", str(len(response)))
        self.end_headers()
        self.wfile.write(response)

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", PORT), Handler).serve_forever()
