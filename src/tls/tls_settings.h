// The vocabulary of the TLS settings: named groups, signature schemes, the text settings with
// their defaults and validators, and the small text functions around them.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

extern const char kDefaultTLS12SupportedGroups[];
extern const char kDefaultTLS13SupportedGroups[];
extern const char kDefaultTLS13KeyShareGroups[];
extern const char kDefaultTLS12SignatureAlgorithms[];
extern const char kDefaultTLS13SignatureAlgorithms[];
extern const char kDefaultSSLExcludedCACerts[];

constexpr int kResultInvalidSetting = 202;

// Named groups: the code of a name (any case; -1 when unknown; "ecdhe_secp224r1" is not taken),
// the name of a code ("Unknown group name for id: <code>" when unknown), the key bits (-1).
int32_t NamedGroupFromName(const char* name);
void NamedGroupName(int32_t code, TextString& out);
int32_t NamedGroupKeyBits(int32_t code);

// Signature schemes: code of a name (any case, -1), name of a code ("" when unknown), the hash
// name of a code (null when unknown, "" for the Edwards schemes).
int32_t SignatureSchemeFromName(const char* name);
const char* SignatureSchemeName(int32_t code);
const char* SignatureSchemeHashName(int32_t code);
// The TLS 1.2 hash byte's name: "MD5" ... "SHA512", "" for 0 and others.
const char* TLS12HashName(int32_t hash);
bool IsTLS13RSAPSSScheme(int32_t code, uint16_t version);

// Splits at every separator, trims blanks from both ends of each piece and appends the
// non-empty pieces.
int SplitTrimmed(const char* text, char separator, StringList& out);

// Group and scheme lists: every piece must be a whole name of the default list of its kind
// (TLS 1.3 groups and key-share groups against the TLS 1.3 groups, TLS 1.2 groups against
// theirs). Empty text stores an empty setting. -1 and nothing stored for a bad list.
int ValidateSupportedGroups(const char* text, bool tls13, TextString& stored);
int ValidateSignatureSchemes(const char* text, TextString& stored);
// "hash-signature" pairs: 202 with "Invalid TLS12SignatureAlgorithms value '<piece>'." in
// message for the first bad piece, nothing stored then.
int ParseTLS12SignatureAlgorithms(const char* text, TextString& stored, TextString& message);
// The (hash, signature) byte pairs of the pieces that map.
int EncodeTLS12SignatureAlgorithms(const char* text, ByteString& out);
// Whether one piece of the setting allows both the hash and the signature ("all" matches any).
bool IsTLS12SignatureAllowed(const char* text, const char* hashName, const char* signatureName);

// Suites: the names of the default list a text names ("*" or empty: all of it), joined by ";".
int FilterFIPSCipherSuites(const char* text, TextString& answer);
// "*" or ";"-separated names of selectable suites (own engine); 202 and "Invalid
// SSLEnabledCipherSuites Value: <piece>." for the first that is not.
int ValidateEnabledCipherSuites(const char* text, TextString& message);
// Whether some code of the list is an elliptic-curve suite.
bool ListHasECCSuite(const uint16_t* codes, int32_t count);

// 278 with its message when the own engine would run with SSL 2.0 or 3.0 bits in the mask.
int RefuseSSL2And3(bool ownEngine, bool tlsOn, int32_t mask, TextString& message);
// "Enabling TLS versions: " and the version groups present.
void DescribeEnabledProtocols(int32_t mask, TextString& out);

// Whether a host text is a name (sent as server_name) rather than an address literal.
bool IsHostNameForSNI(const char* host);

}  // namespace tavrel
