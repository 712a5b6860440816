// The CNG path of ML-KEM through a recording KEM table whose functions work with the own
// implementation: the names, blobs and call order it is given, and the results it returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cng_functions.h"
#include "pubkey/mlkem/mlkem.h"
#include "pubkey/mlkem/mlkem_internal.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel {
namespace {

using plat::BcryptHandle;
using plat::NtStatus;
using plat::WideText;

// Stands in for the KEM functions of CNG to show what the ML-KEM code hands to them and what it
// makes of their answers. The fake functions log their names in call order, keep the strings and
// blobs they get, and compute real keys, ciphertexts and secrets with the own implementation. They
// share one Recorder: a parameter set name arrives by property or import blob, fixes the
// parameters, and the later calls work with the key stored there. The fixture swaps the function
// table before each test and restores it afterwards, so the fakes work only while a test runs.
struct Recorder {
  std::vector<std::string> calls;
  std::u16string algorithm, property, setName, importType;
  std::vector<uint8_t> importedBlob;
  MLKEMParams params;
  ByteString dk, ek;  // the key the fake holds
  int destroyed = 0;
};
// The table holds plain function pointers with no room for a context argument, so the fakes find
// their recorder through this global. It is null outside SetUp and TearDown.
Recorder* g_rec = nullptr;

// Made-up values that are compared but not dereferenced. The two differ so that an algorithm
// handle passed where a key belongs is noticed.
BcryptHandle const kAlgorithm = reinterpret_cast<BcryptHandle>(0x100);
BcryptHandle const kKey = reinterpret_cast<BcryptHandle>(0x200);

// Builds the blob layout: three 32-bit fields for magic, name length and key length, then the
// UTF-16 name with its terminator, then the key.
std::vector<uint8_t> Blob(uint32_t magic, const std::u16string& name, const ByteString& key) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v) {
    // Low byte first, so the magic 0x524B4C4D comes out as the bytes 4D 4C 4B 52.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The length counts bytes and includes the terminator: "1024" gives (4 + 1) * 2 = 10. The two
  // zero bytes pushed after the name are that terminator.
  const uint32_t nameBytes = static_cast<uint32_t>((name.size() + 1) * 2);
  put(magic);
  put(nameBytes);
  put(static_cast<uint32_t>(key.Length()));
  for (char16_t c : name) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), key.Bytes(), key.Bytes() + key.Length());
  return b;
}

NtStatus TAVREL_SYSAPI Open(BcryptHandle* h, WideText alg, WideText impl, uint32_t) {
  g_rec->calls.push_back("open");
  g_rec->algorithm = alg;
  EXPECT_EQ(impl, nullptr);
  *h = kAlgorithm;
  return 0;
}
NtStatus TAVREL_SYSAPI Close(BcryptHandle, uint32_t) {
  return 0;
}
NtStatus TAVREL_SYSAPI Generate(BcryptHandle alg, BcryptHandle* key, uint32_t length, uint32_t) {
  g_rec->calls.push_back("generate");
  EXPECT_EQ(alg, kAlgorithm);
  // No key length is given here, because the parameter set is chosen by a property before the pair
  // is finalized.
  EXPECT_EQ(length, 0u);
  *key = kKey;
  return 0;
}
NtStatus TAVREL_SYSAPI SetProperty(BcryptHandle, WideText name, uint8_t* value, uint32_t size,
                                   uint32_t) {
  // The size goes into the log entry, so the expected "set 10" also checks that the terminator of
  // "1024" is counted.
  g_rec->calls.push_back("set " + std::to_string(size));
  g_rec->property = name;
  g_rec->setName = reinterpret_cast<const char16_t*>(value);
  return 0;
}
NtStatus TAVREL_SYSAPI Finalize(BcryptHandle, uint32_t) {
  g_rec->calls.push_back("finalize");
  // The name set by SetProperty is parsed here, so finalizing without it would make stoi throw.
  // Narrowing the characters is harmless since the names are digits.
  const int32_t set = std::stoi(std::string(g_rec->setName.begin(), g_rec->setName.end()));
  g_rec->params.Init(set);
  // A fixed seed is enough, as the tests compare the returned keys with those kept in the
  // recorder.
  uint8_t seed[64] = {7};
  return MLKEMKeyGen(g_rec->params, seed, 64, g_rec->dk, g_rec->ek);
}
NtStatus TAVREL_SYSAPI Export(BcryptHandle, BcryptHandle, WideText type, uint8_t* out,
                              uint32_t size, uint32_t* result, uint32_t) {
  const std::u16string t = type;
  const bool priv = t == u"MLKEMPRIVATEBLOB";
  const auto blob =
      Blob(priv ? 0x524B4C4D : 0x504B4C4D, g_rec->setName, priv ? g_rec->dk : g_rec->ek);
  *result = static_cast<uint32_t>(blob.size());
  // A call without a buffer only asks for the size and is not logged, so the log shows one entry
  // for each exported key.
  if (!out) return 0;
  g_rec->calls.push_back(priv ? "export private" : "export public");
  if (size < blob.size()) return static_cast<NtStatus>(0xC0000023);
  std::copy(blob.begin(), blob.end(), out);
  return 0;
}
NtStatus TAVREL_SYSAPI Import(BcryptHandle alg, BcryptHandle, WideText type, BcryptHandle* key,
                              const uint8_t* blob, uint32_t size, uint32_t) {
  EXPECT_EQ(alg, kAlgorithm);
  g_rec->importType = type;
  g_rec->importedBlob.assign(blob, blob + size);
  g_rec->calls.push_back("import");
  // Two bytes suffice for these lengths; 1184, for example, is stored as A0 04.
  const uint32_t nameBytes = blob[4] | (blob[5] << 8);
  const uint32_t keyBytes = blob[8] | (blob[9] << 8);
  // A blob without a name is refused before anything is parsed or stored, but after the call was
  // logged.
  if (nameBytes == 0) return static_cast<NtStatus>(0xC000000D);  // no set name
  g_rec->setName = reinterpret_cast<const char16_t*>(blob + 12);
  const int32_t set = std::stoi(std::string(g_rec->setName.begin(), g_rec->setName.end()));
  g_rec->params.Init(set);
  ByteString& target = g_rec->importType == u"MLKEMPRIVATEBLOB" ? g_rec->dk : g_rec->ek;
  // The key starts after the 12-byte header and the name, at offset 20 for "768". Whether it lands
  // in dk or ek depends on the blob type.
  target.Assign(blob + 12 + nameBytes, static_cast<int32_t>(keyBytes));
  *key = kKey;
  return 0;
}
NtStatus TAVREL_SYSAPI GetProperty(BcryptHandle, WideText name, uint8_t* out, uint32_t size,
                                   uint32_t* result, uint32_t) {
  const std::u16string n = name;
  g_rec->calls.push_back(n == u"KEMSharedSecretLength" ? "get secret length"
                                                       : "get ciphertext length");
  // The secret has 32 bytes for each set, while the ciphertext size depends on the parameters, so
  // a key must have been imported before this call.
  const uint32_t value =
      n == u"KEMSharedSecretLength" ? 32u : static_cast<uint32_t>(g_rec->params.ctSize);
  EXPECT_EQ(size, 4u);
  std::memcpy(out, &value, 4);
  *result = 4;
  return 0;
}
NtStatus TAVREL_SYSAPI Encapsulate(BcryptHandle, uint8_t* secret, uint32_t secretLength,
                                   uint32_t* secretResult, uint8_t* ct, uint32_t ctLength,
                                   uint32_t* ctResult, uint32_t) {
  g_rec->calls.push_back("encapsulate");
  uint8_t m[32] = {3};
  ByteString c, k;
  // Needs the ek that Import stored. An error of the own implementation is handed on as the
  // status.
  if (int e = MLKEMEncaps(g_rec->params, g_rec->ek.Bytes(), g_rec->ek.Length(), m, 32, c, k)) {
    return e;
  }
  // Checks that the caller sized its buffers by the two lengths it had asked for, before they are
  // filled.
  EXPECT_EQ(secretLength, 32u);
  EXPECT_EQ(ctLength, static_cast<uint32_t>(c.Length()));
  std::memcpy(secret, k.Bytes(), 32);
  std::memcpy(ct, c.Bytes(), c.Length());
  *secretResult = 32;
  *ctResult = static_cast<uint32_t>(c.Length());
  return 0;
}
NtStatus TAVREL_SYSAPI Decapsulate(BcryptHandle, const uint8_t* ct, uint32_t ctLength,
                                   uint8_t* secret, uint32_t secretLength, uint32_t* result,
                                   uint32_t) {
  g_rec->calls.push_back("decapsulate");
  ByteString k;
  // Works with the dk from the private import; with the matching ciphertext the secret equals the
  // one from encapsulation.
  if (int e = MLKEMDecaps(g_rec->params, g_rec->dk.Bytes(), g_rec->dk.Length(), ct,
                          static_cast<int32_t>(ctLength), k)) {
    return e;
  }
  EXPECT_EQ(secretLength, 32u);
  std::memcpy(secret, k.Bytes(), 32);
  *result = 32;
  return 0;
}
NtStatus TAVREL_SYSAPI Destroy(BcryptHandle key) {
  EXPECT_EQ(key, kKey);
  // Counted so that the tests can tell whether key handles are released.
  ++g_rec->destroyed;
  return 0;
}

// Puts the recording functions into the KEM table and the real table back afterwards.
class MLKEMCNG : public testing::Test {
 protected:
  void SetUp() override {
    // The table must be saved before it is overwritten, as TearDown restores it from this member.
    saved_ = plat::CngKEMTable();
    g_rec = &rec_;
    plat::CngKEMFunctions& t = plat::CngKEMTable();
    // Starting from an empty table means that a function not replaced below is null instead of the
    // system's own.
    t = plat::CngKEMFunctions();
    t.module = reinterpret_cast<plat::SysHandle>(0x1);
    t.BCryptOpenAlgorithmProvider = Open;
    t.BCryptCloseAlgorithmProvider = Close;
    t.BCryptGetProperty = GetProperty;
    t.BCryptSetProperty = SetProperty;
    t.BCryptGenerateKeyPair = Generate;
    t.BCryptFinalizeKeyPair = Finalize;
    t.BCryptExportKey = Export;
    t.BCryptImportKeyPair = Import;
    t.BCryptDestroyKey = Destroy;
    t.BCryptEncapsulate = Encapsulate;
    t.BCryptDecapsulate = Decapsulate;
  }
  void TearDown() override {
    plat::CngKEMTable() = saved_;
    g_rec = nullptr;
  }
  plat::CngKEMFunctions saved_;
  Recorder rec_;
};

TEST_F(MLKEMCNG, GenerationExportsBothKeysAfterTheHeaderAndName) {
  ASSERT_TRUE(plat::IsCNGKEMAvailable());
  ByteString dk, ek;
  ASSERT_EQ(MLKEMGenerateKeyPair(1024, dk, ek), 0);
  EXPECT_EQ(rec_.algorithm, u"ML-KEM");
  EXPECT_EQ(rec_.property, u"ParameterSetName");
  EXPECT_EQ(rec_.setName, u"1024");
  // Equality shows that the header and name were cut off: for "1024" the key starts at byte 12 +
  // 10 = 22.
  EXPECT_TRUE(dk.Equals(rec_.dk));
  EXPECT_TRUE(ek.Equals(rec_.ek));
  EXPECT_EQ(ek.Length(), 1568);
  // The order matters: the set name must be in place before finalizing, and there is nothing to
  // export until then.
  const std::vector<std::string> expected = {"open",     "generate",       "set 10",
                                             "finalize", "export private", "export public"};
  EXPECT_EQ(rec_.calls, expected);
  EXPECT_EQ(rec_.destroyed, 1);
  // The handle stays open: a second generation does not open it again.
  rec_.calls.clear();
  ASSERT_EQ(MLKEMGenerateKeyPair(512, dk, ek), 0);
  EXPECT_EQ(rec_.calls.front(), "generate");
  EXPECT_EQ(rec_.setName, u"512");
  EXPECT_EQ(MLKEMGenerateKeyPair(300, dk, ek), kResultMLKEMBadParameterSet);
}

TEST_F(MLKEMCNG, EncapsulationAndDecapsulationImportTheirBlobs) {
  MLKEMParams p;
  ASSERT_EQ(p.Init(768), 0);
  uint8_t seed[64] = {9};
  ByteString dk, ek, ct, k1, k2;
  // The pair is made by the own implementation directly, so the log begins with the calls of the
  // encapsulation.
  ASSERT_EQ(MLKEMKeyGen(p, seed, 64, dk, ek), 0);
  ASSERT_EQ(MLKEMEncapsulate(ek.Bytes(), ek.Length(), ct, k1), 0);
  EXPECT_EQ(rec_.importType, u"MLKEMPUBLICBLOB");
  const std::vector<uint8_t> header(rec_.importedBlob.begin(), rec_.importedBlob.begin() + 20);
  // Read in groups: the magic, 8 name bytes, the key length a0040000 for 1184, then "768" in
  // UTF-16 with its terminator.
  EXPECT_EQ(test::BytesHex(header.data(), 20), "4d4c4b5008000000a00400003700360038000000");
  EXPECT_EQ(rec_.importedBlob.size(), 12u + 8u + 1184u);
  EXPECT_EQ(ct.Length(), 1088);
  ASSERT_EQ(MLKEMDecapsulate(dk.Bytes(), dk.Length(), ct.Bytes(), ct.Length(), k2), 0);
  EXPECT_EQ(rec_.importType, u"MLKEMPRIVATEBLOB");
  EXPECT_EQ(rec_.importedBlob[0], 0x4D);
  EXPECT_EQ(rec_.importedBlob[3], 0x52);  // "MLKR"
  EXPECT_TRUE(k1.Equals(k2));
  // One handle for each of the two operations; an imported key is not kept for the next call.
  EXPECT_EQ(rec_.destroyed, 2);
  // Decapsulation asks for the secret length but not the ciphertext length, since it is given the
  // ciphertext. The algorithm is opened once for both operations.
  const std::vector<std::string> expected = {
      "open",        "import", "get secret length", "get ciphertext length",
      "encapsulate", "import", "get secret length", "decapsulate"};
  EXPECT_EQ(rec_.calls, expected);
  // A key of no set's length goes without a name, and CNG's refusal comes back unchanged.
  EXPECT_EQ(MLKEMEncapsulate(ek.Bytes(), 1000, ct, k1), static_cast<int>(0xC000000D));
}

}  // namespace
}  // namespace tavrel
