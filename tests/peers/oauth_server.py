"""Fake OAuth 2.0 authorization server of the OAuth client tests, on loopback only.

oauthlib's Server (with the RequestValidator below) serves the authorization endpoint and the
token endpoint for the authorization code (with PKCE, plain and S256, checked by oauthlib),
refresh, password and client-credentials grants. Written for the tests:

POST /device/authorize   RFC 8628 device authorization; the scope lists the scripted answers
                         of the polls ("pending slow_down ok", ...), after an optional
                         "expires=N" for the code's lifetime
POST /device/token       the next scripted answer (needs grant_type .../device/1.0 and code=)
POST /jwt/token          JWT bearer grant and client assertions, checked with python3-jwt
GET  /tokeninfo          token information of an issued token
GET  /discovery/v2.0/me/services   Office 365 discovery (needs the Bearer token)
POST /html-error         an HTML error page
POST /moved              307 to /token on the second port
POST /answer/HEX         answers the hex-coded bytes as a JSON body
GET  /last/K             the K-th request before the newest, raw (head and body)
GET  /count/NAME         how many tokens were issued for NAME (a user, a subject or a client)

Keys: an RSA key with a self-signed certificate (key.pem holds both), an EC key (ec.pem) and a
service-account key (service.json) are written to --dir at start. The same endpoints are also
served over TLS on a third port, with a server certificate for 127.0.0.1 and localhost issued by
a test CA whose certificate is written to --dir/ca.pem (the server's own to tls-cert.pem). The ports and the process id go to
--dir/ports as "port second pid tls". The server ends after --idle seconds without a request.

GET /authorize with response_mode=form_post answers a page whose form posts the code and the
state to the redirect URI (what a browser submits), instead of the redirect.
GET /common/adminconsent answers the admin-consent redirect: tenant "contoso" and
admin_consent=True, or, for the client "app2", admin_consent=True without a tenant.
"""
import argparse
import base64
import binascii
import datetime
import hashlib
import json
import html
import ipaddress
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

os.environ["OAUTHLIB_INSECURE_TRANSPORT"] = "1"

import jwt  # noqa: E402
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec, rsa  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402
from oauthlib.oauth2 import RequestValidator, Server  # noqa: E402

CLIENTS = {"app": "s3cr&t+/=", "app2": "other-secret"}
USERS = {"alice": "pw alice&1", "bob": "pw-bob", "app": "s3cr&t+/="}
DEVICE_GRANT = "http://oauth.net/grant_type/device/1.0"

lock = threading.Lock()
records = []
counts = {}
codes = {}
refresh_tokens = {}
access_tokens = {}
devices = {}
last_activity = time.time()
public_key = None
thumbprint = ""


def count(name):
    with lock:
        counts[name] = counts.get(name, 0) + 1
        return counts[name]


class Client:
    def __init__(self, client_id):
        self.client_id = client_id


class Validator(RequestValidator):
    def authenticate_client(self, request, *args, **kwargs):
        client_id, secret = request.client_id, request.client_secret
        auth = request.headers.get("Authorization", "")
        if auth.startswith("Basic "):
            pair = base64.b64decode(auth[6:]).decode()
            client_id, _, secret = pair.partition(":")
            client_id = urllib.parse.unquote(client_id)
            secret = urllib.parse.unquote(secret)
        if client_id in CLIENTS and CLIENTS[client_id] == secret:
            request.client = Client(client_id)
            request.client_id = client_id
            return True
        # The password grant's secret is the user's password, and its refresh sends it again.
        if client_id in CLIENTS and secret in USERS.values() and \
                request.grant_type == "refresh_token":
            request.client = Client(client_id)
            return True
        if client_id in USERS and USERS[client_id] == secret:
            request.client = Client(client_id)
            request.client_id = client_id
            return True
        return False

    def authenticate_client_id(self, client_id, request, *args, **kwargs):
        if client_id in CLIENTS or client_id == "public":
            request.client = Client(client_id)
            return True
        return False

    def client_authentication_required(self, request, *args, **kwargs):
        return request.client_id != "public"

    def validate_client_id(self, client_id, request, *args, **kwargs):
        return client_id in CLIENTS or client_id == "public"

    def validate_redirect_uri(self, client_id, redirect_uri, request, *args, **kwargs):
        return True

    def get_default_redirect_uri(self, client_id, request, *args, **kwargs):
        return "http://127.0.0.1/default"

    def validate_scopes(self, client_id, scopes, client, request, *args, **kwargs):
        return True

    def get_default_scopes(self, client_id, request, *args, **kwargs):
        return ["basic"]

    def validate_response_type(self, client_id, response_type, client, request, *args, **kwargs):
        return response_type in ("code", "token")

    def is_pkce_required(self, client_id, request):
        return False

    def save_authorization_code(self, client_id, code, request, *args, **kwargs):
        with lock:
            codes[code["code"]] = {
                "client_id": client_id,
                # RFC 6749, 4.1.3: only a redirect_uri the request carried must come back.
                "redirect_uri": None if getattr(request, "using_default_redirect_uri", False)
                else request.redirect_uri,
                "challenge": request.code_challenge,
                "method": request.code_challenge_method,
                "scopes": request.scopes,
                "user": "code-user",
            }

    def get_code_challenge(self, code, request):
        entry = codes.get(code)
        return entry["challenge"] if entry else None

    def get_code_challenge_method(self, code, request):
        entry = codes.get(code)
        return (entry["method"] or "plain") if entry else None

    def validate_code(self, client_id, code, client, request, *args, **kwargs):
        entry = codes.get(code)
        if not entry or entry["client_id"] != client_id:
            return False
        request.user = entry["user"]
        request.scopes = entry["scopes"]
        return True

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *args, **kw):
        entry = codes.get(code)
        if entry is None:
            return False
        if entry["redirect_uri"] is None:  # none in the authorization request: none to match
            return True
        return entry["redirect_uri"] == redirect_uri

    def validate_grant_type(self, client_id, grant_type, client, request, *args, **kwargs):
        return True

    def invalidate_authorization_code(self, client_id, code, request, *args, **kwargs):
        with lock:
            codes.pop(code, None)

    def save_bearer_token(self, token, request, *args, **kwargs):
        with lock:
            access_tokens[token["access_token"]] = {
                "user": getattr(request, "user", None) or request.client_id,
                "scope": " ".join(request.scopes or []),
                "client": request.client_id,
            }
            if "refresh_token" in token:
                refresh_tokens[token["refresh_token"]] = {
                    "user": getattr(request, "user", None) or request.client_id,
                    "scopes": request.scopes,
                }

    def validate_refresh_token(self, refresh_token, client, request, *args, **kwargs):
        entry = refresh_tokens.get(refresh_token)
        if not entry:
            return False
        request.user = entry["user"]
        return True

    def get_original_scopes(self, refresh_token, request, *args, **kwargs):
        return refresh_tokens[refresh_token]["scopes"] or []

    def is_within_original_scope(self, request_scopes, refresh_token, request, *args, **kwargs):
        return True

    def rotate_refresh_token(self, request):
        return False

    def validate_user(self, username, password, client, request, *args, **kwargs):
        if USERS.get(username) != password:
            return False
        request.user = username
        return True


def token_for(request):
    user = getattr(request, "user", None) or request.client_id
    return "at/%s+%d" % (user, count(user))


def refresh_for(request):
    user = getattr(request, "user", None) or request.client_id
    return "rt/%s+%d" % (user, counts.get(user, 0))


server_core = Server(Validator(), token_expires_in=1000, token_generator=token_for,
                     refresh_token_generator=refresh_for)


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def make_keys(directory):
    global public_key, thumbprint
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "jwt signer")])
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(1)
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30)).sign(key, hashes.SHA256()))
    der = cert.public_bytes(serialization.Encoding.DER)
    thumbprint = b64url(hashlib.sha1(der).digest())
    public_key = key.public_key()
    pkcs8 = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption())
    pkcs1 = key.private_bytes(serialization.Encoding.PEM,
                              serialization.PrivateFormat.TraditionalOpenSSL,
                              serialization.NoEncryption())
    pem_cert = cert.public_bytes(serialization.Encoding.PEM)
    with open(os.path.join(directory, "key.pem"), "wb") as f:
        f.write(pkcs8 + pem_cert)
    with open(os.path.join(directory, "key-pkcs1.pem"), "wb") as f:
        f.write(pem_cert + pkcs1)
    eckey = ec.generate_private_key(ec.SECP256R1())
    with open(os.path.join(directory, "ec.pem"), "wb") as f:
        f.write(eckey.private_bytes(serialization.Encoding.PEM,
                                    serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    with open(os.path.join(directory, "thumbprint"), "w") as f:
        f.write(thumbprint)
    return pkcs8.decode()


def make_tls_context(directory, names=("localhost",)):
    """A test CA and a server certificate it issued for the host names and 127.0.0.1; the CA
    goes to ca.pem."""
    now = datetime.datetime.utcnow()
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "oauth test CA")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1))
          .not_valid_after(now + datetime.timedelta(days=30))
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                       False), critical=True)
          .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()),
                         critical=False)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(True, False, False, False, False, False, False, False,
                                         False), critical=True)
            .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .add_extension(x509.SubjectAlternativeName(
                [x509.DNSName(n) for n in names] +
                [x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))
    with open(os.path.join(directory, "ca.pem"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(directory, "tls-cert.pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    server_pem = os.path.join(directory, "tls-server.pem")
    with open(server_pem, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(server_pem)
    return context


class TLSServer(ThreadingHTTPServer):
    """The handshake runs on the connection's own thread, so a client that fails it (or never
    starts it) holds up no other connection."""

    def __init__(self, address, handler, context, idle_seconds=10):
        super().__init__(address, handler)
        self.context = context
        self.idle_seconds = idle_seconds

    def finish_request(self, request, client_address):
        request.settimeout(self.idle_seconds)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except OSError:
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json", headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def json(self, status, obj):
        self.answer(status, json.dumps(obj))

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def record(self, body):
        raw = (self.requestline + "\r\n" + str(self.headers).replace("\n", "\r\n")).encode()
        with lock:
            records.append((raw + body, self.server.server_port))

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        self.handle_request(self.read_body())

    def handle_request(self, body):
        global last_activity
        last_activity = time.time()
        path, _, query = self.path.partition("?")
        if path.startswith("/last/"):
            with lock:
                back = int(path[6:])
                raw, port = records[-1 - back] if len(records) > back else (b"", 0)
            return self.answer(200, raw, "application/octet-stream", [("X-Port", str(port))])
        if path.startswith("/count/"):
            return self.answer(200, str(counts.get(urllib.parse.unquote(path[7:]), 0)),
                               "text/plain")
        self.record(body)
        if self.server.second:
            return self.json(200, {"access_token": "second-server-token"})
        scheme = "https" if isinstance(self.server, TLSServer) else "http"
        uri = "%s://127.0.0.1:%d%s" % (scheme, self.server.server_port, self.path)
        headers = {k: v for k, v in self.headers.items()}
        text = body.decode("latin-1")
        if path == "/authorize":
            h, b, s = server_core.create_authorization_response(
                uri, "GET", text, headers, scopes=None, credentials={"user": "code-user"})
            asked = urllib.parse.parse_qs(query)
            if s == 302 and asked.get("response_mode", [""])[0] == "form_post":
                return self.form_post(h["Location"])
            return self.answer(s, b or "", "text/plain", list(h.items()))
        if path == "/common/adminconsent":
            return self.admin_consent(query)
        if path == "/token":
            h, b, s = server_core.create_token_response(uri, "POST", text, headers)
            return self.answer(s, b or "", "application/json")
        if path == "/device/authorize":
            return self.device_authorize(text)
        if path == "/device/token":
            return self.device_token(text)
        if path == "/jwt/token":
            return self.jwt_token(text)
        if path == "/tokeninfo":
            token = urllib.parse.parse_qs(query).get("access_token", [""])[0]
            entry = access_tokens.get(token)
            if not entry:
                return self.json(400, {"error": "invalid_token"})
            return self.json(200, {"Audience": entry["client"], "Scope": entry["scope"],
                                   "expires_in": 900, "User_Id": entry["user"]})
        if path == "/discovery/v2.0/me/services":
            auth = self.headers.get("Authorization", "")
            if urllib.parse.unquote(auth[7:]) not in access_tokens:
                return self.json(401, {"error": "invalid_token"})
            return self.json(200, {"value": [
                {"capability": "Contacts", "serviceApiVersion": "v1.0",
                 "serviceEndpointUri": "https://outlook.example/api/v1.0",
                 "serviceResourceId": "https://outlook.example/"},
                {"capability": "Mail", "serviceApiVersion": "v2.0",
                 "serviceEndpointUri": "https://mail.example/api/v2.0",
                 "serviceResourceId": "https://mail.example/"}]})
        if path == "/html-error":
            return self.answer(500, "<html><body>Internal error</body></html>", "text/html")
        if path == "/moved":
            return self.answer(307, "", "text/plain", [
                ("Location", "http://127.0.0.1:%d/token" % self.server.second_port)])
        if path.startswith("/answer/"):
            return self.answer(200, binascii.unhexlify(path[8:]), "application/json")
        return self.json(404, {"error": "not_found"})

    def form_post(self, location):
        """The redirect's parameters as the fields of a form that posts them (form_post)."""
        target, _, fields = location.partition("?")
        inputs = "".join('<input type="hidden" name="%s" value="%s"/>'
                         % (html.escape(k), html.escape(v))
                         for k, v in urllib.parse.parse_qsl(fields, keep_blank_values=True))
        page = ('<html><body onload="document.forms[0].submit()"><form method="post" '
                'action="%s">%s</form></body></html>' % (html.escape(target), inputs))
        return self.answer(200, page, "text/html")

    def admin_consent(self, query):
        asked = urllib.parse.parse_qs(query, keep_blank_values=True)
        fields = [("admin_consent", "True")]
        if asked.get("client_id", [""])[0] != "app2":
            fields.insert(0, ("tenant", "contoso"))
        if "state" in asked:
            fields.append(("state", asked["state"][0]))
        location = asked.get("redirect_uri", [""])[0] + "?" + urllib.parse.urlencode(fields)
        return self.answer(302, "", "text/plain", [("Location", location)])

    def device_authorize(self, text):
        form = urllib.parse.parse_qs(text, keep_blank_values=True)
        client_id = form.get("client_id", [""])[0]
        if client_id not in CLIENTS:
            return self.json(400, {"error": "invalid_client"})
        script = form.get("scope", ["ok"])[0].split()
        expires = 1800
        if script and script[0].startswith("expires="):
            expires = int(script.pop(0)[8:])
        device_code = "dc-%d-%s" % (count("device"), client_id)
        with lock:
            devices[device_code] = {"script": script, "client": client_id}
        return self.json(200, {"device_code": device_code, "user_code": "WDJB-MJHT",
                               "verification_uri": "https://device.example/activate",
                               "expires_in": expires, "interval": 0})

    def device_token(self, text):
        form = urllib.parse.parse_qs(text, keep_blank_values=True)
        if form.get("grant_type", [""])[0] != DEVICE_GRANT:
            return self.json(400, {"error": "unsupported_grant_type"})
        entry = devices.get(form.get("code", [""])[0])
        if not entry:
            return self.json(400, {"error": "invalid_grant"})
        step = entry["script"].pop(0) if entry["script"] else "expired_token"
        if step != "ok":
            name = "authorization_pending" if step == "pending" else step
            return self.json(400, {"error": name})
        token = "at/device+%d" % count("device-token")
        access_tokens[token] = {"user": "device", "scope": "", "client": entry["client"]}
        return self.json(200, {"access_token": token, "token_type": "Bearer", "expires_in": 600})

    def jwt_token(self, text):
        form = urllib.parse.parse_qs(text, keep_blank_values=True)
        grant = form.get("grant_type", [""])[0]
        if grant == "urn:ietf:params:oauth:grant-type:jwt-bearer":
            assertion = form.get("assertion", [""])[0]
        elif form.get("client_assertion_type", [""])[0] == \
                "urn:ietf:params:oauth:client-assertion-type:jwt-bearer":
            assertion = form.get("client_assertion", [""])[0]
        else:
            return self.json(400, {"error": "unsupported_grant_type"})
        audience = "http://127.0.0.1:%d/jwt/token" % self.server.server_port
        try:
            header = jwt.get_unverified_header(assertion)
            claims = jwt.decode(assertion, public_key, algorithms=["RS256"], audience=audience,
                                options={"require": ["iss", "aud", "iat", "exp"]})
        except jwt.PyJWTError as e:
            return self.json(400, {"error": "invalid_grant", "error_description": str(e)})
        if header.get("typ") != "JWT":
            return self.json(400, {"error": "invalid_grant", "error_description": "typ"})
        if "client_assertion" in form and header.get("x5t") != thumbprint:
            return self.json(400, {"error": "invalid_client", "error_description": "x5t"})
        subject = claims.get("sub", claims["iss"])
        n = count(subject)
        token = "at/%s+%d" % (subject, n)
        access_tokens[token] = {"user": subject, "scope": claims.get("scope", ""),
                                "client": claims["iss"]}
        return self.json(200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600,
                               "validity": claims["exp"] - claims["iat"],
                               "claims": json.dumps(claims, sort_keys=True)})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--idle", type=int, default=120)
    args = parser.parse_args()
    private_pem = make_keys(args.dir)
    first = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    second = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tls = TLSServer(("127.0.0.1", 0), Handler, make_tls_context(args.dir))
    first.second, second.second, tls.second = False, True, False
    first.second_port = second.second_port = tls.second_port = second.server_port
    port = first.server_port
    service = {"type": "service_account", "client_id": "svc-client-id",
               "client_email": "svc@example.iam", "private_key": private_pem,
               "token_uri": "http://127.0.0.1:%d/jwt/token" % port,
               "auth_uri": "http://127.0.0.1:%d/authorize" % port}
    with open(os.path.join(args.dir, "service.json"), "w") as f:
        json.dump(service, f)
    for s in (first, second, tls):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    with open(os.path.join(args.dir, "ports.tmp"), "w") as f:
        f.write("%d %d %d %d\n" % (port, second.server_port, os.getpid(), tls.server_port))
    os.replace(os.path.join(args.dir, "ports.tmp"), os.path.join(args.dir, "ports"))
    while time.time() - last_activity < args.idle:
        time.sleep(1)
    sys.exit(0)


if __name__ == "__main__":
    main()
