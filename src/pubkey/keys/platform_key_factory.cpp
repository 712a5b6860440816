#include "pubkey/keys/platform_key_factory.h"

#include <new>

namespace tavrel {
namespace {

constexpr int kNo = kResultPlatformKeyUnavailable;

class UnavailableRSAKey : public RSAKey {
 public:
  RSAKeyParts& GetParts() override { return parts_; }
  int SetParts(const RSAKeyParts&) override { return kNo; }
  int Generate(int32_t, RSAKeyParts&) override { return kNo; }
  int Verify(const uint8_t*, int32_t, const uint8_t*, int32_t, const char*, int32_t& valid, bool,
             int32_t, bool) override {
    valid = 0;
    return kNo;
  }
  int Sign(const uint8_t*, int32_t, const char*, ByteString&, bool, int32_t) override {
    return kNo;
  }
  int Encrypt(const uint8_t*, int32_t, ByteString&, bool, const uint8_t*, int32_t, const char*,
              const char*) override {
    return kNo;
  }
  int Decrypt(const uint8_t*, int32_t, ByteString&, bool, const uint8_t*, int32_t, const char*,
              const char*) override {
    return kNo;
  }
  int Clear() override { return 0; }
  // Without CNG nothing can be derived; a key with nothing to derive is left as it is.
  int CompleteParts(RSAKeyParts& parts) override {
    const bool canDerive =
        !parts.e.IsEmpty() && !parts.n.IsEmpty() && !parts.p.IsEmpty() && !parts.q.IsEmpty();
    const bool missing =
        parts.d.IsEmpty() || parts.dp.IsEmpty() || parts.dq.IsEmpty() || parts.qi.IsEmpty();
    return canDerive && missing ? kNo : 0;
  }

 private:
  RSAKeyParts parts_;
};

class UnavailableDSAKey : public DSAKey {
 public:
  DSAKeyParts& GetParts() override { return parts_; }
  int SetParts(const DSAKeyParts&) override { return kNo; }
  int Generate(int32_t, DSAKeyParts&) override { return kNo; }
  int Verify(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t& valid) override {
    valid = 0;
    return kNo;
  }
  int Sign(const uint8_t*, int32_t, ByteString&) override { return kNo; }
  int Clear() override { return 0; }

 private:
  DSAKeyParts parts_;
};

class UnavailableECKey : public ECKey {
 public:
  ECKeyParts& GetParts() override { return parts_; }
  int SetParts(const ECKeyParts&) override { return kNo; }
  int Verify(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t& valid) override {
    valid = 0;
    return kNo;
  }
  int Sign(const uint8_t*, int32_t, ByteString&) override { return kNo; }
  int EdDSAVerify(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t& valid, int,
                  const uint8_t*, int32_t) override {
    valid = 0;
    return kNo;
  }
  int EdDSASign(const uint8_t*, int32_t, ByteString&, int, const uint8_t*, int32_t) override {
    return kNo;
  }
  int DeriveKey(const ECKeyParts&, int32_t, ByteString&, const uint8_t*, int32_t, const uint8_t*,
                int32_t, const uint8_t*, int32_t) override {
    return kNo;
  }
  int DeriveKeyConcat(const ECKeyParts&, const char*, const uint8_t*, int32_t, const uint8_t*,
                      int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*,
                      int32_t, ByteString&) override {
    return kNo;
  }
  int CompletePublicPart(ECKeyParts&) override { return kNo; }

 private:
  ECKeyParts parts_;
};

// Written at start-up (or by tests), read afterwards.
PlatformKeyFactory g_factory;

}  // namespace

void SetPlatformKeyFactory(const PlatformKeyFactory& factory) {
  g_factory = factory;
}

RSAKey* NewPlatformRSAKey() {
  return g_factory.createRSA ? g_factory.createRSA() : new (std::nothrow) UnavailableRSAKey;
}

DSAKey* NewPlatformDSAKey() {
  return g_factory.createDSA ? g_factory.createDSA() : new (std::nothrow) UnavailableDSAKey;
}

ECKey* NewPlatformECKey() {
  return g_factory.createEC ? g_factory.createEC() : new (std::nothrow) UnavailableECKey;
}

int GeneratePlatformECKey(int32_t curveId, ECKeyParts& out) {
  return g_factory.generateEC ? g_factory.generateEC(curveId, out) : kNo;
}

}  // namespace tavrel
