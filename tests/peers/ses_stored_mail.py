"""Prints what moto stored of the raw messages sent through SES, read with Python's email.

Argument: moto's /moto-api/data.json saved to a file. For each stored raw message, in order:
  M <index> <destinations joined by ",">
  H <name>: <decoded header value>      (From, To, Cc, Bcc, Subject)
  P <content type> <filename or -> <hex of the decoded payload>
  R <hex of the raw bytes>
"""
import json
import sys
from email import policy
from email.parser import BytesParser


def describe(raw):
    """The H, P and R lines of one raw message."""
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
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    messages = []
    for region in data.get("ses", {}).values():
        for record in region.get("RawMessage", []) if isinstance(region, dict) else []:
            messages.append(record)
    if isinstance(data.get("ses", {}).get("RawMessage"), list):
        messages = data["ses"]["RawMessage"]
    for i, m in enumerate(messages):
        raw = m.get("raw_data", "").encode("utf-8", "surrogateescape")
        print("M %d %s" % (i, ",".join(m.get("destinations", []) or [])))
        describe(raw)


if __name__ == "__main__":
    main()
