#!/usr/bin/python3
"""Prints the x509-limbo cases one per line: id result peer-kind peer-name time eku key-usage
max-depth peer trusted intermediates (certificates as base64 DER, lists joined by ",")."""
import base64
import datetime
import json
import re
import sys

def der_list(pems):
    out = []
    for pem in pems:
        body = re.sub(r"-----[^-]+-----", "", pem)
        out.append("".join(body.split()))
    return ",".join(out) or "-"

for case in json.load(open(sys.argv[1]))["testcases"]:
    name = case.get("expected_peer_name") or {"kind": "-", "value": "-"}
    when = case.get("validation_time")
    if when:
        t = datetime.datetime.fromisoformat(when.replace("Z", "+00:00")).astimezone(datetime.timezone.utc)
        when = t.strftime("%Y%m%d%H%M%S")
    print(case["id"], case["expected_result"], name["kind"], name["value"] or "-", when or "-",
          ",".join(case.get("extended_key_usage") or []) or "-",
          ",".join(case.get("key_usage") or []) or "-",
          case["max_chain_depth"] if case.get("max_chain_depth") is not None else "-",
          der_list([case["peer_certificate"]]), der_list(case["trusted_certs"]),
          der_list(case["untrusted_intermediates"]))
