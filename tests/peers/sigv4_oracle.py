"""botocore's signers as the reference of the request signature tests.

Run by the python3 on PATH (the one that imports botocore). Reads a file of rows, one request
per line, tab-separated fields, each the hex of its UTF-8 text:

  v4  method url headers payload_hash amz_date access_key secret_key region service token
  v2  verb endpoint_url params secret_key

headers and params are "name\\0value\\0..." pairs. For each v4 row it prints the hex of
botocore SigV4Auth's canonical request and string to sign and its signature, with
request.context['timestamp'] set to the row's x-amz-date and exactly the row's headers. For
each v2 row it prints the hex of SigV2Auth's canonical query and string to sign (botocore signs
those with HmacSHA256) and the base64 HMAC-SHA1 over that string to sign, computed here.
"""
import base64
import hashlib
import hmac
import logging
import sys

import botocore
from botocore.auth import SigV2Auth, SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.compat import HTTPHeaders
from botocore.credentials import Credentials


def text(field):
    return bytes.fromhex(field).decode("utf-8")


def pairs(field):
    parts = text(field).split("\0")
    return [(parts[i], parts[i + 1]) for i in range(0, len(parts) - 1, 2)]


def sign_v4(fields):
    method, url, _, payload, amz_date, ak, sk, region, service, token = map(text, fields)
    creds = Credentials(ak, sk, token or None)
    auth = SigV4Auth(creds, service, region)
    # The row gives the payload's hash, not the payload: botocore takes it from there when the
    # row has no x-amz-content-sha256 header of its own.
    auth.payload = lambda request: payload
    request = AWSRequest(method=method, url=url)
    request.headers = HTTPHeaders()
    for name, value in pairs(fields[2]):
        request.headers[name] = value  # a repeated name is kept as a second header
    request.context["timestamp"] = amz_date
    canonical = auth.canonical_request(request)
    to_sign = auth.string_to_sign(request, canonical)
    signature = auth.signature(to_sign, request)
    return [canonical.encode().hex(), to_sign.encode().hex(), signature]


class StringToSignLog(logging.Handler):
    """Keeps the string to sign that SigV2Auth logs, its own text, which it does not return."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.text = None

    def emit(self, record):
        if record.msg == "String to sign: %s":
            self.text = record.args[0]


def sign_v2(fields):
    verb, endpoint, secret = text(fields[0]), text(fields[1]), text(fields[3])
    auth = SigV2Auth(Credentials("unused", secret))
    request = AWSRequest(method=verb, url=endpoint)
    log = StringToSignLog()
    logger = logging.getLogger("botocore.auth")
    logger.setLevel(logging.DEBUG)
    logger.addHandler(log)
    try:
        canonical, _ = auth.calc_signature(request, dict(pairs(fields[2])))
    finally:
        logger.removeHandler(log)
    to_sign = log.text
    mac = hmac.new(secret.encode(), to_sign.encode(), hashlib.sha1).digest()
    return [canonical.encode().hex(), to_sign.encode().hex(), base64.b64encode(mac).decode()]


def main():
    if not botocore.__version__.startswith("1.43"):
        sys.exit("botocore 1.43 expected, found " + botocore.__version__)
    with open(sys.argv[1], encoding="ascii") as rows:
        for line in rows:
            fields = line.rstrip("\n").split("\t")
            kind, fields = fields[0], fields[1:]
            out = sign_v4(fields) if kind == "v4" else sign_v2(fields)
            print(" ".join(out))


main()
