#!/usr/bin/python3
"""Python's email package as the peer of the MIME codec tests.

describe IN OUT   parses the message IN (policy=default) and writes one line per fact to OUT:
                  "top <content-type> <boundary-hex>", then per top-level part
                  "part <i> <content-type> <cte> <filename-hex> <name-hex> <payload-hex>";
                  text values are hex of their UTF-8 bytes, "-" when absent.
words IN OUT      IN holds one header value per line as hex; OUT gets, per line, the hex of
                  the UTF-8 text decode_header/make_header give for it, then "ok" when every
                  encoded word of the value decodes alone, else "bad".
make DIR          writes Python-made messages into DIR (see MESSAGES below).
named DIR HEX...  writes DIR/<i>.eml per hex-given ASCII name: a message with one attachment
                  whose Content-Type name and Content-Disposition filename are that name.
"""
import email
import email.header
import email.policy
import re
import sys
from email.message import EmailMessage


def hx(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    return value.hex() if value else "="


def describe(path, out):
    with open(path, "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    lines = ["top %s %s" % (msg.get_content_type(), hx(msg.get_boundary()))]
    parts = list(msg.iter_parts()) if msg.get_content_maintype() == "multipart" else [msg]
    for i, part in enumerate(parts):
        payload = part.get_payload(decode=True)
        name = part.get_param("name")
        if isinstance(name, tuple):
            name = email.utils.collapse_rfc2231_value(name)
        if name is not None:
            name = str(email.header.make_header(email.header.decode_header(name)))
        lines.append("part %d %s %s %s %s %s" % (
            i, part.get_content_type(), part.get("Content-Transfer-Encoding", "-").strip().lower(),
            hx(part.get_filename()), hx(name), hx(payload if payload is not None else b"")))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


WORD = re.compile(rb"=\?[^?]+\?[BbQq]\?[^?]*\?=")


def words(path, out):
    result = []
    with open(path) as f:
        for line in f:
            value = bytes.fromhex(line.strip()).decode("ascii")
            text = str(email.header.make_header(email.header.decode_header(value)))
            alone = True
            for w in WORD.findall(value.encode("ascii")):
                try:
                    for chunk, cs in email.header.decode_header(w.decode("ascii")):
                        if isinstance(chunk, bytes):
                            chunk.decode(cs or "ascii")
                except Exception:
                    alone = False
            result.append("%s %s" % (hx(text), "ok" if alone else "bad"))
    with open(out, "w") as f:
        f.write("\n".join(result) + "\n")


def make(directory):
    msg = EmailMessage()
    msg["Subject"] = "Gr\u00fc\u00dfe aus K\u00f6ln, a subject long enough to be folded by the policy"
    msg["From"] = "a@example.com"
    msg.preamble = "This is the preamble.\n"
    msg.epilogue = "This is the epilogue.\n"
    msg.set_content("Hello text body.\nSecond line.\n")
    msg.add_attachment(bytes(range(256)) * 3, maintype="application", subtype="octet-stream",
                       filename="r\u00e9sum\u00e9 \u65e5\u672c.bin")
    msg.add_attachment("caf\u00e9 text\n", subtype="plain", filename="notes.txt")
    with open(directory + "/attachments.eml", "wb") as f:
        f.write(msg.as_bytes(policy=email.policy.SMTP))

    msg = EmailMessage()
    msg["Subject"] = "parameters"
    msg.set_content(b"\x00\x01binary\xff", maintype="application", subtype="x-thing")
    msg.set_param("name", "\u00e4rger.dat", charset="utf-8")
    msg["Content-Disposition"] = "attachment"
    msg.set_param("filename", "\u00e4rger.dat", header="Content-Disposition", charset="utf-8")
    outer = EmailMessage()
    outer["Subject"] = "outer"
    outer.make_mixed()
    outer.attach(msg)
    with open(directory + "/rfc2231.eml", "wb") as f:
        f.write(outer.as_bytes(policy=email.policy.SMTP))

    inner = EmailMessage()
    inner.set_content("plain")
    inner.add_alternative("<p>html</p>", subtype="html")
    outer = EmailMessage()
    outer["Subject"] = "nested"
    outer.make_mixed()
    outer.attach(inner)
    outer.add_attachment(b"tail", maintype="application", subtype="octet-stream", filename="t.bin")
    data = outer.as_bytes(policy=email.policy.SMTP)
    with open(directory + "/nested.eml", "wb") as f:
        f.write(data)
    boundary = outer.get_boundary().encode()
    cut = data.rfind(b"--" + boundary + b"--")
    with open(directory + "/missing-final.eml", "wb") as f:
        f.write(data[:cut])


def named(directory, names):
    for i, name in enumerate(names):
        msg = EmailMessage()
        msg["Subject"] = "named"
        msg.set_content("text")
        msg.add_attachment(b"data", maintype="application", subtype="octet-stream",
                           filename=bytes.fromhex(name).decode("ascii"))
        msg.get_payload()[1].set_param("name", bytes.fromhex(name).decode("ascii"))
        with open("%s/%d.eml" % (directory, i), "wb") as f:
            f.write(msg.as_bytes(policy=email.policy.SMTP))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "describe":
        describe(sys.argv[2], sys.argv[3])
    elif command == "words":
        words(sys.argv[2], sys.argv[3])
    elif command == "make":
        make(sys.argv[2])
    elif command == "named":
        named(sys.argv[2], sys.argv[3:])
