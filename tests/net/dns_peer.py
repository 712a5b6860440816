#!/usr/bin/env python3
"""Loopback DNS server of the resolver tests (dnslib), on port 53 of one 127.x.y.z address.

Writes its pid to the pid file once it listens. Zone (all under tavrel.test):
  multi      A 10.77.0.1, 10.77.0.2, 10.77.0.3
  records    A, AAAA, CNAME, MX, SRV, SOA, HINFO, TXT, PTR
  hold-*     never answered
Everything else: NXDOMAIN.
"""
import argparse
import os
import socket

from dnslib import AAAA, CNAME, MX, PTR, QTYPE, RD, RR, SOA, SRV, TXT, A, DNSRecord, RCODE

parser = argparse.ArgumentParser()
parser.add_argument("--address", required=True)
parser.add_argument("--pid-file", required=True)
parser.add_argument("--idle", type=float, default=120)
args = parser.parse_args()

ZONE = {
    "multi.tavrel.test.": [RR("multi.tavrel.test.", QTYPE.A, rdata=A("10.77.0.%d" % i), ttl=300)
                           for i in (1, 2, 3)],
    "records.tavrel.test.": [
        RR("records.tavrel.test.", QTYPE.A, rdata=A("10.77.1.1"), ttl=60),
        RR("records.tavrel.test.", QTYPE.AAAA, rdata=AAAA("2001:db8::77"), ttl=61),
        RR("records.tavrel.test.", QTYPE.MX, rdata=MX("mail.tavrel.test.", 10), ttl=62),
        RR("records.tavrel.test.", QTYPE.SOA,
           rdata=SOA("ns.tavrel.test.", "admin.tavrel.test.", (1, 3600, 600, 86400, 60)), ttl=63),
        RR("records.tavrel.test.", QTYPE.HINFO, rdata=RD(b"\x06PDP-11\x04UNIX"), ttl=64),
        RR("records.tavrel.test.", QTYPE.TXT, rdata=TXT("hello"), ttl=65),
        RR("records.tavrel.test.", QTYPE.PTR, rdata=PTR("ptr.tavrel.test."), ttl=66),
    ],
    "alias.tavrel.test.": [RR("alias.tavrel.test.", QTYPE.CNAME, rdata=CNAME("target.tavrel.test."),
                              ttl=67)],
    "target.tavrel.test.": [RR("target.tavrel.test.", QTYPE.A, rdata=A("10.77.2.2"), ttl=68)],
    "_sip._udp.tavrel.test.": [RR("_sip._udp.tavrel.test.", QTYPE.SRV,
                                  rdata=SRV(10, 60, 5060, "sip.tavrel.test."), ttl=69)],
}

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((args.address, 53))
s.settimeout(args.idle)
tmp = args.pid_file + ".part"
with open(tmp, "w") as f:
    f.write("%d\n" % os.getpid())
os.rename(tmp, args.pid_file)

while True:
    try:
        data, sender = s.recvfrom(4096)
    except socket.timeout:
        break
    try:
        request = DNSRecord.parse(data)
    except Exception:
        continue
    name = str(request.q.qname).lower()
    if name.startswith("hold-"):
        continue
    reply = request.reply()
    records = ZONE.get(name)
    if records is None:
        reply.header.rcode = RCODE.NXDOMAIN
    else:
        for rr in records:
            if request.q.qtype in (rr.rtype, QTYPE.ANY) or rr.rtype == QTYPE.CNAME:
                reply.add_answer(rr)
                if rr.rtype == QTYPE.CNAME:
                    for target in ZONE.get(str(rr.rdata.label).lower(), []):
                        if request.q.qtype in (target.rtype, QTYPE.ANY):
                            reply.add_answer(target)
    s.sendto(reply.pack(), sender)
