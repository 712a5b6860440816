// The DER forms in which keys travel: PKCS#1, the traditional DSA form, SEC 1 ECPrivateKey,
// PKCS#8 PrivateKeyInfo and SubjectPublicKeyInfo, written and read, and the loaders that take
// PEM, base64 or encrypted PKCS#8 input into a KeyHolder.
//
// Results: 0; 446 / 447 malformed or missing DER elements (446 also for an unknown key
// algorithm); 1401 an undecodable EC point; 290 an export without a private part; 1424 a key
// type the export does not handle, or a failed decryption of an encrypted PKCS#8.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultNoPrivatePart = 290;
constexpr int kResultKeyDecryption = 1424;
constexpr int kResultBadECPoint = 1401;

// Encoders: DER, or PEM when asPEM is set. PKCS#8 for a private key, SPKI otherwise (and with
// publicOnly set, SPKI for a private key too).
int EncodeRSAKey(const RSAKeyParts& key, bool asPEM, ByteString& out);
int EncodeRSAKeyInfo(const RSAKeyParts& key, bool asPEM, ByteString& out);
int EncodeDSAKeyInfo(const DSAKeyParts& key, bool asPEM, ByteString& out);
int EncodeECKeyInfo(const ECKeyParts& key, bool asPEM, ByteString& out, bool publicOnly);
// -1 for a curve other than Ed25519, X25519, Ed448 or X448.
int EncodeEdKeyInfo(const ECKeyParts& key, bool asPEM, ByteString& out, bool publicOnly);

// Decoders of the bare structures and of both DSA shapes (PKCS#8 and traditional).
int DecodeRSAPrivateKey(const void* der, int32_t length, RSAKeyParts& out);
int DecodeDSAPrivateKey(const void* der, int32_t length, DSAKeyParts& out);
int DecodeECPrivateKey(const void* der, int32_t length, ECKeyParts& out);
// The bare public forms: RSAPublicKey (modulus, exponent) and the DSA SEQUENCE of p, q, g, y.
int DecodeRSAPublicKey(const void* der, int32_t length, RSAKeyParts& out);
int DecodeDSAPublicKey(const void* der, int32_t length, DSAKeyParts& out);
// PKCS#8 PrivateKeyInfo: RSA (and RSA-PSS), DSA, EC, Ed25519, Ed448, X25519, X448. The label
// is the algorithm OID text; the attributes go to the key's attribute lists.
int DecodePrivateKeyInfo(const void* der, int32_t length, KeyEntry& out);
int LoadPublicKeyInfo(KeyHolder& out, const void* der, int32_t length);

// A PEM text holding "PRIVATE KEY" (PKCS#8) or else "PUBLIC KEY" (SPKI).
int ReadKeyPEM(KeyHolder& out, const char* text);
// Base64-decoded when asked, decrypted when asked, then read as PKCS#8.
int LoadPKCS8Key(KeyHolder& out, const void* data, int32_t length, bool base64, bool encrypted,
                 const char* password);

// Unencrypted PKCS#8 (PEM "PRIVATE KEY") of a private key; 290 without a private part.
int ExportPrivateKey(KeyHolder& key, ByteString& out, bool asPEM);
// SubjectPublicKeyInfo (PEM "PUBLIC KEY").
int ExportPublicKey(KeyHolder& key, ByteString& out, bool asPEM);

}  // namespace tavrel
