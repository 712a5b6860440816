"""Fake Gmail and People services of the Gmail engine tests, on loopback only.

Every request is matched to one method of the public discovery documents
(../shared/vectors/api-shapes/google/gmail.v1.json and people.v1.json): the HTTP method, the
flatPath with its {parameters} (a {+resourceName} by its pattern), the query parameters the
method or the document declares (types, formats, enums without case, ranges and the "Required."
of the descriptions) and the body against the request schema (none where none is declared;
unknown members and wrong types refused). Requests that match no method or fail a check answer
400 with Google's error body and are kept as violations, which a test reads and expects empty.
Answers come from an in-memory mailbox and address book and are checked against the response
schema before they go out.

/o/oauth2/auth and /o/oauth2/token are oauth_server.py's oauthlib endpoints (imported: one
store issues, refreshes and checks the Bearer tokens the APIs require).

Ports (written to --dir/ports as "http https pid"):
  http   plain requests, and CONNECT to the Google host names (tunnelled to the https port;
         each target logged)
  https  the same handler over TLS, with a certificate of a test CA (--dir/ca.pem) for the
         Google hosts and 127.0.0.1

Control requests (plain, on the http port, path /control/...):
  GET  /control/log          the API requests so far as JSON: method, path, query, body, auth
  GET  /control/violations   the checks that failed, as JSON
  POST /control/reset        empties the log, the violations and the failure queue
  POST /control/fail         queues failures for the next API requests: a JSON list of
                             {"status", "body" (or "text", sent as it is), "headers",
                             "cut": "length"|"chunk"}; {"pass": true} lets one request through
  POST /control/refresh      a refresh token for user "alice" (JSON {"refresh_token"})
  POST /control/revoke       forgets every access token issued (the next use answers 401)
  POST /control/mailbox      replaces the mailbox: {"messages": [{"id", "threadId", "labelIds",
                             "raw" (base64url)}], "pageSize": n}
  POST /control/people       replaces the address book: {"people": [...], "groups": [...]}
  POST /control/selftest     runs the table of bad requests and their good twins; answers
                             the lines that did not behave
"""
import argparse
import base64
import binascii
import email
import fnmatch
import email.policy
import json
import os
import re
import select
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oauth_server as oauth  # noqa: E402

GOOGLE_HOSTS = ("gmail.googleapis.com", "people.googleapis.com", "accounts.google.com")
lock = threading.RLock()
log = []
violations = []
failures = []
tunnels = []
last_activity = time.time()
https_port = 0
methods = []  # (http method, compiled path, method description, document, host)


# ---------------------------------------------------------------- the discovery documents

def load_documents(shapes):
    for name, host in (("gmail.v1.json", "gmail.googleapis.com"),
                       ("people.v1.json", "people.googleapis.com")):
        with open(os.path.join(shapes, name)) as f:
            doc = json.load(f)
        walk_resources(doc, doc, host)


def path_regex(pattern):
    regex, names = "", []
    for piece in re.split(r"(\{[^}]+\})", pattern):
        if piece.startswith("{"):
            names.append(piece[1:-1].lstrip("+"))
            regex += "([^/:]+)"
        else:
            regex += re.escape(piece)
    return re.compile("^" + regex + "$"), names


def walk_resources(doc, node, host):
    for method in node.get("methods", {}).values():
        regex, names = path_regex("/" + doc["servicePath"] + method["flatPath"])
        methods.append((method["httpMethod"], regex, names, method, doc, host, None))
        # The media-upload forms of a method: its simple and resumable paths.
        for kind, protocol in method.get("mediaUpload", {}).get("protocols", {}).items():
            regex, names = path_regex(protocol["path"])
            methods.append((method["httpMethod"], regex, names, method, doc, host, kind))
    for child in node.get("resources", {}).values():
        walk_resources(doc, child, host)


def match_method(verb, host, path):
    for m_verb, regex, names, method, doc, m_host, kind in methods:
        if m_verb == verb and m_host == host:
            found = regex.match(path)
            if found:
                return method, doc, dict(zip(names, found.groups())), kind
    return None, None, None, None


# ---------------------------------------------------------------- checks

class Refused(Exception):
    def __init__(self, status, reason, message):
        super().__init__(message)
        self.status, self.reason, self.message = status, reason, message


def refuse(message, reason="badRequest", status=400):
    raise Refused(status, reason, message)


def check_scalar(name, value, schema):
    kind = schema.get("type")
    if "enum" in schema and value.lower() not in [e.lower() for e in schema["enum"]]:
        refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
    if kind == "integer":
        if not re.fullmatch(r"-?\d+", value):
            refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
        n = int(value)
        if schema.get("format") == "uint32" and n < 0:
            refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
        limits = re.search(r"maximum allowed value for this field is (\d+)",
                           schema.get("description", ""))
        if limits and n > int(limits.group(1)):
            refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
        if "minimum" in schema and n < int(schema["minimum"]):
            refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
        if "maximum" in schema and n > int(schema["maximum"]):
            refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
        sized = re.search(r"between (\d+) and (\d+)", schema.get("description", ""))
        if sized and not int(sized.group(1)) <= n <= int(sized.group(2)):
            refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")
    elif kind == "boolean" and value not in ("true", "false"):
        refuse("Invalid value for %s: %s" % (name, value), "invalidParameter")


def field_mask_names(schema):
    text = schema.get("description", "")
    if "Valid values are:" not in text:
        return None
    return set(re.findall(r"\* (\w+)", text.split("Valid values are:", 1)[1]))


def check_query(method, doc, query):
    declared = dict(doc.get("parameters", {}))
    declared.update({k: v for k, v in method.get("parameters", {}).items()
                     if v.get("location") == "query"})
    for name, values in query.items():
        schema = declared.get(name)
        if schema is None:
            refuse("Invalid JSON payload received. Unknown name \"%s\": Cannot bind query "
                   "parameter." % name, "invalidParameter")
        if len(values) > 1 and not schema.get("repeated"):
            refuse("Repeated parameter %s" % name, "invalidParameter")
        for value in values:
            check_scalar(name, value, schema)
            allowed = field_mask_names(schema)
            if allowed is not None:
                for item in value.split(","):
                    if item not in allowed:
                        refuse("Invalid %s mask path: \"%s\"" % (name, item), "invalidArgument")
    for name, schema in method.get("parameters", {}).items():
        text = schema.get("description", "")
        if schema.get("location") == "query" and text.startswith("Required.") and \
                "eprecated" not in text and "." not in name and name not in query:
            # (a dotted name is a member of a deprecated request mask that personFields
            # replaces)
            refuse("Required parameter %s is missing" % name, "required")


def check_value(value, schema, doc, where):
    if "$ref" in schema:
        schema = doc["schemas"][schema["$ref"]]
    kind = schema.get("type")
    if kind == "object":
        if not isinstance(value, dict):
            refuse("Invalid value at '%s', expected an object" % where)
        props = schema.get("properties", {})
        extra = schema.get("additionalProperties")
        for name, item in value.items():
            if name in props:
                check_value(item, props[name], doc, where + "." + name)
            elif extra is not None:
                check_value(item, extra, doc, where + "." + name)
            else:
                refuse("Invalid JSON payload received. Unknown name \"%s\" at '%s': Cannot "
                       "find field." % (name, where))
    elif kind == "array":
        if not isinstance(value, list):
            refuse("Invalid value at '%s', expected a list" % where)
        for i, item in enumerate(value):
            check_value(item, schema["items"], doc, "%s[%d]" % (where, i))
    elif kind == "string":
        if value is None:
            return
        if not isinstance(value, str):
            refuse("Invalid value at '%s', expected a string" % where)
        if schema.get("format") == "byte":
            if not re.fullmatch(r"[A-Za-z0-9_\-]*=*|[A-Za-z0-9+/]*=*", value):
                refuse("Invalid value at '%s' (TYPE_BYTES), Base64 decoding failed" % where)
        if schema.get("format") in ("int64", "uint64") and not re.fullmatch(r"-?\d+", value):
            refuse("Invalid value at '%s' (TYPE_INT64)" % where)
    elif kind == "integer":
        if not isinstance(value, int) or isinstance(value, bool):
            refuse("Invalid value at '%s' (TYPE_INT32)" % where)
    elif kind == "boolean":
        if not isinstance(value, bool):
            refuse("Invalid value at '%s' (TYPE_BOOL)" % where)


def decode_raw(text):
    if not re.fullmatch(r"[A-Za-z0-9_\-]*", text):
        refuse("Invalid value at 'message.raw' (TYPE_BYTES), Base64 decoding failed")
    try:
        return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))
    except (binascii.Error, ValueError):
        refuse("Invalid value at 'message.raw' (TYPE_BYTES), Base64 decoding failed")


def check_body(method, doc, body):
    request = method.get("request")
    if request is None:
        if body:
            refuse("Invalid JSON payload received. The method takes no body.")
        return None
    try:
        value = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        refuse("Invalid JSON payload received.")
    check_value(value, request, doc, request["$ref"].lower())
    method_id = method["id"]
    message = value.get("message") if request["$ref"] == "Draft" else value
    if request["$ref"] in ("Message", "Draft"):
        raw_spec = doc["schemas"]["Message"]["properties"]["raw"]
        required = method_id in raw_spec.get("annotations", {}).get("required", [])
        raw = (message or {}).get("raw")
        if required and not raw:
            refuse("'raw' RFC822 payload message string or uploading message via /upload/* URL "
                   "required", "invalidArgument")
        if raw:
            data = decode_raw(raw)
            limit = int(method.get("mediaUpload", {}).get("maxSize", "0") or 0)
            if limit and len(data) > limit:
                refuse("Request payload size exceeds the limit", "uploadTooLarge", 413)
            parsed = email.message_from_bytes(data, policy=email.policy.default)
            if method_id.endswith("messages.send") and not any(
                    parsed.get(h) for h in ("To", "Cc", "Bcc")):
                refuse("Recipient address required", "invalidArgument")
    if method_id == "people.people.updateContact" and not value.get("etag"):
        refuse("Request person.etag is required", "failedPrecondition")
    return value


def accepts(method, content_type):
    wanted = (content_type or "").split(";")[0].strip().lower()
    for pattern in method["mediaUpload"].get("accept", []):
        if fnmatch.fnmatch(wanted, pattern.lower()):
            return True
    return False


def check_media(method, data, content_type):
    if not accepts(method, content_type):
        refuse("Media type '%s' is not supported." % content_type, "badContent")
    if len(data) > int(method["mediaUpload"].get("maxSize", "0")):
        refuse("Request payload size exceeds the limit", "uploadTooLarge", 413)
    parsed = email.message_from_bytes(data, policy=email.policy.default)
    if method["id"].endswith("messages.send") and not any(
            parsed.get(h) for h in ("To", "Cc", "Bcc")):
        refuse("Recipient address required", "invalidArgument")


def check_upload(method, doc, kind, query, headers, body):
    """The checks of an upload path; the metadata, or None."""
    upload_type = query.get("uploadType", [""])[0]
    expected = {"simple": ("media", "multipart"), "resumable": ("resumable",)}[kind]
    if upload_type not in expected:
        refuse("Invalid upload type '%s'" % upload_type, "invalidParameter")
    content_type = headers.get("Content-Type", "")
    if upload_type == "media":
        check_media(method, body, content_type)
        return None
    if upload_type == "resumable":
        if not accepts(method, headers.get("X-Upload-Content-Type", "")):
            refuse("Media type is not supported.", "badContent")
        size = headers.get("X-Upload-Content-Length")
        if size is not None and int(size) > int(method["mediaUpload"]["maxSize"]):
            refuse("Request payload size exceeds the limit", "uploadTooLarge", 413)
        return json.loads(body) if body else None
    if not content_type.startswith("multipart/related"):
        refuse("Multipart upload needs multipart/related", "badContent")
    whole = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" +
                                     body, policy=email.policy.default)
    parts = list(whole.iter_parts()) if whole.is_multipart() else []
    if len(parts) != 2 or parts[0].get_content_type() != "application/json":
        refuse("Multipart upload needs the metadata and the media", "badContent")
    metadata = json.loads(parts[0].get_content())
    check_value(metadata, method["request"], doc, method["request"]["$ref"].lower())
    inner = parts[1].get_payload()
    # A message/* part holds a parsed message, other media their bytes.
    media = inner[0].as_bytes() if isinstance(inner, list) else (
        parts[1].get_payload(decode=True) or b"")
    check_media(method, media, parts[1].get_content_type())
    return metadata


def check_response(method, doc, answer):
    response = method.get("response")
    if response is None:
        if answer not in (None, {}):
            raise Refused(500, "backendError", "answer without a response schema")
        return
    check_value(answer, response, doc, response["$ref"].lower())


# ---------------------------------------------------------------- the mailbox and address book

state = {"messages": [], "attachments": {}, "drafts": [], "labels": [
    {"id": "INBOX", "name": "INBOX", "type": "system"},
    {"id": "Label_1", "name": "Work", "type": "user"},
    {"id": "Label_2", "name": "Home \u00e9", "type": "user"}],
    "people": [], "groups": [], "pageSize": None, "next": 1}


def new_id(prefix):
    with lock:
        state["next"] += 1
        return "%s%d" % (prefix, state["next"])


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def payload_of(message_id, data):
    parsed = email.message_from_bytes(data, policy=email.policy.default)
    counter = [0]

    def part(node, part_id):
        headers = [{"name": k, "value": str(v)} for k, v in node.items()]
        entry = {"partId": part_id, "mimeType": node.get_content_type(),
                 "filename": node.get_filename() or "", "headers": headers}
        if node.is_multipart():
            entry["body"] = {"size": 0}
            entry["parts"] = [part(child, ("%s.%d" % (part_id, i)).lstrip("."))
                              for i, child in enumerate(node.iter_parts())]
        else:
            content = node.get_payload(decode=True) or b""
            if node.get_filename():
                counter[0] += 1
                attachment = "ANGjdJ+%s/%d=" % (message_id, counter[0])
                state["attachments"][(message_id, attachment)] = content
                entry["body"] = {"size": len(content), "attachmentId": attachment}
            else:
                entry["body"] = {"size": len(content), "data": b64url(content)}
        return entry

    top = part(parsed, "")
    return top, parsed


def message_resource(m, fmt):
    fmt = (fmt or "full").lower()
    out = {"id": m["id"], "threadId": m["threadId"], "labelIds": m["labelIds"],
           "historyId": "4242", "internalDate": "1700000000000",
           "sizeEstimate": len(m["data"])}
    if fmt == "minimal":
        return out
    payload, parsed = payload_of(m["id"], m["data"])
    out["snippet"] = "Snippet \"quoted\" \\ \u00e9 \U0001F600"
    if fmt == "raw":
        out["raw"] = b64url(m["data"])
        return out
    if fmt == "metadata":
        payload = {"partId": "", "mimeType": payload["mimeType"], "filename": "",
                   "headers": payload["headers"], "body": {"size": 0}}
    out["payload"] = payload
    return out


def add_message(data, labels=("INBOX",), thread=None):
    mid = new_id("m")
    entry = {"id": mid, "threadId": thread or "t" + mid, "labelIds": list(labels), "data": data}
    state["messages"].append(entry)
    return entry


def page(items, query, key="pageToken", size_key="maxResults", default=100):
    size = int(query.get(size_key, [str(default)])[0])
    if state["pageSize"]:
        size = min(size, state["pageSize"])
    start = 0
    token = query.get(key, [None])[0]
    if token is not None:
        start = int(base64.b64decode(token.encode()).decode().split("+")[1])
    chunk = items[start:start + size]
    more = start + size < len(items)
    # Tokens hold "+", "/" and "=" so that an engine that does not encode them loses them.
    token = base64.b64encode(("p+%d+/?" % (start + size)).encode()).decode() if more else None
    return chunk, token


def find_message(mid):
    for m in state["messages"]:
        if m["id"] == mid:
            return m
    raise Refused(404, "notFound", "Requested entity was not found.")


def serve_api(verb, host, path, query, body, method, params, value):
    mid = urllib.parse.unquote(params.get("id", ""))
    name = method["id"]
    if name == "gmail.users.getProfile":
        return {"emailAddress": "alice@example.com", "messagesTotal": len(state["messages"]),
                "threadsTotal": 1, "historyId": "1"}
    if name == "gmail.users.messages.list":
        chunk, token = page(state["messages"], query)
        out = {"messages": [{"id": m["id"], "threadId": m["threadId"]} for m in chunk],
               "resultSizeEstimate": len(chunk)}
        if token:
            out["nextPageToken"] = token
        return out
    if name == "gmail.users.messages.get":
        return message_resource(find_message(mid), query.get("format", ["full"])[0])
    if name == "gmail.users.messages.attachments.get":
        key = (mid, urllib.parse.unquote(params.get("messageId", params.get("id", ""))))
        for (m, a), content in state["attachments"].items():
            if m == urllib.parse.unquote(params.get("messageId", "")) and a == \
                    urllib.parse.unquote(params.get("id", "")):
                return {"attachmentId": a, "size": len(content), "data": b64url(content)}
        del key
        raise Refused(404, "notFound", "Requested entity was not found.")
    if name in ("gmail.users.messages.send", "gmail.users.messages.import"):
        entry = add_message(decode_raw(value["raw"]),
                            ("SENT",) if name.endswith("send") else ("INBOX",))
        return {"id": entry["id"], "threadId": entry["threadId"], "labelIds": entry["labelIds"]}
    if name == "gmail.users.drafts.create":
        entry = add_message(decode_raw(value["message"]["raw"]), ("DRAFT",))
        draft = {"id": "r" + entry["id"], "message": entry}
        state["drafts"].append(draft)
        return {"id": draft["id"], "message": {"id": entry["id"], "threadId": entry["threadId"],
                                               "labelIds": entry["labelIds"]}}
    if name == "gmail.users.drafts.list":
        chunk, token = page(state["drafts"], query)
        out = {"drafts": [{"id": d["id"], "message": {"id": d["message"]["id"],
                                                      "threadId": d["message"]["threadId"]}}
                          for d in chunk], "resultSizeEstimate": len(chunk)}
        if token:
            out["nextPageToken"] = token
        return out
    if name == "gmail.users.drafts.get":
        for d in state["drafts"]:
            if d["id"] == mid:
                return {"id": d["id"], "message": message_resource(
                    d["message"], query.get("format", ["full"])[0])}
        raise Refused(404, "notFound", "Requested entity was not found.")
    if name == "gmail.users.drafts.send":
        for d in state["drafts"]:
            if d["id"] == value.get("id"):
                state["drafts"].remove(d)
                return {"id": d["message"]["id"], "threadId": d["message"]["threadId"],
                        "labelIds": ["SENT"]}
        raise Refused(404, "notFound", "Requested entity was not found.")
    if name == "gmail.users.drafts.delete":
        state["drafts"] = [d for d in state["drafts"] if d["id"] != mid]
        return None
    if name == "gmail.users.threads.get":
        fmt = query.get("format", ["full"])[0]
        listed = [m for m in state["messages"] if m["threadId"] == mid]
        return {"id": mid, "historyId": "1",
                "messages": [message_resource(m, fmt) for m in listed]}
    if name in ("gmail.users.messages.trash", "gmail.users.messages.untrash"):
        m = find_message(mid)
        return {"id": m["id"], "threadId": m["threadId"], "labelIds": m["labelIds"]}
    if name == "gmail.users.messages.batchDelete":
        state["messages"] = [m for m in state["messages"] if m["id"] not in value.get("ids", [])]
        return None
    if name == "gmail.users.messages.modify":
        m = find_message(mid)
        m["labelIds"] = [x for x in m["labelIds"] if x not in value.get("removeLabelIds", [])]
        m["labelIds"] += [x for x in value.get("addLabelIds", []) if x not in m["labelIds"]]
        return {"id": m["id"], "threadId": m["threadId"], "labelIds": m["labelIds"]}
    if name == "gmail.users.labels.list":
        return {"labels": state["labels"]}
    if name == "people.contactGroups.list":
        chunk, token = page(state["groups"], query, size_key="pageSize", default=30)
        out = {"contactGroups": chunk, "totalItems": len(state["groups"])}
        if token:
            out["nextPageToken"] = token
        return out
    if name == "people.people.connections.list":
        chunk, token = page(state["people"], query, size_key="pageSize", default=100)
        out = {"connections": chunk, "totalPeople": len(state["people"])}
        if token:
            out["nextPageToken"] = token
        return out
    resource = "people/" + urllib.parse.unquote(params.get("peopleId", ""))
    if name == "people.people.get":
        for p in state["people"]:
            if p["resourceName"] == resource:
                return p
        raise Refused(404, "notFound", "Requested entity was not found.")
    if name == "people.people.createContact":
        person = dict(value)
        person["resourceName"] = "people/" + new_id("c")
        person["etag"] = "%E" + new_id("")
        state["people"].append(person)
        return person
    if name == "people.people.updateContact":
        for i, p in enumerate(state["people"]):
            if p["resourceName"] == resource:
                if value.get("etag") != p["etag"]:
                    refuse("Request person.etag is different than the current person.etag. "
                           "Clear local cache and get the latest person.", "failedPrecondition")
                fields = query.get("updatePersonFields", [""])[0].split(",")
                updated = dict(p)
                for f in fields:
                    if f in value:
                        updated[f] = value[f]
                updated["etag"] = "%E" + new_id("")
                state["people"][i] = updated
                return updated
        raise Refused(404, "notFound", "Requested entity was not found.")
    if name == "people.people.deleteContact":
        state["people"] = [p for p in state["people"] if p["resourceName"] != resource]
        return {}
    raise Refused(501, "notImplemented", "The fake does not serve " + name)


# ---------------------------------------------------------------- the handler

def error_body(status, reason, message):
    return {"error": {"code": status, "message": message,
                      "errors": [{"message": message, "domain": "global", "reason": reason}],
                      "status": {400: "INVALID_ARGUMENT", 401: "UNAUTHENTICATED",
                                 403: "PERMISSION_DENIED", 404: "NOT_FOUND",
                                 413: "INVALID_ARGUMENT", 429: "RESOURCE_EXHAUSTED"}.get(
                          status, "INTERNAL")}}


def check_request(verb, host, path, query, headers, body):
    """The method of the request and its checked body; raises Refused."""
    method, doc, params, kind = match_method(verb, host, path)
    if method is None:
        refuse("No method of the %s documents matches %s %s" % (host, verb, path), "notFound",
               404)
    for pname, schema in method.get("parameters", {}).items():
        if schema.get("location") == "path" and "pattern" in schema:
            # {+resourceName}: the whole step sequence must fit the declared pattern.
            prefix = schema["pattern"].split("/")[0].lstrip("^")
            if not re.fullmatch(schema["pattern"].lstrip("^").rstrip("$"),
                                prefix + "/" + urllib.parse.unquote(
                                    params.get("peopleId", params.get("contactGroupsId", "x")))):
                refuse("Invalid %s" % pname, "invalidArgument")
    check_query(method, doc, query)
    if kind:
        value = check_upload(method, doc, kind, query, headers, body)
    else:
        value = check_body(method, doc, body)
    return method, doc, params, value


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_json(self, status, obj, extra=(), cut=None, text=None):
        data = text.encode("latin-1") if text is not None else json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=UTF-8")
        for name, value in extra:
            self.send_header(name, value)
        if cut == "chunk":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"%x\r\n%s" % (len(data), data[:len(data) // 2]))
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(data) + (10 if cut == "length" else 0)))
        self.end_headers()
        self.wfile.write(data)
        if cut:
            self.close_connection = True

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        with lock:
            tunnels.append(self.path)
        if host not in GOOGLE_HOSTS or port != "443":
            self.send_error(403)
            return
        upstream = socket.create_connection(("127.0.0.1", https_port))
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(sockets, [], [], 120)
                if not ready:
                    break
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        finally:
            upstream.close()
            self.close_connection = True

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PATCH(self):
        self.handle_any("PATCH")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def do_PUT(self):
        self.handle_any("PUT")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def handle_any(self, verb):
        global last_activity
        last_activity = time.time()
        body = self.read_body()
        target = self.path
        if target.startswith("http://"):  # the absolute form a proxy client sends
            target = "/" + target[7:].partition("/")[2]
        path, _, raw_query = target.partition("?")
        secure = isinstance(self.server, oauth.TLSServer)
        host = (self.headers.get("Host") or "").split(":")[0]
        if path.startswith("/control/") and not secure:
            return self.control(path[9:], body)
        if path.startswith("/o/oauth2/"):
            return self.oauth(verb, path, body)
        query = urllib.parse.parse_qs(raw_query, keep_blank_values=True)
        entry = {"method": verb, "host": host, "path": path, "query": raw_query,
                 "body": body.decode("latin-1"), "secure": secure,
                 "authorization": self.headers.get("Authorization", "")}
        with lock:
            log.append(entry)
            queued = failures.pop(0) if failures else None
        if queued and not queued.get("pass"):
            return self.send_json(queued.get("status", 200), queued.get("body", {}),
                                  [tuple(h) for h in queued.get("headers", [])], queued.get("cut"),
                                  queued.get("text"))
        try:
            if host not in GOOGLE_HOSTS[:2] or not secure:
                refuse("Only the Gmail and People APIs over https are served here", "notFound",
                       404)
            method, doc, params, value = check_request(verb, host, path, query, self.headers,
                                                       body)
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("Bearer ") or urllib.parse.unquote(auth[7:]) not in \
                    oauth.access_tokens:
                raise Refused(401, "authError", "Request had invalid authentication "
                              "credentials.")
            with lock:
                answer = serve_api(verb, host, path, query, body, method, params, value)
            check_response(method, doc, answer)
        except Refused as r:
            if r.status != 401 and not (r.reason == "failedPrecondition" and "different" in
                                        r.message) and r.reason != "uploadTooLarge":
                with lock:
                    violations.append("%s %s: %s" % (verb, self.path, r.message))
            return self.send_json(r.status, error_body(r.status, r.reason, r.message))
        if answer is None:
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_json(200, answer)

    def oauth(self, verb, path, body):
        scheme = "https" if isinstance(self.server, oauth.TLSServer) else "http"
        uri = "%s://127.0.0.1%s" % (scheme, self.path)
        headers = {k: v for k, v in self.headers.items()}
        text = body.decode("latin-1")
        if path == "/o/oauth2/token":
            with lock:
                log.append({"method": verb, "host": self.headers.get("Host", ""), "path": path,
                            "query": "", "body": text, "secure": scheme == "https",
                            "authorization": ""})
            h, b, s = oauth.server_core.create_token_response(uri, "POST", text, headers)
        else:
            h, b, s = oauth.server_core.create_authorization_response(
                uri, "GET", text, headers, scopes=None, credentials={"user": "alice"})
        self.send_response(s)
        data = (b or "").encode()
        for k, v in h.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def control(self, name, body):
        value = json.loads(body or b"null")
        with lock:
            if name == "log":
                return self.send_json(200, {"log": log, "tunnels": tunnels})
            if name == "violations":
                return self.send_json(200, {"violations": violations})
            if name == "reset":
                log.clear(), violations.clear(), failures.clear(), tunnels.clear()
                return self.send_json(200, {})
            if name == "fail":
                failures.extend(value)
                return self.send_json(200, {})
            if name == "revoke":
                oauth.access_tokens.clear()
                return self.send_json(200, {})
            if name == "refresh":
                token = "rt/alice+%d" % oauth.count("refresh")
                oauth.refresh_tokens[token] = {"user": "alice", "scopes": []}
                return self.send_json(200, {"refresh_token": token})
            if name == "mailbox":
                state["messages"], state["drafts"], state["attachments"] = [], [], {}
                state["pageSize"] = value.get("pageSize")
                for m in value.get("messages", []):
                    entry = add_message(decode_raw(m["raw"]), m.get("labelIds", ["INBOX"]),
                                        m.get("threadId"))
                    if "id" in m:
                        entry["id"] = m["id"]
                return self.send_json(200, {"ids": [m["id"] for m in state["messages"]]})
            if name == "people":
                state["people"] = value.get("people", [])
                state["groups"] = value.get("groups", [])
                state["pageSize"] = value.get("pageSize")
                return self.send_json(200, {})
        if name == "selftest":
            return self.send_json(200, {"failed": self_test()})
        self.send_json(404, {})


# ---------------------------------------------------------------- the self-test table

SELF_TESTS = [
    # (what, method, host, path, query, body, refused)
    ("no such path", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/nothing", "", b"", True),
    ("list", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/messages",
     "maxResults=100&includeSpamTrash=false", b"", False),
    ("maxResults above 500", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/messages",
     "maxResults=501", b"", True),
    ("unknown parameter", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/messages",
     "maxresults=5", b"", True),
    ("bad boolean", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/messages",
     "includeSpamTrash=False", b"", True),
    ("format without case", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/messages/x",
     "format=FULL", b"", False),
    ("unknown format", "GET", "gmail.googleapis.com", "/gmail/v1/users/me/messages/x",
     "format=WHOLE", b"", True),
    ("wrong method", "PUT", "gmail.googleapis.com", "/gmail/v1/users/me/messages/send", "",
     b"{}", True),
    ("send", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/send", "",
     b'{"raw":"VG86IGFAYg0KDQp4"}', False),
    ("send without raw", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/send",
     "", b'{"threadId":"t"}', True),
    ("raw not base64url", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/send",
     "", b'{"raw":"VG86+/IGFA"}', True),
    ("send without recipient", "POST", "gmail.googleapis.com",
     "/gmail/v1/users/me/messages/send", "", b'{"raw":"U3ViamVjdDogeA0KDQp4"}', True),
    ("unknown member", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/send", "",
     b'{"raw":"VG86IGFAYg0KDQp4","rawr":1}', True),
    ("wrong type", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/batchDelete",
     "", b'{"ids":"m1"}', True),
    ("batch delete", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/batchDelete",
     "", b'{"ids":["m1"]}', False),
    ("body where none is declared", "POST", "gmail.googleapis.com",
     "/gmail/v1/users/me/messages/m1/trash", "", b'{}', True),
    ("trash", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/m1/trash", "", b"",
     False),
    ("pageSize 0", "GET", "people.googleapis.com", "/v1/contactGroups", "pageSize=0", b"", True),
    ("contact groups", "GET", "people.googleapis.com", "/v1/contactGroups", "pageSize=100", b"",
     False),
    ("connections without personFields", "GET", "people.googleapis.com",
     "/v1/people/me/connections", "pageSize=10", b"", True),
    ("unknown person field", "GET", "people.googleapis.com", "/v1/people/me/connections",
     "pageSize=10&personFields=names,shoeSize", b"", True),
    ("connections", "GET", "people.googleapis.com", "/v1/people/me/connections",
     "pageSize=10&personFields=names,emailAddresses", b"", False),
    ("update without etag", "PATCH", "people.googleapis.com", "/v1/people/c1:updateContact",
     "updatePersonFields=names", b'{"names":[]}', True),
    ("update", "PATCH", "people.googleapis.com", "/v1/people/c1:updateContact",
     "updatePersonFields=names", b'{"etag":"e","names":[]}', False),
    ("update mask unknown", "PATCH", "people.googleapis.com", "/v1/people/c1:updateContact",
     "updatePersonFields=ageRanges", b'{"etag":"e"}', True),
    ("raw above maxSize", "POST", "gmail.googleapis.com", "/gmail/v1/users/me/messages/send", "",
     b'{"raw":"' + base64.urlsafe_b64encode(b"To: a@b\r\n\r\n" + b"x" * 36700160).rstrip(b"=")
     + b'"}', True),
]


MIME = b"To: a@example.com\r\nSubject: upload\r\n\r\nbody\r\n"
RELATED = 'multipart/related; boundary="u1"'


def related(metadata, media_type, media):
    return (b"--u1\r\nContent-Type: application/json\r\n\r\n" + metadata +
            b"\r\n--u1\r\nContent-Type: " + media_type + b"\r\n\r\n" + media + b"\r\n--u1--\r\n")


UPLOAD = "/upload/gmail/v1/users/me/messages/send"
RESUMABLE = "/resumable/upload/gmail/v1/users/me/messages/send"
SELF_TESTS += [
    ("media upload", "POST", "gmail.googleapis.com", UPLOAD, "uploadType=media", MIME, False,
     {"Content-Type": "message/rfc822"}),
    ("media upload of a type not accepted", "POST", "gmail.googleapis.com", UPLOAD,
     "uploadType=media", MIME, True, {"Content-Type": "text/plain"}),
    ("upload without its type", "POST", "gmail.googleapis.com", UPLOAD, "", MIME, True,
     {"Content-Type": "message/rfc822"}),
    ("media upload above maxSize", "POST", "gmail.googleapis.com", UPLOAD, "uploadType=media",
     MIME + b"x" * 36700160, True, {"Content-Type": "message/rfc822"}),
    ("multipart upload", "POST", "gmail.googleapis.com", UPLOAD, "uploadType=multipart",
     related(b'{"threadId":"t1"}', b"message/rfc822", MIME), False, {"Content-Type": RELATED}),
    ("multipart upload with an unknown member", "POST", "gmail.googleapis.com", UPLOAD,
     "uploadType=multipart", related(b'{"thread":"t1"}', b"message/rfc822", MIME), True,
     {"Content-Type": RELATED}),
    ("multipart upload without a recipient", "POST", "gmail.googleapis.com", UPLOAD,
     "uploadType=multipart", related(b"{}", b"message/rfc822", b"Subject: x\r\n\r\nx"), True,
     {"Content-Type": RELATED}),
    ("resumable start", "POST", "gmail.googleapis.com", RESUMABLE, "uploadType=resumable", b"",
     False, {"X-Upload-Content-Type": "message/rfc822", "X-Upload-Content-Length": "100"}),
    ("resumable start above maxSize", "POST", "gmail.googleapis.com", RESUMABLE,
     "uploadType=resumable", b"", True,
     {"X-Upload-Content-Type": "message/rfc822", "X-Upload-Content-Length": "36700161"}),
    ("resumable start on the simple path", "POST", "gmail.googleapis.com", UPLOAD,
     "uploadType=resumable", b"", True, {"X-Upload-Content-Type": "message/rfc822"}),
]


def self_test():
    failed = []
    for what, verb, host, path, query, body, refused, *headers in SELF_TESTS:
        try:
            check_request(verb, host, path, urllib.parse.parse_qs(query, keep_blank_values=True),
                          headers[0] if headers else {}, body)
            got = False
        except Refused:
            got = True
        if got != refused:
            failed.append("%s: %s" % (what, "refused" if got else "passed"))
    return failed


def main():
    global https_port
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--shapes", required=True)
    parser.add_argument("--idle", type=int, default=300)
    args = parser.parse_args()
    load_documents(args.shapes)
    context = oauth.make_tls_context(args.dir, names=GOOGLE_HOSTS)
    plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    # A kept connection waits as long as a client may take to compose a large message.
    secure = oauth.TLSServer(("127.0.0.1", 0), Handler, context, idle_seconds=120)
    https_port = secure.server_port
    for s in (plain, secure):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    with open(os.path.join(args.dir, "ports.tmp"), "w") as f:
        f.write("%d %d %d\n" % (plain.server_port, secure.server_port, os.getpid()))
    os.replace(os.path.join(args.dir, "ports.tmp"), os.path.join(args.dir, "ports"))
    while time.time() - max(last_activity, oauth.last_activity) < args.idle:
        time.sleep(1)
    sys.exit(0)


if __name__ == "__main__":
    main()
