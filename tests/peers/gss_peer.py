#!/usr/bin/env python3
"""gss_peer.py DIR initiate|accept: MIT's GSS-API Kerberos mechanism (python3-gssapi) on the
other side of a context with the test, through files of DIR (each written whole, then renamed).

initiate: with the ticket cache DIR/ccache, an initiator for HTTP/web.example.com writes
  ap_req; reads ap_rep; writes acceptor_subkey (the key of the context: inquire by OID
  1.2.840.113554.1.2.2.5.5), py_wrap (sealed "message from MIT") and py_mic (of "signed by MIT");
  reads our_wrap and our_mic (of "signed by us") and writes result.
initiate-once: the same without mutual authentication: no ap_rep is read, no subkey written.
accept: with DIR/http.keytab, an acceptor reads our_ap_req; writes py_ap_rep, py_wrap and py_mic
  as above; reads our_wrap and our_mic and writes result.
result is "unwrap:<message>\\nmic:ok\\n", or "error:<text>"."""
import os
import sys
import time

import gssapi
import gssapi.raw

d, mode = sys.argv[1], sys.argv[2]


def put(name, data):
    tmp = os.path.join(d, name + ".tmp")
    with open(tmp, "wb") as f:
        f.write(data)
    os.rename(tmp, os.path.join(d, name))


def get(name, timeout=30):
    path = os.path.join(d, name)
    end = time.time() + timeout
    while not os.path.exists(path):
        if time.time() > end:
            raise SystemExit("no " + name)
        time.sleep(0.02)
    with open(path, "rb") as f:
        return f.read()


krb5 = gssapi.OID.from_int_seq("1.2.840.113554.1.2.2")
try:
    if mode in ("initiate", "initiate-once"):
        name = gssapi.Name("HTTP/web.example.com@EXAMPLE.COM", gssapi.NameType.kerberos_principal)
        flags = gssapi.RequirementFlag.integrity | gssapi.RequirementFlag.confidentiality
        if mode == "initiate":
            flags |= gssapi.RequirementFlag.mutual_authentication
        ctx = gssapi.SecurityContext(name=name, mech=krb5, usage="initiate", flags=flags)
        put("ap_req", ctx.step())
        if mode == "initiate":
            ctx.step(get("ap_rep"))
            key = gssapi.raw.inquire_sec_context_by_oid(
                ctx, gssapi.OID.from_int_seq("1.2.840.113554.1.2.2.5.5"))
            put("acceptor_subkey", key[0])
        assert ctx.complete
    else:
        creds = gssapi.Credentials(usage="accept")
        ctx = gssapi.SecurityContext(creds=creds, usage="accept")
        put("py_ap_rep", ctx.step(get("our_ap_req")) or b"")
        assert ctx.complete
    put("py_wrap", ctx.wrap(b"message from MIT", True).message)
    put("py_mic", ctx.get_signature(b"signed by MIT"))
    message = ctx.unwrap(get("our_wrap")).message
    ctx.verify_signature(b"signed by us", get("our_mic"))
    put("result", b"unwrap:" + message + b"\nmic:ok\n")
except Exception as e:  # the test shows the text
    put("result", ("error:%s" % e).encode())
