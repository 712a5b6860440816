#!/usr/bin/env python3
"""krb_asn1_peer.py KIND FILE [KEY_TYPE KEY_HEX [TICKET_FILE]]: impacket's Kerberos ASN.1 schema
(impacket.krb5.asn1) reads a message the client built and prints its fields, one "name=value"
a line. KIND is "as" (AS-REQ; with a key, PA-ENC-TIMESTAMP is decrypted with it, usage 1),
"tgs" (TGS-REQ; the key is the ticket-granting ticket's session key that opens the authenticator
of PA-TGS-REQ, usage 7, whose checksum over the request body is checked, and TICKET_FILE holds
the ticket the AP-REQ must carry) or "ap" (AP-REQ; the key is the service ticket's session key,
usage 11) or "error" (a KRB-ERROR of the KDC: its code and the types of its e-data)."""
import datetime
import sys

from impacket.krb5 import asn1, crypto
from pyasn1.codec.der import decoder, encoder


def inner(encoding):
    """The content of a DER element: a field's encoding without its explicit [n] tag."""
    size = encoding[1]
    start = 2 if size < 0x80 else 2 + (size & 0x7F)
    return encoding[start:]


def names(principal):
    return "/".join(str(c) for c in principal["name-string"])


def body_fields(body):
    print("kdc-options=" + "".join(str(b) for b in body["kdc-options"]))
    if body["cname"].hasValue():
        print("cname=%d:%s" % (int(body["cname"]["name-type"]), names(body["cname"])))
    print("realm=" + str(body["realm"]))
    print("sname=%d:%s" % (int(body["sname"]["name-type"]), names(body["sname"])))
    print("till=" + str(body["till"]))
    print("nonce=%d" % int(body["nonce"]))
    print("etype=" + ",".join(str(int(e)) for e in body["etype"]))


def authenticator(ap_req, key, usage):
    ticket = ap_req["ticket"]
    print("ticket-realm=" + str(ticket["realm"]))
    print("ticket-sname=" + names(ticket["sname"]))
    print("ap-options=" + "".join(str(b) for b in ap_req["ap-options"]))
    enc = ap_req["authenticator"]
    print("authenticator-etype=%d" % int(enc["etype"]))
    plain = crypto._enctype_table[key.enctype].decrypt(key, usage, bytes(enc["cipher"]))
    auth, _ = decoder.decode(plain, asn1Spec=asn1.Authenticator())
    print("authenticator-vno=%d" % int(auth["authenticator-vno"]))
    print("crealm=" + str(auth["crealm"]))
    print("cname=%d:%s" % (int(auth["cname"]["name-type"]), names(auth["cname"])))
    ctime = datetime.datetime.strptime(str(auth["ctime"]), "%Y%m%d%H%M%SZ")
    skew = abs((datetime.datetime.utcnow() - ctime).total_seconds())
    print("ctime-skew-ok=%d" % (skew < 300))
    print("cusec-ok=%d" % (0 <= int(auth["cusec"]) <= 999999))
    if auth["cksum"].hasValue():
        print("cksumtype=%d" % int(auth["cksum"]["cksumtype"]))
    if auth["subkey"].hasValue():
        print("subkey=%d:%d" % (int(auth["subkey"]["keytype"]), len(bytes(auth["subkey"]["keyvalue"]))))
    if auth["seq-number"].hasValue():
        print("seq-number=yes")
    return auth


kind, path = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
key = None
if len(sys.argv) > 4:
    key = crypto.Key(int(sys.argv[3]), bytes.fromhex(sys.argv[4]))
if kind in ("as", "tgs"):
    message, rest = decoder.decode(data, asn1Spec=asn1.AS_REQ() if kind == "as" else asn1.TGS_REQ())
    print("rest=%d" % len(rest))
    print("pvno=%d" % int(message["pvno"]))
    print("msg-type=%d" % int(message["msg-type"]))
    body = message["req-body"]
    body_fields(body)
    padata = message["padata"] if message["padata"].hasValue() else []
    print("padata=" + ",".join(str(int(p["padata-type"])) for p in padata))
    for p in padata:
        value = bytes(p["padata-value"])
        if int(p["padata-type"]) == 2 and key:
            enc, _ = decoder.decode(value, asn1Spec=asn1.EncryptedData())
            print("timestamp-etype=%d" % int(enc["etype"]))
            plain = crypto._enctype_table[key.enctype].decrypt(key, 1, bytes(enc["cipher"]))
            ts, _ = decoder.decode(plain, asn1Spec=asn1.PA_ENC_TS_ENC())
            when = datetime.datetime.strptime(str(ts["patimestamp"]), "%Y%m%d%H%M%SZ")
            skew = abs((datetime.datetime.utcnow() - when).total_seconds())
            print("timestamp-skew-ok=%d" % (skew < 300))
            if ts["pausec"].hasValue():
                print("pausec-ok=%d" % (0 <= int(ts["pausec"]) <= 999999))
        elif int(p["padata-type"]) == 128:
            pac, _ = decoder.decode(value, asn1Spec=asn1.KERB_PA_PAC_REQUEST())
            print("include-pac=%d" % bool(pac["include-pac"]))
        elif int(p["padata-type"]) == 1 and key:
            ap_req, _ = decoder.decode(value, asn1Spec=asn1.AP_REQ())
            print("pvno-ap=%d" % int(ap_req["pvno"]))
            print("msg-type-ap=%d" % int(ap_req["msg-type"]))
            if len(sys.argv) > 5:
                tgt = open(sys.argv[5], "rb").read()
                print("ticket-same=%d" % (inner(encoder.encode(ap_req["ticket"])) == tgt))
            auth = authenticator(ap_req, key, 7)
            # The checksum of the authenticator covers the encoded request body (usage 6).
            cksum = auth["cksum"]
            profile = crypto._checksum_table[int(cksum["cksumtype"])]
            try:
                profile.verify(key, 6, inner(encoder.encode(body)), bytes(cksum["checksum"]))
                print("body-checksum-ok=1")
            except Exception:
                print("body-checksum-ok=0")
elif kind == "error":
    error, rest = decoder.decode(data, asn1Spec=asn1.KRB_ERROR())
    print("error-code=%d" % int(error["error-code"]))
    if error["e-data"].hasValue():
        methods, _ = decoder.decode(bytes(error["e-data"]), asn1Spec=asn1.METHOD_DATA())
        print("e-data=" + ",".join(str(int(p["padata-type"])) for p in methods))
elif kind == "ap":
    ap_req, rest = decoder.decode(data, asn1Spec=asn1.AP_REQ())
    print("rest=%d" % len(rest))
    print("pvno=%d" % int(ap_req["pvno"]))
    print("msg-type=%d" % int(ap_req["msg-type"]))
    auth = authenticator(ap_req, key, 11)
    if auth["cksum"].hasValue():
        value = bytes(auth["cksum"]["checksum"])
        print("gss-checksum-length=%d" % int.from_bytes(value[:4], "little"))
        print("gss-flags=%d" % int.from_bytes(value[20:24], "little"))
