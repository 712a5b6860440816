"""Fake Microsoft Graph and Microsoft identity platform of the Office365 tests, on loopback only.

Every request is checked against the public API descriptions in shared/vectors/api-shapes/:
method and path against the path templates of msgraph/v1.0-mail-subset.openapi.json (by shape,
"/me" or "/users/{id}", "delta" for "delta()"), query options against what the path declares
plus the documented options the generated file lacks (EXTRA_OPTIONS, each with its reason),
JSON bodies against the types of msgraph/v1.0-mail-subset.csdl.xml, the token endpoint's forms
against msidentity/token-endpoint.schema.json. A refused request gets 400 with an error object
of msgraph/error-response.schema.json and enters the refusal log, which a test reads (and
empties) at its end: GET /_control/refusals.

Ports (written to --dir/ports as "graph upload identity plain pid"): Graph under "/v1.0" over
TLS, the upload origin of upload sessions over TLS, "/common/oauth2/v2.0/authorize" and
"/token" over TLS, and Graph once more over plain HTTP. The certificates come from the openssl
CLI at start: a test CA (--dir/ca.pem) and a server certificate for IP:127.0.0.1 and
DNS:localhost.

Control (any port, outside /v1.0):
POST /_control/seed      JSON {"messages": [...], "folders": [...], "contacts": [...],
                         "contactFolders": [...], "categories": [...], "attachments": {id: [...]},
                         "removed": [ids]} replaces the store and forgets the sent messages
POST /_control/next      JSON {"status", "headers", "body", "raw"} answers the next Graph request
                         (raw: "cut" JSON cut short with a right Content-Length, "short" a
                         Content-Length longer than what comes before the close)
POST /_control/expires   the expires_in of the next tokens (text)
POST /_control/refresh-token  a refresh token the token endpoint takes (text)
GET  /_control/refusals  the refusal log as JSON lines, emptied
GET  /_control/requests  the Graph requests seen (method, target, headers, body) as JSON, emptied
GET  /_control/uploads   the finished uploads as JSON {id: {"size", "sha256"}}
"""
import argparse
import base64
import binascii
import email
import email.policy
import gzip
import hashlib
import json
import os
import re
import secrets
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import jsonschema

SHAPES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared",
                      "vectors", "api-shapes")
EDM = "{http://docs.oasis-open.org/odata/ns/edm}"
MAX_REQUEST = 4 * 1024 * 1024
MAX_FILE_ATTACHMENT = 3 * 1024 * 1024
MAX_FRAGMENT = 4 * 1024 * 1024
MAX_UPLOAD = 150 * 1024 * 1024

# Documented query options that the generated description does not declare on the path.
EXTRA_OPTIONS = {
    # message delta: Graph's "messages: delta" page takes $select, $top, $expand and a
    # receivedDateTime $filter/$orderby; the converter declares only changeType.
    "messages/delta": {"$select", "$top", "$expand", "$filter", "$orderby", "$skiptoken",
                       "$deltatoken"},
    # folder delta: "mailFolder: delta" takes $select.
    "mailFolders/delta": {"$select", "$skiptoken", "$deltatoken"},
    # paging: next links of searches and deltas carry $skiptoken.
    "*": {"$skiptoken"},
    # "List attachments" and "Get attachment" document $expand of the item attachment's item.
    "attachments": {"$expand"},
}
ITEM_EXPAND = "microsoft.graph.itemattachment/item"

lock = threading.Lock()
refusals = []
requests_seen = []
scripted = []
tokens = {}
refresh_tokens = {}
codes = {}
sessions = {}
uploads = {}
store = {}
raw_messages = {}
next_expires = [3600]
last_activity = [time.time()]


# ---------------------------------------------------------------- the descriptions


def load_paths():
    with open(os.path.join(SHAPES, "msgraph", "v1.0-mail-subset.openapi.json")) as f:
        document = json.load(f)
    shared = document.get("components", {}).get("parameters", {})
    table = []
    for path, item in document["paths"].items():
        if not path.startswith("/me") and not path.startswith("/users/{"):
            continue
        shape = re.sub(r"\{[^}]+\}", "{}", path)
        shape = shape.replace("delta()", "delta")
        if shape.startswith("/users/{}"):
            shape = "/me" + shape[len("/users/{}"):]
        for method, op in item.items():
            if method == "parameters":
                continue
            names = set()
            for p in op.get("parameters", []) + item.get("parameters", []):
                if "$ref" in p:
                    p = shared.get(p["$ref"].split("/")[-1], {})
                if p.get("in") == "query":
                    names.add(p["name"])
            table.append((shape, method.upper(), names))
    return table


def load_csdl():
    root = ET.parse(os.path.join(SHAPES, "msgraph", "v1.0-mail-subset.csdl.xml")).getroot()
    types, enums, actions = {}, {}, {}
    for schema in root.iter(EDM + "Schema"):
        for node in schema:
            tag = node.tag.replace(EDM, "")
            name = node.get("Name")
            if tag in ("EntityType", "ComplexType"):
                props = {}
                for p in node:
                    if p.tag in (EDM + "Property", EDM + "NavigationProperty"):
                        props[p.get("Name")] = (p.get("Type"), p.get("Nullable") != "false")
                types[name] = {"base": (node.get("BaseType") or "").replace("graph.", ""),
                               "props": props, "open": node.get("OpenType") == "true"}
            elif tag == "EnumType":
                enums[name] = {m.get("Name") for m in node if m.tag == EDM + "Member"}
            elif tag == "Action":
                params = {p.get("Name").lower(): p.get("Type") for p in node
                          if p.tag == EDM + "Parameter" and p.get("Name") != "bindingParameter"}
                actions.setdefault(name, []).append(params)
    return types, enums, actions


PATHS = load_paths()
TYPES, ENUMS, ACTIONS = load_csdl()
with open(os.path.join(SHAPES, "msidentity", "token-endpoint.schema.json")) as f:
    TOKEN_SCHEMA = json.load(f)
with open(os.path.join(SHAPES, "msgraph", "error-response.schema.json")) as f:
    ERROR_SCHEMA = json.load(f)


class Refused(Exception):
    def __init__(self, message, status=400, code="BadRequest"):
        super().__init__(message)
        self.status = status
        self.code = code


def members_of(type_name):
    props = {}
    while type_name:
        t = TYPES.get(type_name)
        if not t:
            raise Refused("unknown type " + type_name)
        for k, v in t["props"].items():
            props.setdefault(k, v)
        type_name = t["base"]
    return props


def check_value(value, edm, where):
    if value is None:
        return
    if edm.startswith("Collection("):
        if not isinstance(value, list):
            raise Refused("%s: an array expected" % where)
        for i, v in enumerate(value):
            check_value(v, edm[11:-1], "%s[%d]" % (where, i))
        return
    name = edm.replace("graph.", "")
    if edm in ("Edm.String", "Edm.Guid"):
        ok = isinstance(value, str)
    elif edm == "Edm.Boolean":
        ok = isinstance(value, bool)
    elif edm in ("Edm.Int32", "Edm.Int64", "Edm.Int16", "Edm.Byte"):
        ok = isinstance(value, int) and not isinstance(value, bool)
    elif edm == "Edm.DateTimeOffset":
        ok = isinstance(value, str) and re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d", value)
    elif edm == "Edm.Binary":
        ok = isinstance(value, str) and re.fullmatch(r"[A-Za-z0-9+/_-]*={0,2}", value) is not None
    elif name in ENUMS:
        ok = isinstance(value, str) and all(v.strip() in ENUMS[name] for v in value.split(","))
    elif name in TYPES:
        check_object(value, name, where)
        return
    else:
        ok = True
    if not ok:
        raise Refused("%s: %r is not %s" % (where, value, edm))


def check_object(value, type_name, where):
    if not isinstance(value, dict):
        raise Refused("%s: an object of %s expected" % (where, type_name))
    odata_type = value.get("@odata.type")
    if odata_type:
        derived = odata_type.lstrip("#").replace("microsoft.graph.", "")
        if derived not in TYPES:
            raise Refused("%s: unknown @odata.type %s" % (where, odata_type))
        type_name = derived
    props = members_of(type_name)
    for k, v in value.items():
        if k.startswith("@odata."):
            continue
        if k not in props:
            raise Refused("%s: %s has no member %s" % (where, type_name, k))
        check_value(v, props[k][0], where + "." + k)


def check_action(name, body):
    if not isinstance(body, dict):
        raise Refused("an object body expected")
    for params in ACTIONS.get(name, [{}]):
        lowered = {k.lower(): v for k, v in body.items()}
        if set(lowered) - set(params):
            continue
        for k, v in lowered.items():
            check_value(v, params[k], k)
        return lowered
    raise Refused("%s takes no such parameters: %s" % (name, sorted(body)))


# ---------------------------------------------------------------- requests


def parse_odata_literal(text):
    m = re.fullmatch(r"'((?:[^']|'')*)'", text.strip())
    if not m:
        raise Refused("not an OData string literal: " + text)
    return m.group(1).replace("''", "'")


def entity_of_shape(shape):
    """The entity type the items of a path are."""
    for segment, kind in (("attachments", "attachment"), ("childFolders", "mailFolder"),
                          ("contacts", "contact"), ("contactFolders", "contactFolder"),
                          ("messages", "message"), ("mailFolders", "mailFolder")):
        if ("/" + segment) in shape:
            if shape.rsplit("/" + segment, 1)[1].count("/") <= 2:
                return kind
    return None


def check_query(shape, declared, query):
    seen = {}
    for part in [p for p in query.split("&") if p]:
        name, _, value = part.partition("=")
        name = urllib.parse.unquote(name)
        value = urllib.parse.unquote(value)
        if name.lower() in seen:
            raise Refused("the query option %s is given twice" % name)
        seen[name.lower()] = value
    allowed = set(declared) | EXTRA_OPTIONS["*"]
    for key, extra in EXTRA_OPTIONS.items():
        if key != "*" and (shape.endswith("/" + key) or ("/" + key + "/") in shape or
                           shape.endswith(key)):
            allowed |= extra
    if shape.endswith("/attachments") or re.search(r"/attachments/\{\}$", shape):
        allowed |= EXTRA_OPTIONS["attachments"]
    for name, value in seen.items():
        if name.startswith("$") and name not in {a.lower() for a in allowed} and name != "$skip":
            raise Refused("the query option %s is not taken by %s" % (name, shape))
        if name == "$top" and not (value.isdigit() and 1 <= int(value) <= 1000):
            raise Refused("$top must be 1 to 1000")
        if name == "$select":
            kind = entity_of_shape(shape)
            props = members_of(kind) if kind else {}
            for item in value.split(","):
                if item.strip() not in props:
                    raise Refused("$select names %r, not a property of %s" % (item, kind))
        if name == "$search" and not re.fullmatch(r'"[^"]*"', value):
            raise Refused("$search must be a double-quoted string")
        if name == "$expand" and "attachments" in shape and value != ITEM_EXPAND:
            raise Refused("$expand of attachments takes " + ITEM_EXPAND)
        if name == "$filter":
            m = re.fullmatch(r"\s*(\w+(?:/\w+)?)\s+(eq|ne|gt|ge|lt|le)\s+(.+)", value)
            if not m:
                raise Refused("$filter is not OData: " + value)
            if m.group(3).startswith("'"):
                parse_odata_literal(m.group(3))
    return seen


def match_path(method, path):
    shape = re.sub(r"^/users/[^/]+", "/me", path)
    segments = shape.split("/")
    for template, m, declared in PATHS:
        t = template.split("/")
        if len(t) != len(segments) or m != method:
            continue
        if all(a == "{}" or a == b for a, b in zip(t, segments)):
            return template, declared
    raise Refused("%s %s matches no path of the description" % (method, path))


def refuse(handler, message, status=400, code="BadRequest"):
    with lock:
        refusals.append({"method": handler.command, "path": handler.path, "why": message})
    body = {"error": {"code": code, "message": message,
                      "innerError": {"request-id": secrets.token_hex(8),
                                     "date": time.strftime("%Y-%m-%dT%H:%M:%S")}}}
    jsonschema.validate(body, ERROR_SCHEMA)
    handler.answer(status, json.dumps(body))


def page(handler, items, query, base, kind):
    top = int(query.get("$top", "10"))
    skip = int(query.get("$skip", query.get("$skiptoken", "0") or "0"))
    chunk = items[skip:skip + top]
    body = {"@odata.context": "https://graph.microsoft.com/v1.0/$metadata#" + kind,
            "value": chunk}
    if skip + top < len(items):
        key = "$skiptoken" if kind in ("search", "delta") else "$skip"
        keep = [(k, v) for k, v in query.items() if k not in ("$skip", "$skiptoken")]
        keep.append((key, str(skip + top)))
        body["@odata.nextLink"] = base + "?" + "&".join(
            "%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in keep)
    return body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json", headers=(), raw=None):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        length = len(data)
        if raw == "short":
            length += 100
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        for k, v in headers:
            self.send_header(k, v)
        if raw == "short":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_PATCH(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def dispatch(self):
        last_activity[0] = time.time()
        data = self.body()
        target = urllib.parse.urlsplit(self.path)
        try:
            if target.path.startswith("/_control/"):
                return self.control(target.path[10:], data)
            if self.server.role == "identity":
                return self.identity(target, data)
            if self.server.role == "upload":
                return self.upload(target, data)
            if not target.path.startswith("/v1.0/"):
                raise Refused("not under /v1.0")
            with lock:
                requests_seen.append({"method": self.command, "target": self.path,
                                      "headers": dict(self.headers.items()),
                                      "body": data.decode("latin-1")})
            self.graph(target, data)
        except Refused as e:
            refuse(self, str(e), e.status, e.code)

    # ------------------------------------------------------------ control
    def control(self, what, data):
        if what == "seed":
            with lock:
                store.clear()
                raw_messages.clear()  # a seeded mailbox starts with no sent message
                store.update(json.loads(data))
            return self.answer(200, "{}")
        if what == "next":
            with lock:
                scripted.append(json.loads(data))
            return self.answer(200, "{}")
        if what == "refresh-token":
            token = "rt-" + secrets.token_urlsafe(12)
            with lock:
                refresh_tokens[token] = True
            return self.answer(200, token, "text/plain")
        if what == "expires":
            next_expires[0] = int(data)
            return self.answer(200, "{}")
        if what in ("refusals", "requests", "uploads"):
            with lock:
                source = {"refusals": refusals, "requests": requests_seen}.get(what)
                if source is None:
                    out = json.dumps(uploads)
                else:
                    out = json.dumps(source)
                    del source[:]
            return self.answer(200, out)
        raise Refused("no such control")

    # ------------------------------------------------------------ identity
    def identity(self, target, data):
        query = urllib.parse.parse_qs(target.query, keep_blank_values=True)
        if target.path == "/common/oauth2/v2.0/authorize" and self.command == "GET":
            q = {k: v[0] for k, v in query.items()}
            redirect = q.get("redirect_uri", "")
            if q.get("response_type") != "code" or not q.get("client_id"):
                raise Refused("response_type code and client_id are needed")
            host = urllib.parse.urlsplit(redirect).hostname
            if host not in ("127.0.0.1", "localhost", "::1"):
                raise Refused("the redirect_uri must be a loopback one")
            if "offline_access" not in q.get("scope", "").split():
                raise Refused("scope without offline_access")
            if q.get("code_challenge_method") != "S256" or not q.get("code_challenge"):
                raise Refused("an S256 code challenge is needed")
            code = secrets.token_urlsafe(16)
            codes[code] = q
            location = redirect + "?" + urllib.parse.urlencode({"code": code,
                                                                "state": q.get("state", "")})
            return self.answer(302, "", "text/plain", [("Location", location)])
        if target.path == "/common/oauth2/v2.0/token" and self.command == "POST":
            form = {k: v[0] for k, v in urllib.parse.parse_qs(data.decode()).items()}
            grant = form.get("grant_type")
            definitions = TOKEN_SCHEMA.get("$defs", {})
            schema_name = {"authorization_code": "authorizationCodeRequest",
                           "refresh_token": "refreshTokenRequest"}.get(grant)
            if not schema_name:
                return self.token_error("unsupported_grant_type")
            schema = dict(definitions[schema_name])
            schema["$defs"] = definitions
            try:
                jsonschema.validate(form, schema)
            except jsonschema.ValidationError as e:
                raise Refused("token form: " + e.message)
            if grant == "authorization_code":
                asked = codes.pop(form.get("code", ""), None)
                if not asked:
                    return self.token_error("invalid_grant")
                verifier = form.get("code_verifier", "")
                challenge = base64.urlsafe_b64encode(
                    hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
                if challenge != asked.get("code_challenge"):
                    return self.token_error("invalid_grant")
            elif form.get("refresh_token") not in refresh_tokens:
                return self.token_error("invalid_grant")
            access = "at-" + secrets.token_urlsafe(12)
            refresh = "rt-" + secrets.token_urlsafe(12)
            expires = next_expires[0]
            with lock:
                tokens[access] = time.time() + expires
                refresh_tokens[refresh] = True
            body = {"token_type": "Bearer", "scope": form.get("scope", "mail.readwrite"),
                    "expires_in": expires, "access_token": access, "refresh_token": refresh}
            return self.answer(200, json.dumps(body))
        raise Refused("no such identity endpoint")

    def token_error(self, error):
        body = {"error": error, "error_description": "AADSTS70000: refused by the fake.",
                "error_codes": [70000], "timestamp": time.strftime("%Y-%m-%d %H:%M:%SZ"),
                "trace_id": secrets.token_hex(8), "correlation_id": secrets.token_hex(8)}
        return self.answer(400, json.dumps(body))

    # ------------------------------------------------------------ upload origin
    def upload(self, target, data):
        if self.command != "PUT":
            raise Refused("the upload URL takes PUT")
        if "Authorization" in self.headers:
            raise Refused("no Authorization may reach the upload URL")
        session = sessions.get(target.path.split("/")[-1])
        if not session:
            raise Refused("no such upload session", 404, "itemNotFound")
        m = re.fullmatch(r"bytes (\d+)-(\d+)/(\d+)",
                         (self.headers.get("Content-Range") or "").strip())
        if not m:
            raise Refused("Content-Range bytes a-b/total is needed")
        a, b, total = (int(x) for x in m.groups())
        if total != session["size"] or a != session["next"] or b - a + 1 != len(data):
            raise Refused("range %d-%d/%d does not follow %d of %d" %
                          (a, b, total, session["next"], session["size"]))
        if len(data) > MAX_FRAGMENT:
            raise Refused("a fragment above 4 MiB", 413, "RequestEntityTooLarge")
        with lock:
            requests_seen.append({"method": "PUT", "target": self.path,
                                  "range": self.headers.get("Content-Range")})
        session["hash"].update(data)
        session["next"] = b + 1
        if session["next"] >= session["size"] or session.get("end_early"):
            uploads[session["id"]] = {"size": session["next"],
                                      "sha256": session["hash"].hexdigest()}
            location = "https://127.0.0.1:%d/v1.0/me/messages('%s')/Attachments('%s')" % (
                self.server.graph_port, session["message"], session["id"])
            return self.answer(201, "", "application/json", [("Location", location)])
        body = {"expirationDateTime": "2030-01-01T00:00:00Z",
                "nextExpectedRanges": ["%d-" % session["next"]]}
        return self.answer(200, json.dumps(body))

    # ------------------------------------------------------------ Graph
    def graph(self, target, data):
        path = target.path[len("/v1.0"):]
        if path == "/$batch":
            raise Refused("$batch is not sent by this library")
        shape, declared = match_path(self.command, path.replace("/delta()", "/delta"))
        query = check_query(shape, declared, target.query)
        self.check_auth()
        if scripted:
            with lock:
                s = scripted.pop(0)
            body = s.get("body", "")
            if s.get("raw") == "cut":
                body = body[: len(body) // 2]
            return self.answer(s.get("status", 200), body, "application/json",
                               [tuple(h) for h in s.get("headers", [])], s.get("raw"))
        if len(data) > MAX_REQUEST:
            raise Refused("a request above 4 MiB", 413, "RequestEntityTooLarge")
        body = self.check_body(shape, data)
        base = "https://127.0.0.1:%d/v1.0%s" % (self.server.graph_port, path)
        if not self.server.tls:
            base = "http://127.0.0.1:%d/v1.0%s" % (self.server.server_port, path)
        return self.serve(shape, path, query, body, base)

    def check_auth(self):
        value = self.headers.get("Authorization") or ""
        if not value.startswith("Bearer "):
            raise Refused("no bearer token", 401, "InvalidAuthenticationToken")
        expiry = tokens.get(value[7:])
        if expiry is None or expiry < time.time():
            raise Refused("the token is unknown or expired", 401, "InvalidAuthenticationToken")

    def check_body(self, shape, data):
        prefer = self.headers.get("Prefer")
        if prefer and not re.fullmatch(r'\s*(odata\.maxpagesize=\d+|outlook\.body-content-type='
                                       r'"?(text|html)"?|IdType="?\w+"?)\s*', prefer):
            raise Refused("Prefer value not known: " + prefer)
        if self.command in ("GET", "DELETE"):
            if data:
                raise Refused("a body on " + self.command)
            return None
        ctype = (self.headers.get("Content-Type") or "").split(";")[0].strip()
        last = shape.split("/")[-1]
        if last == "sendMail" and ctype == "text/plain":
            return self.check_mime(data)
        if ctype != "application/json":
            raise Refused("JSON bodies need application/json, not " + ctype)
        if not data and last in ("createReply", "createReplyAll", "createForward", "send"):
            return {}
        try:
            body = json.loads(data)
        except ValueError as e:
            raise Refused("the body is not JSON: %s" % e)
        actions = {"sendMail": "sendMail", "reply": "reply", "replyAll": "replyAll",
                   "forward": "forward", "copy": "copy", "move": "move",
                   "createUploadSession": "createUploadSession", "createReply": "createReply",
                   "createReplyAll": "createReplyAll", "createForward": "createForward"}
        if last in actions:
            return check_action(actions[last], body)
        entity = {"messages": "message", "mailFolders": "mailFolder", "childFolders": "mailFolder",
                  "contacts": "contact", "contactFolders": "contactFolder",
                  "masterCategories": "outlookCategory", "attachments": "attachment"}
        parts = shape.split("/")
        kind = entity.get(last) or entity.get(parts[-2] if len(parts) > 1 else "")
        if not kind:
            raise Refused("no body type for " + shape)
        check_object(body, kind, kind)
        if kind == "attachment" and "contentBytes" in body:
            decoded = base64.b64decode(body["contentBytes"].replace("-", "+").replace("_", "/"))
            if len(decoded) > MAX_FILE_ATTACHMENT:
                raise Refused("a file attachment above 3 MiB", 413, "RequestEntityTooLarge")
        return body

    def check_mime(self, data):
        text = data.decode("ascii")
        if not re.fullmatch(r"([A-Za-z0-9+/=]{1,64}\r\n)*[A-Za-z0-9+/=]{0,64}", text):
            raise Refused("the MIME body is not base64 in lines of 64")
        try:
            raw = base64.b64decode("".join(text.split()), validate=True)
        except binascii.Error as e:
            raise Refused("the MIME body is not base64: %s" % e)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        defects = list(message.defects)
        for part in message.walk():
            defects += part.defects
        if defects:
            raise Refused("the MIME message has defects: %s" % defects)
        return {"mime": raw}

    def serve(self, shape, path, query, body, base):
        method = self.command
        segments = path.split("/")
        ident = segments[-1]
        with lock:
            messages = store.setdefault("messages", [])
            if shape == "/me/sendMail":
                if "mime" in body:
                    mid = "sent-%d" % len(raw_messages)
                    raw_messages[mid] = body["mime"]
                    messages.append({"id": mid, "subject": "sent"})
                return self.answer(202, "")
            if shape in ("/me/messages", "/me/mailFolders/{}/messages") and method == "GET":
                kind = "search" if "$search" in query else "messages"
                return self.answer(200, json.dumps(page(self, messages, query, base, kind)))
            if shape.endswith("/messages/delta"):
                items = messages + [{"id": r, "@removed": {"reason": "deleted"}}
                                    for r in store.get("removed", [])]
                body = page(self, items, query, base, "delta")
                if "@odata.nextLink" not in body:
                    body["@odata.deltaLink"] = base + "?$deltatoken=latest"
                return self.answer(200, json.dumps(body))
            if shape == "/me/messages/{}/$value":
                raw = raw_messages.get(segments[-2])
                if raw is None:
                    raise Refused("no such message", 404, "ErrorItemNotFound")
                return self.answer(200, raw, "message/rfc822")
            if shape == "/me/messages" and method == "POST":
                body["id"] = "draft-%d" % len(messages)
                messages.insert(0, body)
                return self.answer(201, json.dumps(body))
            if shape == "/me/messages/{}":
                found = [m for m in messages if m.get("id") == ident]
                if not found:
                    raise Refused("no such message", 404, "ErrorItemNotFound")
                if method == "PATCH":
                    found[0].update(body)
                if method == "DELETE":
                    messages.remove(found[0])
                    return self.answer(204, "")
                return self.answer(200, json.dumps(found[0]))
            for name, key in (("/me/mailFolders", "folders"), ("/me/contacts", "contacts"),
                              ("/me/contactFolders", "contactFolders"),
                              ("/me/mailFolders/{}/childFolders", "folders"),
                              ("/me/contactFolders/{}/childFolders", "contactFolders"),
                              ("/me/contactFolders/{}/contacts", "contacts")):
                if shape == name and method == "GET":
                    items = store.setdefault(key, [])
                    return self.answer(200, json.dumps(page(self, items, query, base, key)))
            if shape == "/me/mailFolders/delta":
                body = page(self, store.setdefault("folders", []), query, base, "delta")
                if "@odata.nextLink" not in body:
                    body["@odata.deltaLink"] = base + "?$deltatoken=latest"
                return self.answer(200, json.dumps(body))
            if shape == "/me/outlook/masterCategories":
                items = store.setdefault("categories", [])
                if method == "POST":
                    body["id"] = "cat-%d" % len(items)
                    items.append(body)
                    return self.answer(201, json.dumps(body))
                return self.answer(200, json.dumps({"value": items}))
            if shape == "/me/messages/{}/attachments":
                items = store.setdefault("attachments", {}).setdefault(segments[-2], [])
                if method == "POST":
                    body["id"] = "att-%d" % len(items)
                    items.append(body)
                    return self.answer(201, json.dumps(body))
                return self.answer(200, json.dumps({"value": items}))
            if shape == "/me/messages/{}/attachments/createUploadSession":
                item = body.get("attachmentitem", {})
                size = item.get("size", 0)
                if size > MAX_UPLOAD:
                    raise Refused("an upload above 150 MiB", 413, "RequestEntityTooLarge")
                sid = "up-%d" % (len(sessions) + 1)
                sessions[sid] = {"id": sid, "size": size, "next": 0, "hash": hashlib.sha256(),
                                 "message": segments[-3],
                                 "end_early": size == MAX_UPLOAD}
                answer = {"uploadUrl": "https://127.0.0.1:%d/upload/%s" % (
                    self.server.upload_port, sid),
                    "expirationDateTime": "2030-01-01T00:00:00Z", "nextExpectedRanges": ["0-"]}
                return self.answer(201, json.dumps(answer))
            return self.serve_items(shape, segments, method, body)

    def serve_items(self, shape, segments, method, body):
        """Items of the store by their path: created, read, changed and deleted."""
        last = segments[-1]
        kinds = {"messages": "messages", "mailFolders": "folders", "childFolders": "folders",
                 "masterCategories": "categories", "contacts": "contacts",
                 "contactFolders": "contactFolders", "attachments": None}
        if last in ("send", "reply", "replyAll", "forward"):
            return self.answer(202, "")
        if last in ("createReply", "createReplyAll", "createForward", "copy", "move"):
            key = "folders" if segments[-3] == "mailFolders" else "messages"
            items = store.setdefault(key, [])
            found = [m for m in items if m.get("id") == segments[-2]]
            if not found:
                raise Refused("no such item", 404, "ErrorItemNotFound")
            item = dict(found[0])
            item["id"] = "%s-%s-%d" % (last, segments[-2], len(items))
            if last.startswith("create"):
                item["isDraft"] = True
            items.insert(0, item)
            return self.answer(201, json.dumps(item))
        if last in kinds and method == "POST":
            key = kinds[last]
            items = store.setdefault(key, [])
            body = dict(body)
            body["id"] = "%s-new-%d" % (key, len(items))
            items.append(body)
            return self.answer(201, json.dumps(body))
        if shape.endswith("/{}") and segments[-2] in kinds:
            if segments[-2] == "attachments":
                items = store.setdefault("attachments", {}).setdefault(segments[-3], [])
            else:
                items = store.setdefault(kinds[segments[-2]], [])
            found = [m for m in items if m.get("id") == last]
            if not found:
                raise Refused("no such item " + last, 404, "ErrorItemNotFound")
            if method == "DELETE":
                items.remove(found[0])
                return self.answer(204, "")
            if method == "PATCH":
                found[0].update(body)
            return self.answer(200, json.dumps(found[0]))
        raise Refused("the fake has no answer for %s %s" % (method, shape), 501, "notSupported")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, role, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.role = role
        self.tls = context is not None
        if context:
            self.socket = context.wrap_socket(self.socket, server_side=True)


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True)
    ca_key, ca = os.path.join(folder, "ca-key.pem"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server-key.pem"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "san.cnf")
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
        "-days", "2", "-subj", "/CN=Graph Fake Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
        "-days", "2", "-extfile", ext)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--idle", type=int, default=300)
    args = parser.parse_args()
    context = make_certificates(args.dir)
    graph, upload = Server("graph", context), Server("upload", context)
    identity, plain = Server("identity", context), Server("graph", None)
    for s in (graph, upload, identity, plain):
        s.graph_port, s.upload_port = graph.server_port, upload.server_port
        threading.Thread(target=s.serve_forever, daemon=True).start()
    with open(os.path.join(args.dir, "ports.tmp"), "w") as f:
        f.write("%d %d %d %d %d\n" % (graph.server_port, upload.server_port,
                                      identity.server_port, plain.server_port, os.getpid()))
    os.replace(os.path.join(args.dir, "ports.tmp"), os.path.join(args.dir, "ports"))
    while time.time() - last_activity[0] < args.idle:
        time.sleep(1)
    sys.exit(0)


if __name__ == "__main__":
    main()
