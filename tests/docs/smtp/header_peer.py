#!/usr/bin/env python3
"""Reads header blocks the way a mail reader does and prints what it sees.

header_peer.py FILE...: for each file (a header block, maybe followed by a body) prints
"=== FILE", then one "H name<TAB>value" line per header (the value decoded, folds unfolded,
CR and LF shown as \\r and \\n), one "A name<TAB>display<TAB>address" line per address of the
address headers, "D n" with the number of defects, "B n" with the body's length and "P ok" when
the block's bytes are only CRLF-ended lines."""
import email.parser
import email.policy
import sys

ADDRESS_HEADERS = {"to", "cc", "bcc", "from", "reply-to"}


def show(text):
    return str(text).replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")


def main(paths):
    for path in paths:
        data = open(path, "rb").read()
        print("=== " + path)
        message = email.parser.BytesParser(policy=email.policy.default).parsebytes(data)
        defects = len(message.defects)
        for name, value in message.items():
            print("H " + name + "\t" + show(value))
            defects += len(getattr(value, "defects", ()))
            if name.lower() in ADDRESS_HEADERS:
                for address in value.addresses:
                    print("A " + name + "\t" + show(address.display_name) + "\t" +
                          show(address.addr_spec))
        print("D %d" % defects)
        body = message.get_payload()
        print("B %d" % len(body if isinstance(body, str) else ""))
        block = data.split(b"\r\n\r\n", 1)[0]
        lines_ok = b"\n" not in block.replace(b"\r\n", b"") and b"\r" not in block.replace(
            b"\r\n", b"")
        print("P " + ("ok" if lines_ok else "bad"))


if __name__ == "__main__":
    main(sys.argv[1:])
