"""Prints a message as a mail service received it, read with Python's email.

Arguments: the kind and a file.
  gmail  the JSON body of a Gmail send request: its "raw" member, base64url
  graph  the fake Graph server's request list: the body of each POST .../sendMail, base64
  raw    the raw message itself
For each message, the lines of ses_stored_mail.py:
  H <name>: <decoded header value>      (From, To, Cc, Bcc, Subject)
  P <content type> <filename or -> <hex of the decoded payload>
  R <hex of the raw bytes>
"""
import base64
import json
import sys
from email import policy
from email.parser import BytesParser


def describe(raw):
    msg = BytesParser(policy=policy.default).parsebytes(raw)
    for name in ("From", "To", "Cc", "Bcc", "Subject"):
        if msg[name] is not None:
            print("H %s: %s" % (name, str(msg[name])))
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        print("P %s %s %s" % (part.get_content_type(), part.get_filename() or "-", payload.hex()))
    print("R %s" % raw.hex())


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    if kind == "raw":
        describe(data)
    elif kind == "gmail":
        raw = json.loads(data)["raw"]
        describe(base64.urlsafe_b64decode(raw + "=" * (-len(raw) % 4)))
    elif kind == "graph":
        for request in json.loads(data):
            target = request.get("target", "") or request.get("path", "")
            if request.get("method") == "POST" and target.split("?")[0].endswith("/sendMail"):
                describe(base64.b64decode(request.get("body", "")))


main()
