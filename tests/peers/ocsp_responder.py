#!/usr/bin/python3
"""An OCSP responder on loopback: each POSTed request is answered by `openssl ocsp` acting as
the responder over the CA's index (its -reqin/-respout form), so the answers are OpenSSL's. With
--files it serves the files of the current folder instead (the CRLs and CA certificates).

The server binds a port of its own choosing and writes it to PORT-FILE once it listens, so
servers started side by side never race for a port. Files are read at each request: the
server may start before the CA that it answers for is made.

usage: ocsp_responder.py PORT-FILE OPENSSL-OCSP-ARGUMENTS...
       ocsp_responder.py --files PORT-FILE
"""
import http.server
import os
import subprocess
import sys
import tempfile

FILES = sys.argv[1] == "--files"
PORT_FILE = sys.argv[2] if FILES else sys.argv[1]
ARGUMENTS = [] if FILES else sys.argv[2:]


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


class Files(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Files if FILES else Handler)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.rename(PORT_FILE + ".tmp", PORT_FILE)
server.serve_forever()
