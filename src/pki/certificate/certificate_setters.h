// What a connection's certificate setters do with their Certificate objects: the client
// certificate must come with its private key; the certificate accepted as the server's is kept
// in its encoded form for the comparison with what the server presents.
#pragma once

#include "core/engine_base.h"
#include "pki/certificate/certificate.h"

namespace tavrel {

// Loads by subject; the load's failure (text copied to owner) or 290 "SSLCert must have a
// private key." when a current key exists without its private part. An empty selection of a
// system store loads nothing and is accepted.
int LoadClientCertificate(Certificate& certificate, const char* subject, EngineBase& owner);
// Loads by subject and leaves the selected certificate's DER in encoded (empty when none).
int LoadAcceptedServerCertificate(Certificate& certificate, const char* subject, EngineBase& owner,
                                  ByteString& encoded);

}  // namespace tavrel
