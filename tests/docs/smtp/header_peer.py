#!/usr/bin/env python3
"""Reads header blocks the way a mail reader does and prints what it sees.

header_peer.py FILE...: for each file (a header block, maybe followed by a body) prints
"=== FILE", then one "H name<TAB>value" line per header (the value decoded, folds unfolded,
CR and LF shown as \\r and \\n), one "A name<TAB>display<TAB>address" line per address of the
address headers, "D n" with the number of defects, "B n" with the body's length and "P ok" when
the block's bytes are only CRLF-ended lines.

header_peer.py tree FILE...: for each file (a whole message) prints "=== FILE", then one line per
part in depth-first order: "T depth<TAB>type<TAB>name<TAB>filename<TAB>disposition<TAB>cte<TAB>
payload" with the decoded payload in hex (multipart containers show "-"), then "D n"."""
import email.parser
import email.policy
import sys

ADDRESS_HEADERS = {"to", "cc", "bcc", "from", "reply-to"}


def show(text):
    return str(text).replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")


def tree(paths):
    for path in paths:
        data = open(path, "rb").read()
        print("=== " + path)
        message = email.parser.BytesParser(policy=email.policy.default).parsebytes(data)
        defects = 0

        def walk(part, depth):
            nonlocal defects
            defects += len(part.defects)
            if part.is_multipart():
                payload = "-"
            else:
                payload = (part.get_payload(decode=True) or b"").hex()
            fields = [str(depth), part.get_content_type(), show(part.get_param("name", "") or ""),
                      show(part.get_filename() or ""), part.get_content_disposition() or "",
                      (part.get("Content-Transfer-Encoding") or "").lower(), payload]
            print("T " + "\t".join(fields))
            if part.is_multipart():
                for child in part.iter_parts():
                    walk(child, depth + 1)

        walk(message, 0)
        print("D %d" % defects)


def html_events(paths):
    """header_peer.py html FILE...: the tags of each HTML file as html.parser reports them, one
    line per start tag ("S name attribute-names") and end tag ("E name"), and its text with the
    entities decoded and blanks squeezed ("X text")."""
    import html.parser

    class Events(html.parser.HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.lines = []
            self.text = ""

        def handle_starttag(self, tag, attrs):
            self.lines.append("S " + tag + " " + ",".join(name for name, _ in attrs))

        def handle_endtag(self, tag):
            self.lines.append("E " + tag)

        def handle_data(self, data):
            self.text += data

    for path in paths:
        events = Events()
        events.feed(open(path, "rb").read().decode("latin-1"))
        events.close()
        print("=== " + path)
        for line in events.lines:
            print(line)
        print("X " + " ".join(events.text.split()))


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
    if len(sys.argv) > 1 and sys.argv[1] == "tree":
        tree(sys.argv[2:])
    elif len(sys.argv) > 1 and sys.argv[1] == "html":
        html_events(sys.argv[2:])
    else:
        main(sys.argv[1:])
