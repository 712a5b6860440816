#!/usr/bin/env python3
"""krb_forge_ap_req.py SERVICE_TYPE SERVICE_KEY SESSION_TYPE SESSION_KEY OUT: an AP-REQ for
HTTP/web.example.com@EXAMPLE.COM made with impacket's schema from the service's own key, as a
KDC would make it: the ticket's session key is of SESSION_TYPE (keys in hex), the client
user@EXAMPLE.COM, mutual authentication required, and the authenticator lists the types 18 and
17 in AD-ETYPE-NEGOTIATION (129) inside AD-IF-RELEVANT (1). OUT gets the raw AP-REQ."""
import datetime
import sys

from impacket.krb5 import asn1, constants, crypto
from impacket.krb5.types import KerberosTime
from pyasn1.codec.der import encoder
from pyasn1.type import univ

service_type, service_key = int(sys.argv[1]), bytes.fromhex(sys.argv[2])
session_type, session_key = int(sys.argv[3]), bytes.fromhex(sys.argv[4])
now = datetime.datetime.utcnow()


def principal(field, name_type, names):
    field["name-type"] = name_type
    for i, n in enumerate(names):
        field["name-string"][i] = n


part = asn1.EncTicketPart()
part["flags"] = constants.encodeFlags([])
part["key"]["keytype"] = session_type
part["key"]["keyvalue"] = session_key
part["crealm"] = "EXAMPLE.COM"
principal(part["cname"], 1, ["user"])
part["transited"]["tr-type"] = 0
part["transited"]["contents"] = b""
part["authtime"] = KerberosTime.to_asn1(now)
part["starttime"] = KerberosTime.to_asn1(now)
part["endtime"] = KerberosTime.to_asn1(now + datetime.timedelta(hours=1))
service = crypto.Key(service_type, service_key)
ticket_cipher = crypto._enctype_table[service_type].encrypt(service, 2, encoder.encode(part), None)

negotiation = univ.SequenceOf(componentType=univ.Integer())
negotiation[0] = 18
negotiation[1] = 17
relevant = asn1.AD_IF_RELEVANT()
relevant[0]["ad-type"] = 129
relevant[0]["ad-data"] = encoder.encode(negotiation)
auth = asn1.Authenticator()
auth["authenticator-vno"] = 5
auth["crealm"] = "EXAMPLE.COM"
principal(auth["cname"], 1, ["user"])
auth["cusec"] = now.microsecond
auth["ctime"] = KerberosTime.to_asn1(now)
auth["seq-number"] = 12345
auth["authorization-data"][0]["ad-type"] = 1
auth["authorization-data"][0]["ad-data"] = encoder.encode(relevant)
session = crypto.Key(session_type, session_key)
auth_cipher = crypto._enctype_table[session_type].encrypt(session, 11, encoder.encode(auth), None)

ap_req = asn1.AP_REQ()
ap_req["pvno"] = 5
ap_req["msg-type"] = 14
ap_req["ap-options"] = constants.encodeFlags([constants.APOptions.mutual_required.value])
ap_req["ticket"]["tkt-vno"] = 5
ap_req["ticket"]["realm"] = "EXAMPLE.COM"
principal(ap_req["ticket"]["sname"], 0, ["HTTP", "web.example.com"])
ap_req["ticket"]["enc-part"]["etype"] = service_type
ap_req["ticket"]["enc-part"]["kvno"] = 2
ap_req["ticket"]["enc-part"]["cipher"] = ticket_cipher
ap_req["authenticator"]["etype"] = session_type
ap_req["authenticator"]["cipher"] = auth_cipher
open(sys.argv[5], "wb").write(encoder.encode(ap_req))
