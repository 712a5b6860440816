#!/usr/bin/python3
"""Python's email package building the bench's HTML message, the peer of mail_build_bench.cpp.

mail_build_peer.py RUNS HTML IMAGE... -- ATTACHMENT...: builds the message RUNS times (a
multipart/mixed of a multipart/related of the plain and HTML alternatives with the images inline
by content id, then the attachments; every binary part base64) and writes it with as_bytes;
prints the seconds of the fastest run and the message's length."""
import email.policy
import sys
import time
from email.message import EmailMessage


def build(html, images, attachments):
    msg = EmailMessage()
    msg["From"] = "sender@example.org"
    msg["To"] = "to@example.org"
    msg["Subject"] = "Bench"
    msg.set_content("The plain text of the bench message.\n")
    msg.add_alternative(html, subtype="html")
    related = msg.get_payload()[1]
    for i, data in enumerate(images):
        related.add_related(data, maintype="image", subtype="png", cid="<img%d>" % i,
                            disposition="inline")
    for i, data in enumerate(attachments):
        msg.add_attachment(data, maintype="application", subtype="octet-stream",
                           filename="attachment%d.bin" % i)
    return msg.as_bytes(policy=email.policy.SMTP)


def main(argv):
    runs = int(argv[0])
    split = argv.index("--")
    html = open(argv[1], encoding="utf-8").read()
    images = [open(p, "rb").read() for p in argv[2:split]]
    attachments = [open(p, "rb").read() for p in argv[split + 1:]]
    best = None
    length = 0
    for _ in range(runs):
        start = time.perf_counter()
        length = len(build(html, images, attachments))
        spent = time.perf_counter() - start
        best = spent if best is None or spent < best else best
    print("%.6f %d" % (best, length))


if __name__ == "__main__":
    main(sys.argv[1:])
