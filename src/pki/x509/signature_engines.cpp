#include "pki/x509/signature_engines.h"

#include "crypto/crypto_provider.h"
#include "pubkey/dsa/dsa_engine.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/edwards/eddsa_dispatch.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {

namespace {

int Verdict(bool valid) {
  return valid ? 0 : -1;
}

// DER only: the INTEGERs of the SEQUENCE written minimally must give the same bytes.
bool IsCanonicalDERSignature(const uint8_t* signature, int32_t length, ByteString& r,
                             ByteString& s) {
  ByteString canonical;
  return ParseDERSignature(signature, length, r, s) &&
         BuildDERSignature(r.Bytes(), r.Length(), s.Bytes(), s.Length(), canonical) == 0 &&
         canonical.EqualsBytes(signature, length);
}

}  // namespace

int VerifyWithKeyEngine(const KeyHolder& key, const char* hashName, const uint8_t* data,
                        int32_t dataLength, const uint8_t* signature, int32_t signatureLength,
                        bool pss, int32_t saltLength, const char* mgfHashName) {
  if (key.keyType == kKeyEdDSA) {
    const ECKeyParts& ed = key.edParts;
    if (!ed.IsEdDSACurve()) return 508;
    EdDSAKeyParts parts{ed.curveId, ed.rawPrivate, ed.rawPublic};
    int32_t verdict = 0;
    int result = EdDSADispatchVerify(parts, data, dataLength, signature, signatureLength, &verdict,
                                     0, nullptr, 0);
    return result ? result : Verdict(verdict == 1);
  }
  ByteString digest;
  int result = DigestByName(data, dataLength, hashName, digest);
  if (result) return result;
  switch (key.keyType) {
    case kKeyRSA: {
      RSAEngine engine;
      if ((result = engine.SetKey(key.rsaParts)) != 0) return result;
      bool valid = false;
      result = pss ? engine.VerifyPSS(digest.Bytes(), digest.Length(), hashName, saltLength,
                                      signature, signatureLength, valid, mgfHashName)
                   : engine.Verify(digest.Bytes(), digest.Length(), hashName, signature,
                                   signatureLength, valid, false, 0, true);
      return result ? -1 : Verdict(valid);
    }
    case kKeyDSA: {
      DSAEngine engine;
      if ((result = engine.SetKey(key.dsaParts)) != 0) return result;
      ByteString r, s;
      if (!IsCanonicalDERSignature(signature, signatureLength, r, s)) return -1;
      // r || s, each half the size of q.
      int32_t qLength = key.dsaParts.q.Length();
      while (qLength > 0 && key.dsaParts.q.Bytes()[key.dsaParts.q.Length() - qLength] == 0)
        --qLength;
      ByteString fr, fs, joined;
      if (FitBytesToLength(r.Bytes(), r.Length(), qLength, fr) != 0 || fr.Length() != qLength ||
          FitBytesToLength(s.Bytes(), s.Length(), qLength, fs) != 0 || fs.Length() != qLength)
        return -1;
      joined.AppendString(fr);
      joined.AppendString(fs);
      bool valid = false;
      result =
          engine.Verify(digest.Bytes(), digest.Length(), joined.Bytes(), joined.Length(), valid);
      return result ? -1 : Verdict(valid);
    }
    case kKeyEC: {
      ByteString r, s;
      if (!IsCanonicalDERSignature(signature, signatureLength, r, s)) return -1;
      ECEngine engine;
      if ((result = engine.SetKey(key.ecParts)) != 0) return result;
      int32_t valid = 0;
      result = engine.Verify(digest.Bytes(), digest.Length(), signature, signatureLength, valid);
      return result ? -1 : Verdict(valid == 1);
    }
    default:
      return -1;
  }
}

int SignWithKeyEngine(const KeyHolder& key, const char* hashName, const uint8_t* data,
                      int32_t dataLength, ByteString& signature) {
  signature.Clear();
  if (key.keyType == kKeyEdDSA) {
    const ECKeyParts& ed = key.edParts;
    EdDSAKeyParts parts{ed.curveId, ed.rawPrivate, ed.rawPublic};
    return EdDSADispatchSign(parts, data, dataLength, signature, 0, nullptr, 0);
  }
  ByteString digest;
  int result = DigestByName(data, dataLength, hashName, digest);
  if (result) return result;
  switch (key.keyType) {
    case kKeyRSA: {
      RSAEngine engine;
      if ((result = engine.SetKey(key.rsaParts)) != 0) return result;
      return engine.Sign(digest.Bytes(), digest.Length(), hashName, signature, false, 0);
    }
    case kKeyDSA: {
      DSAEngine engine;
      if ((result = engine.SetKey(key.dsaParts)) != 0) return result;
      ByteString raw;
      if ((result = engine.Sign(digest.Bytes(), digest.Length(), raw)) != 0) return result;
      int32_t half = raw.Length() / 2;
      return BuildDERSignature(raw.Bytes(), half, raw.Bytes() + half, raw.Length() - half,
                               signature);
    }
    case kKeyEC: {
      ECEngine engine;
      if ((result = engine.SetKey(key.ecParts)) != 0) return result;
      ByteString raw;
      if ((result = engine.Sign(digest.Bytes(), digest.Length(), raw)) != 0) return result;
      int32_t half = raw.Length() / 2;
      return BuildDERSignature(raw.Bytes(), half, raw.Bytes() + half, raw.Length() - half,
                               signature);
    }
    default:
      return 272;
  }
}

}  // namespace tavrel
