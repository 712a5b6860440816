// DecodePEM and the password-based decryption of encrypted PEM, PKCS#8 and SSH key bodies.
#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"
#include "crypto/kdf_pbe_context.h"
#include "pki/formats/pem.h"

namespace tavrel {

namespace {

// Both AES rows share id 0 and differ only in the key length.
struct PBECipher {
  const char* name;
  int32_t id;        // provider cipher id
  int32_t keyBytes;  // derived for the key
  int32_t mode;
  bool derivedIV;  // the PBES1 rule: the IV is derived after the key
};

constexpr PBECipher kPBECiphers[] = {
    {"DES-EDE3-CBC", 2, 24, kModeCBC, false}, {"3des-cbc", 2, 24, kModeCBC, false},
    {"DES-EDE3-CFB", 2, 24, kModeCFB, false}, {"AES-128-CBC", 0, 16, kModeCBC, false},
    {"AES-256-CBC", 0, 32, kModeCBC, false},  {"DES-CBC", 1, 8, kModeCBC, true},
    {"RC2-CBC", 8, 8, kModeCBC, true},
};

// Names are compared with case. Without withPBES1 the rows with a derived IV count as unknown. The
// result points into the constant table, so nobody frees it.
const PBECipher* FindCipher(const char* name, bool withPBES1) {
  if (!name) return nullptr;
  for (const PBECipher& c : kPBECiphers) {
    if (std::strcmp(c.name, name) == 0 && (withPBES1 || !c.derivedIV)) return &c;
  }
  return nullptr;
}

// Derives keyLength + ivLength bytes and splits them into key and IV.
int DeriveKeyAndIV(PBEContext& context, int32_t iterations, const char* password,
                   const uint8_t* salt, int32_t saltLength, ByteString& key, int32_t keyLength,
                   ByteString& iv, int32_t ivLength, bool passwordFirst) {
  // Holds key bytes. For a 24-byte key and an 8-byte IV it has 32 bytes: 0 to 23 are the key, 24
  // to 31 the IV. The hash comes from context.hashName, which PBEDecrypt and PBEDecryptWithPRF set
  // before the call.
  WipingString derived;
  int result =
      context.DeriveKey(iterations, context.hashName.CStr(), password ? password : "", salt,
                        saltLength, keyLength + ivLength, passwordFirst ? 1 : 0, derived);
  if (result) return result;
  // Without this test a short result would be read past its end below.
  if (derived.Length() < keyLength + ivLength) return kResultUnknownKDF;
  result = key.Assign(derived.CStr(), keyLength);
  if (!result) result = iv.Assign(derived.CStr() + keyLength, ivLength);
  return result;
}

// No padding is removed, so the caller gets whole blocks. The plaintext goes to a separate string
// first, and data keeps the ciphertext if decryption fails.
int Decrypt(const PBECipher& cipher, const ByteString& key, const uint8_t* iv, int32_t ivLength,
            ByteString& data) {
  CryptoProvider provider;
  int result = provider.SelectCipher(cipher.id, key.Bytes(), key.Length(), iv, ivLength, 1,
                                     cipher.mode, kPaddingNone, 2, "");
  if (result) return result;
  ByteString out;
  int32_t length = data.Length();
  result = provider.Cipher()->Decrypt(data.Bytes(), 0, length, out, 1);
  return result ? result : data.AssignString(out);
}

}  // namespace

int PBEDecrypt(const char* cipherName, ByteString& data, const char* password, const uint8_t* salt,
               int32_t saltLength, bool zeroIV, const char* hashName, int32_t iterations,
               const ByteString* ivOverride) {
  const PBECipher* cipher = FindCipher(cipherName, true);
  if (!cipher) return kResultUnknownPBECipher;
  PBEContext context;
  bool named = hashName && *hashName;
  int result = context.hashName.AssignCStr(named ? hashName : "MD5");
  if (result) return result;
  // Only the derivation uses the shortened salt. With a 16-byte PEM IV for AES-128-CBC, bytes 0 to
  // 7 salt the key, while the last line still passes all 16 as the IV.
  int32_t derivationSaltLength = named ? saltLength : (saltLength < 8 ? saltLength : 8);
  WipingString key;
  ByteString derivedIV;
  int32_t keyLength = cipher->derivedIV ? 16 : cipher->keyBytes;
  result = DeriveKeyAndIV(context, iterations, password, salt, derivationSaltLength, key, keyLength,
                          derivedIV, 8, zeroIV);
  if (result) return result;
  static const uint8_t kZeroIV[8] = {0};
  // Tested first, so the zero IV wins over both a derived IV and ivOverride. The cut brings the 16
  // bytes derived for a PBES1 row down to its 8 key bytes.
  if (zeroIV) {
    key.SetLength(cipher->keyBytes < key.Length() ? cipher->keyBytes : key.Length());
    return Decrypt(*cipher, key, kZeroIV, 8, data);
  }
  if (cipher->derivedIV) {
    // Of the 16 derived bytes, 0 to 7 are the key and 8 to 15 the IV. The IV has to be copied out
    // before SetLength cuts the key to 8.
    ByteString iv(key.CStr() + 8, 8);
    key.SetLength(8);
    return Decrypt(*cipher, key, iv.Bytes(), iv.Length(), data);
  }
  if (ivOverride) return Decrypt(*cipher, key, ivOverride->Bytes(), ivOverride->Length(), data);
  return Decrypt(*cipher, key, salt, saltLength, data);
}

int PBEDecryptWithPRF(const void* data, int32_t length, const char* password,
                      const char* cipherName, const uint8_t* salt, int32_t saltLength,
                      const char* hashName, int32_t iterations, const uint8_t* iv, int32_t ivLength,
                      ByteString& out) {
  const PBECipher* cipher =
      FindCipher(cipherName && *cipherName ? cipherName : "DES-EDE3-CBC", false);
  if (!cipher) return kResultUnknownPBECipher;
  PBEContext context;
  int result = context.hashName.AssignCStr(hashName && *hashName ? hashName : "MD5");
  if (result) return result;
  WipingString key;
  ByteString unusedIV;
  // The whole salt is used here, even with the default MD5, unlike in PBEDecrypt.
  result = DeriveKeyAndIV(context, iterations, password, salt, saltLength, key, cipher->keyBytes,
                          unusedIV, 0, false);
  if (result) return result;
  // Works on a copy, so the input stays as it is and out changes only on success.
  ByteString body(data, length);
  result = ivLength >= 1 ? Decrypt(*cipher, key, iv, ivLength, body)
                         : Decrypt(*cipher, key, salt, saltLength, body);
  return result ? result : out.AssignString(body);
}

namespace {}  // namespace

// PEM's own rule for single DES and RC2: the key alone is derived (salt = the first 8 IV bytes)
// and the IV comes from the header.
int DecryptPEMBody(const char* cipherName, const ByteString& iv, const char* password,
                   ByteString& body) {
  bool des = std::strcmp(cipherName, "DES-CBC") == 0;
  bool rc2 = std::strcmp(cipherName, "RC2-CBC") == 0;
  // The other ciphers go through PBEDecrypt, where a null hash name selects MD5 with 8 salt bytes
  // and the header IV, passed as the salt, also serves as the IV.
  if (!des && !rc2) {
    return PBEDecrypt(cipherName, body, password, iv.Bytes(), iv.Length(), false, nullptr, 0,
                      nullptr);
  }
  PBEContext context;
  WipingString key;
  ByteString unused;
  // These two cannot use their rows in kPBECiphers: those would derive the IV as well, and give
  // RC2 an 8-byte key instead of 16.
  int32_t keyLength = des ? 8 : 16;
  int result = DeriveKeyAndIV(context, 1, password, iv.Bytes(), iv.Length() < 8 ? iv.Length() : 8,
                              key, keyLength, unused, 0, false);
  if (result) return result;
  const PBECipher cipher = {cipherName, des ? 1 : 8, keyLength, kModeCBC, false};
  return Decrypt(cipher, key, iv.Bytes(), iv.Length(), body);
}

int DecodePEM(const char* text, const char* label, ByteString& out, const char* password,
              ByteString* errorText) {
  if (!text) text = "";
  for (const char* p = text; *p; ++p) {
    if (static_cast<uint8_t>(*p) >= 0x80) return out.AssignCStr(text);
  }
  if (!label || !*label) return kResultPEMNotFound;
  // A plain substring search, so the label "PRIVATE KEY" also finds "BEGIN RSA PRIVATE KEY".
  const char* at = std::strstr(text, label);
  if (!at) return kResultPEMNotFound;
  const char* rest = at;
  while (*rest && *rest != '\n' && !(*rest == '\r' && rest[1] != '\n')) ++rest;
  // Steps over the line end that the loop stopped at: an LF, also the one of a CR LF, or a lone
  // CR.
  if (*rest) ++rest;
  const char* dashes = std::strstr(rest, "---");
  // The label must appear again from the closing dashes on, as it does in the END line.
  if (!dashes || !std::strstr(dashes, label)) return kResultPEMNotFound;
  ByteString body(rest, static_cast<int32_t>(dashes - rest));

  int32_t pos = 0;
  if (body.CharAt(0) == '\n')
    pos = 1;
  else if (body.CharAt(0) == '\r' && body.CharAt(1) == '\n')
    pos = 2;
  ByteString cipherName, iv;
  bool headerRead = false;
  // Base64 has no colon, so the loop ends once pos has passed the last header.
  while (body.FindChar(':', pos) >= 0) {
    int32_t colon = body.FindChar(':', pos);
    ByteString name(body.CStr() + pos, colon - pos), value;
    int32_t p = colon + 1;
    while (p < body.Length() && body.CharAt(p) == ' ') ++p;
    while (p < body.Length() && body.CharAt(p) != '\n' && body.CharAt(p) != '\r') {
      if (body.CharAt(p) == '\\' && (body.CharAt(p + 1) == '\r' || body.CharAt(p + 1) == '\n')) {
        // A continued value skips the backslash with its line end: 3 characters for CR LF, 2 for a
        // single CR or LF.
        p += body.CharAt(p + 1) == '\r' && body.CharAt(p + 2) == '\n' ? 3 : 2;
        continue;
      }
      value.AppendByte(static_cast<uint8_t>(body.CharAt(p++)));
    }
    int32_t lf = body.FindChar('\n', p);
    pos = lf < 0 ? body.Length() : lf + 1;
    name.TrimChar(' ');
    value.TrimChar(' ');
    headerRead = true;
    if (std::strcmp(name.CStr(), "DEK-Info") == 0) {
      int32_t comma = value.FindChar(',', 0);
      // "DES-EDE3-CBC,0011223344556677" gives that cipher name and an IV of 8 bytes. Without a
      // comma the whole value is the name and the IV stays empty.
      cipherName.Assign(value.CStr(), comma < 0 ? value.Length() : comma);
      iv.Clear();
      if (comma >= 0) HexDecode(iv, value.CStr() + comma + 1);
    }
  }
  if (headerRead) body.DeleteLeft(pos);
  body.TrimWhitespace();
  if (int result = Base64Decode(body, false, true, true)) return result;
  // No DEK-Info cipher means the body was not encrypted, and the password is ignored.
  if (!cipherName.IsEmpty()) {
    int result = DecryptPEMBody(cipherName.CStr(), iv, password ? password : "", body);
    if (result) {
      if (errorText && result == kResultUnknownPBECipher) {
        errorText->AssignCStr("Unsupported PEM encryption cipher: ");
        errorText->AppendString(cipherName);
      }
      return result;
    }
  }
  return out.AssignString(body);
}

}  // namespace tavrel
