#!/usr/bin/env python3
"""krb_reply_editor.py IN OUT EDIT...: a KDC reply of the real KDC changed the way a KDC of
another make answers, for the reader of the client. The message is [APPLICATION n] SEQUENCE of
context-tagged fields; each EDIT is "drop:N" (the field [N] left out) or "etype-info2:TYPE:SALT"
(the e-data [12] replaced by METHOD-DATA holding one PA-ETYPE-INFO2 of that type and salt)."""
import sys


def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def read(data, at):
    """(tag, content, end) of the element at at."""
    tag = data[at]
    size = data[at + 1]
    at += 2
    if size & 0x80:
        count = size & 0x7F
        size = int.from_bytes(data[at:at + count], "big")
        at += count
    return tag, data[at:at + size], at + size


def children(content):
    out, at = [], 0
    while at < len(content):
        tag, body, end = read(content, at)
        out.append((tag, body))
        at = end
    return out


data = open(sys.argv[1], "rb").read()
app, sequence, _ = read(data, 0)
_, fields, _ = read(sequence, 0)
items = children(fields)
for edit in sys.argv[3:]:
    parts = edit.split(":")
    if parts[0] == "drop":
        items = [(t, b) for t, b in items if t != 0xA0 + int(parts[1])]
    elif parts[0] == "etype-info2":
        entry = tlv(0x30, tlv(0xA0, tlv(0x02, bytes([int(parts[1])]))) +
                    tlv(0xA1, tlv(0x1B, parts[2].encode())))
        padata = tlv(0x30, tlv(0xA1, tlv(0x02, bytes([19]))) +
                     tlv(0xA2, tlv(0x04, tlv(0x30, entry))))
        items = [(t, b) for t, b in items if t != 0xAC] + [(0xAC, tlv(0x04, tlv(0x30, padata)))]
out = tlv(app, tlv(0x30, b"".join(tlv(t, b) for t, b in items)))
open(sys.argv[2], "wb").write(out)
