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
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ses_stored_mail import describe  # noqa: E402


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
