// PEM armour: the writer, the multi-block reader (five- and four-dash armour), the
// single-block decoder with the traditional "DEK-Info" encryption, and the password-based
// decryption shared with PKCS#8 and the SSH key formats.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultPEMNotFound = 1424;
constexpr int kResultUnknownPBECipher = 2001;

bool IsBase64Char(char c);
bool IsBase64Space(char c);
// Base64 text (whitespace between the characters, padding only at the end) rather than DER.
bool LooksLikeBase64(const char* text, int32_t length);

class PEMWriter {
 public:
  // One block: BEGIN line, base64 in 64-character lines, END line, all ending in CR LF.
  static int Write(ByteString& out, const char* label, const void* data, int32_t length);
};

// PEMWriter::Write into a temporary; out is unchanged on failure.
int PEMEncode(const void* data, int32_t length, const char* label, ByteString& out);

class PEMReader {
 public:
  // Every block of the text into the three parallel lists; 0 when at least one block was read,
  // else -1. errorText holds the first problem met.
  static int ReadBlocks(const char* text, int32_t length, StringList& labels, StringList& headers,
                        StringList& bodies, ByteString& errorText);
  // The header lines as name, value, name, value, ...
  static int ParseHeaders(const char* headerText, StringList& pairs);
};

// The decoded and, with "DEK-Info", decrypted body of the first block whose lines contain the
// label. A text with bytes of 0x80 or more is DER already. 1424 when the block is missing, 2001
// (with errorText set) for a DEK-Info cipher that is not supported.
int DecodePEM(const char* text, const char* label, ByteString& out, const char* password,
              ByteString* errorText = nullptr);

// The body of a "DEK-Info" block decrypted in place: cipher name and IV from the header, the key
// from the password (salt: the first 8 IV bytes). 2001 for a cipher it does not know.
int DecryptPEMBody(const char* cipherName, const ByteString& iv, const char* password,
                   ByteString& body);

// Decrypts data in place by cipher name ("DES-EDE3-CBC", "3des-cbc", "DES-EDE3-CFB",
// "AES-128-CBC", "AES-256-CBC", and the PBES1 rows "DES-CBC" and "RC2-CBC"); the block padding
// stays. No hash name: "MD5" and the first 8 salt bytes; iterations 0 or 1: one round; no IV
// override: the IV is the salt. zeroIV: the SSH2 rule (password first, 8 zero bytes of IV).
int PBEDecrypt(const char* cipherName, ByteString& data, const char* password, const uint8_t* salt,
               int32_t saltLength, bool zeroIV, const char* hashName, int32_t iterations,
               const ByteString* ivOverride);
// The shrouded-key form: only the CBC/CFB ciphers without the PBES1 rows (null or empty name:
// DES-EDE3-CBC); the IV given, or the salt when none is given.
int PBEDecryptWithPRF(const void* data, int32_t length, const char* password,
                      const char* cipherName, const uint8_t* salt, int32_t saltLength,
                      const char* hashName, int32_t iterations, const uint8_t* iv, int32_t ivLength,
                      ByteString& out);
// Appends one LF-armoured text per "CERTIFICATE" block of the text.
int FormatCertificatesPEM(const char* text, StringList& out);

}  // namespace tavrel
