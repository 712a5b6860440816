"""A verifying front before moto's SES server, for the AWS request client's tests.

Run by the python3 on PATH (botocore 1.43, moto 5.2.1). It starts `python3 -m moto.server` on a
free loopback port and listens itself on 127.0.0.1 (plain, and with --cert/--key also TLS). It
writes "http_port tls_port moto_port pid" to --port-file.

For each request it (1) recomputes the Signature Version 4 signature with botocore from the
received method, URL, body and exactly the SignedHeaders values, and checks
x-amz-content-sha256, the scope's date, region and service and the version header; a query
signed with version 2 is recomputed with HMAC-SHA1; (2) validates a form against the SES model
(service-2.json): the operation, every name a member path of its input shape (lists as
member.N from 1 without gaps), the types, the required members, nothing else than Action,
Version, AWSAccessKeyId and Timestamp, and Version absent or the model's; (3) forwards what
passes to moto and returns its answer; (4) answers scripted faults first. A refused request
gets the service's XML error and a line in the log.

Control (never signed): POST /__front/fault with a JSON answer {"status", "type", "body"}
queues it for the next request; GET /__front/log returns the refusal log and empties it;
POST /__front/secret sets the secret key the signatures are checked with; GET
/__front/requests returns the received request heads, one JSON object a line. POST
/__front/hold holds the answer to the next request moto accepted until its client goes away
(at most 60 seconds); GET /__front/held answers how many answers are held now.
"""
import argparse
import base64
import binascii
import datetime
import hashlib
import hmac
import http.client
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.compat import HTTPHeaders
from botocore.credentials import Credentials

NS = "http://ses.amazonaws.com/doc/2010-12-01/"
MODEL_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared",
                         "vectors", "api-shapes", "aws", "ses", "2010-12-01")
ALWAYS_ALLOWED = {"Action", "Version", "AWSAccessKeyId", "Timestamp"}
VERSIONS = {"email": "2010-12-01", "ses": "2019-09-27"}

state = {"secret": "", "faults": [], "log": [], "requests": [], "lock": threading.Lock(),
         "hold": 0, "held": 0}


def error_xml(code, message, kind="Sender"):
    return ("<ErrorResponse xmlns=\"%s\"><Error><Type>%s</Type><Code>%s</Code><Message>%s"
            "</Message></Error><RequestId>front-refusal</RequestId></ErrorResponse>" %
            (NS, kind, code, message.replace("&", "&amp;").replace("<", "&lt;"))).encode()


class Refusal(Exception):
    def __init__(self, status, code, message):
        super().__init__(message)
        self.status, self.code, self.message = status, code, message


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---- the model

class Model:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            m = json.load(f)
        self.version = m["metadata"]["apiVersion"]
        self.operations = m["operations"]
        self.shapes = m["shapes"]

    def check(self, params, scope_service):
        action = params.get("Action")
        if action not in self.operations:
            raise Refusal(400, "InvalidAction", "Unknown action " + str(action))
        version = params.get("Version")
        allowed = {self.version} | ({VERSIONS["ses"]} if scope_service == "ses" else set())
        if version is not None and version not in allowed:
            raise Refusal(400, "InvalidParameterValue", "Version " + version)
        op = self.operations[action]
        shape = op.get("input", {}).get("shape")
        rest = {k: v for k, v in params.items() if k not in ALWAYS_ALLOWED}
        if shape:
            self.walk(shape, "", rest, True)
        if rest:
            raise Refusal(400, "InvalidParameterValue", "Unknown parameters " + ",".join(sorted(rest)))

    def walk(self, shape_name, prefix, rest, required_here):
        shape = self.shapes[shape_name]
        kind = shape["type"]
        if kind == "structure":
            present = any(k == prefix[:-1] or k.startswith(prefix) for k in rest) if prefix else True
            if not present:
                return False
            for name, member in shape.get("members", {}).items():
                found = self.walk(member["shape"], prefix + name + ".", rest,
                                  name in shape.get("required", []))
                if not found and name in shape.get("required", []):
                    raise Refusal(400, "MissingParameter", "Missing " + prefix + name)
            return True
        if kind == "list":
            member = shape["member"]["shape"]
            base = prefix + "member."
            n = 1
            while self.walk(member, base + str(n) + ".", rest, False):
                n += 1
            if any(k.startswith(base) for k in rest):
                raise Refusal(400, "InvalidParameterValue", "List " + prefix[:-1] + " has gaps")
            return n > 1
        if kind == "map":
            raise Refusal(400, "InvalidParameterValue", "Map " + prefix[:-1])
        key = prefix[:-1]
        if key not in rest:
            return False
        value = rest.pop(key)
        if kind == "blob":
            try:
                base64.b64decode(value.replace("\r\n", ""), validate=True)
            except binascii.Error:
                raise Refusal(400, "InvalidParameterValue", key + " is no base64")
        elif kind == "boolean" and value not in ("true", "false"):
            raise Refusal(400, "InvalidParameterValue", key + " is no boolean")
        elif kind in ("integer", "long") and not value.lstrip("-").isdigit():
            raise Refusal(400, "InvalidParameterValue", key + " is no integer")
        elif kind == "string" and "enum" in shape and value not in shape["enum"]:
            raise Refusal(400, "InvalidParameterValue", key + " is not one of " + ",".join(shape["enum"]))
        return True


# ---- signatures

def check_v4(method, url, headers, body, now):
    auth = headers.get("Authorization", "")
    if not auth.startswith("AWS4-HMAC-SHA256 "):
        raise Refusal(403, "MissingAuthenticationToken", "Request is missing Authentication Token")
    parts = dict(p.strip().split("=", 1) for p in auth[len("AWS4-HMAC-SHA256 "):].split(","))
    access_key, date, region, service, terminal = parts["Credential"].split("/")
    amz_date = headers.get("x-amz-date", "")
    if terminal != "aws4_request" or date != amz_date[:8]:
        raise Refusal(403, "IncompleteSignature", "Credential scope " + parts["Credential"])
    if service not in VERSIONS:
        raise Refusal(403, "SignatureDoesNotMatch", "Credential should be scoped to a valid service")
    if headers.get("x-amz-%s-version" % service) != VERSIONS[service]:
        raise Refusal(400, "InvalidParameterValue", "x-amz-%s-version header" % service)
    if headers.get("x-amz-content-sha256") != hashlib.sha256(body).hexdigest():
        raise Refusal(400, "XAmzContentSHA256Mismatch", "The provided x-amz-content-sha256 header does not match")
    signed_at = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
    if abs((now - signed_at).total_seconds()) > 15 * 60:
        fmt = "%Y%m%dT%H%M%SZ"
        raise Refusal(403, "SignatureDoesNotMatch", "Signature expired: %s is now earlier than %s (%s - 15 min.)" % (
            amz_date, (now - datetime.timedelta(minutes=15)).strftime(fmt), now.strftime(fmt)))
    request = AWSRequest(method=method, url=url, data=body)
    request.headers = HTTPHeaders()
    names = parts["SignedHeaders"].split(";")
    for name in names:
        for value in headers.get_all(name) or []:
            request.headers[name] = value
    request.context["timestamp"] = amz_date
    signer = SigV4Auth(Credentials(access_key, state["secret"]), service, region)
    canonical = signer.canonical_request(request)
    expected = signer.signature(signer.string_to_sign(request, canonical), request)
    if expected != parts["Signature"]:
        raise Refusal(403, "SignatureDoesNotMatch",
                      "The request signature we calculated does not match the signature you provided.")
    return service


def check_v2(method, host, path, query):
    pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
    params = dict(pairs)
    signature = params.pop("Signature")
    if params.get("SignatureMethod") != "HmacSHA1" or params.get("SignatureVersion") != "2":
        raise Refusal(400, "InvalidParameterValue", "SignatureMethod")
    canonical = "&".join("%s=%s" % (urllib.parse.quote(k, safe="-_.~"), urllib.parse.quote(v, safe="-_.~"))
                         for k, v in sorted(params.items()))
    to_sign = "%s\n%s\n%s\n%s" % (method, host, path or "/", canonical)
    expected = base64.b64encode(hmac.new(state["secret"].encode(), to_sign.encode(), hashlib.sha1).digest()).decode()
    if expected != signature:
        raise Refusal(403, "SignatureDoesNotMatch", "The version 2 signature does not match.")


class Front(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    model = None
    moto_port = 0

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/xml"):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def control(self, body):
        with state["lock"]:
            if self.path == "/__front/fault":
                state["faults"].append(json.loads(body))
                return self.answer(200, b"queued", "text/plain")
            if self.path == "/__front/secret":
                state["secret"] = body.decode()
                return self.answer(200, b"set", "text/plain")
            if self.path == "/__front/log":
                text = "\n".join(state["log"]).encode()
                state["log"].clear()
                return self.answer(200, text, "text/plain")
            if self.path == "/__front/hold":
                state["hold"] += 1
                return self.answer(200, b"holding", "text/plain")
            if self.path == "/__front/held":
                return self.answer(200, str(state["held"]).encode(), "text/plain")
            if self.path == "/__front/requests":
                text = "\n".join(state["requests"]).encode()
                state["requests"].clear()
                return self.answer(200, text, "text/plain")
        self.answer(404, b"", "text/plain")

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path.startswith("/__front/"):
            return self.control(body)
        scheme = "https" if isinstance(self.connection, ssl.SSLSocket) else "http"
        host = self.headers.get("Host", "")
        url = "%s://%s%s" % (scheme, host, self.path)
        with state["lock"]:
            state["requests"].append(json.dumps({"method": self.command, "path": self.path,
                                                 "headers": [[k, v] for k, v in self.headers.items()],
                                                 "body": body.decode("latin-1")}))
            fault = state["faults"].pop(0) if state["faults"] else None
        if fault:
            return self.answer(fault.get("status", 200), fault.get("body", "").encode(),
                               fault.get("type", "text/xml"))
        try:
            split = urllib.parse.urlsplit(self.path)
            if "Signature=" in split.query:
                check_v2(self.command, host, split.path, split.query)
                return self.answer(200, b"<Custom><Signed>2</Signed></Custom>")
            service = check_v4(self.command, url, self.headers, body,
                               datetime.datetime.now(datetime.timezone.utc))
            content_type = self.headers.get("Content-Type", "")
            if (self.command == "POST" and split.path == "/" and
                    content_type.startswith("application/x-www-form-urlencoded")):
                params = dict(urllib.parse.parse_qsl(body.decode(), keep_blank_values=True))
                self.model.check(params, service)
            elif self.command != "POST" or split.path != "/":
                # Custom requests to other paths are answered here once their signature holds.
                return self.answer(200, ("<Custom><Method>%s</Method><Path>%s</Path></Custom>" %
                                         (self.command, split.path)).encode())
        except Refusal as refusal:
            with state["lock"]:
                state["log"].append("%s %s %s: %s" % (self.command, self.path, refusal.code, refusal.message))
            return self.answer(refusal.status, error_xml(refusal.code, refusal.message))
        moto = http.client.HTTPConnection("127.0.0.1", self.moto_port, timeout=30)
        forwarded = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        moto.request(self.command, self.path, body=body, headers=forwarded)
        reply = moto.getresponse()
        data = reply.read()
        moto.close()
        with state["lock"]:
            hold = state["hold"] > 0
            if hold:
                state["hold"] -= 1
                state["held"] += 1
        if hold:
            # The message is stored; its client sees no answer until it goes away.
            self.connection.settimeout(60)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            with state["lock"]:
                state["held"] -= 1
            self.close_connection = True
            return
        self.answer(reply.status, data, reply.getheader("Content-Type", "text/xml"))

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--secret", default="")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    state["secret"] = args.secret
    Front.model = Model(os.path.join(MODEL_DIR, "service-2.json"))
    Front.moto_port = free_port()
    # moto runs on the true clock: only the front's checks see a shifted one (faketime).
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "FAKETIME")}
    moto = subprocess.Popen([sys.executable, "-m", "moto.server", "-H", "127.0.0.1", "-p",
                             str(Front.moto_port)], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", Front.moto_port), 1).close()
            break
        except OSError:
            time.sleep(0.02)
    plain = ThreadingHTTPServer(("127.0.0.1", 0), Front)
    servers = [plain]
    tls_port = 0
    if args.cert:
        secure = ThreadingHTTPServer(("127.0.0.1", 0), Front)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        tls_port = secure.server_address[1]
        servers.append(secure)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d %d %d %d\n" % (plain.server_address[1], tls_port, Front.moto_port, os.getpid()))
    os.rename(args.port_file + ".tmp", args.port_file)
    def stop(*_):
        moto.terminate()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    plain.serve_forever()


main()
