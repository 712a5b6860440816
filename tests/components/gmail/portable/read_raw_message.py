"""Reads a Gmail raw-message body ({"raw": ...} or {"message": {"raw": ...}}) with Python's
email package (policy default) and writes what it found, one fact a line: the defects of every
part and header, the headers (decoded), the addresses of the address fields and, per leaf part,
its type, charset, file name, Content-Id and the sha256 of its content (and a text part's text).

usage: read_raw_message.py BODY.json OUT.json
"""
import base64
import email
import email.policy
import hashlib
import json
import sys

with open(sys.argv[1], "rb") as f:
    body = json.loads(f.read())
if "message" in body:
    body = body["message"]
raw = body["raw"]
if "=" in raw or "+" in raw or "/" in raw:
    raise SystemExit("raw is not unpadded base64url")
data = base64.urlsafe_b64decode(raw + "=" * (-len(raw) % 4))
message = email.message_from_bytes(data, policy=email.policy.default)
lines = []
for part in message.walk():
    lines += ["defect %s" % type(d).__name__ for d in part.defects]
for name, value in message.items():
    lines.append("header %s: %s" % (name, value))
    lines += ["defect %s" % type(d).__name__ for d in getattr(value, "defects", ())]
for field in ("From", "To", "Cc", "Bcc", "Reply-To"):
    if field in message:
        for a in message[field].addresses:
            lines.append("address %s: %s <%s>" % (field, a.display_name, a.addr_spec))
for part in message.walk():
    if part.is_multipart():
        continue
    content = part.get_content()
    raw_bytes = content.encode("utf-8") if isinstance(content, str) else content
    lines.append("part %s %s %s %s %s" % (part.get_content_type(), part.get_content_charset(),
                                         part.get_filename(), part.get("Content-Id"),
                                         hashlib.sha256(raw_bytes).hexdigest()))
    if isinstance(content, str):
        lines.append("text %r" % content)
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
