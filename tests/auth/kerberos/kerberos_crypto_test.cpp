// The Kerberos encryption types against the published vectors of RFC 3961, 3962 and 8009, and
// against values computed with Python's hashlib, hmac and cryptography and with impacket's
// Kerberos profiles for the rest.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/hash/hash_test_support.h"
#include "crypto/kdf_keyed_ops.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

// Keys, salts and ciphertexts are written as hex in the tests; the length comes from the decoded
// byte count, so zero bytes inside are kept.
ByteString Hex(const std::string& hex) {
  const test::Bytes bytes = test::FromHex(hex);
  return ByteString(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Results are compared as hex text, so a failed expectation prints readable bytes. The expected
// strings are lower case and the comparison is exact.
std::string HexOf(const ByteString& s) {
  return test::ToHex(s.Bytes(), static_cast<size_t>(s.Length()));
}

// Takes the length from the string, not from a terminator. The tests with embedded zeros, such as
// the UTF-16LE passwords, depend on that.
ByteString Text(const std::string& text) {
  return ByteString(text.data(), static_cast<int32_t>(text.size()));
}

constexpr int32_t kAllTypes[] = {3, 23, 17, 18, 19, 20};

TEST(KerberosTypes, NamesSizesAndSupport) {
  const struct {
    int32_t type;
    const char* name;
    int32_t keyBytes;
  } kRows[] = {{3, "des-cbc-md5", 8},
               {23, "rc4-hmac", 16},
               {17, "aes128-cts-hmac-sha1-96", 16},
               {18, "aes256-cts-hmac-sha1-96", 32},
               {19, "aes128-cts-hmac-sha256-128", 16},
               {20, "aes256-cts-hmac-sha384-192", 32}};
  // Each row is checked in both directions, so the number and the name must map to each other.
  for (const auto& row : kRows) {
    EXPECT_STREQ(row.name, EncryptionTypeName(row.type));
    EXPECT_EQ(row.keyBytes, EncryptionTypeKeyLength(row.type));
    EXPECT_TRUE(IsSupportedEncryptionType(row.type));
    EXPECT_EQ(row.type, EncryptionTypeFromName(row.name));
  }
  // The name lookup ignores case.
  EXPECT_EQ(18, EncryptionTypeFromName("AES256-CTS-HMAC-SHA1-96"));
  // Numbers beside the supported ones, plus 0 and -1: the name falls back to a text that can be
  // printed, while the key length gives -1.
  for (int32_t other : {0, 1, 16, 21, 24, -1}) {
    EXPECT_STREQ("Unknown", EncryptionTypeName(other));
    EXPECT_EQ(-1, EncryptionTypeKeyLength(other));
    EXPECT_FALSE(IsSupportedEncryptionType(other));
  }
  // A real Kerberos name that is not supported gives the same -1 as a null pointer.
  EXPECT_EQ(-1, EncryptionTypeFromName("des3-cbc-sha1"));
  EXPECT_EQ(-1, EncryptionTypeFromName(nullptr));
}

TEST(KerberosPrimitives, NFoldVectors) {
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc3961-nfold.json");
  int checked = 0;
  for (const test::Json& t : root["tests"].items) {
    ByteString out;
    // The output size is given in bits, and the input is the text itself, not hex.
    ASSERT_EQ(0, NFold(static_cast<int32_t>(t["bits"].Number()), Text(t["input"].text), out));
    EXPECT_EQ(t["output"].text, HexOf(out)) << t["input"].text << " " << t["bits"].text;
    ++checked;
  }
  // The count guards against a vector file that yields fewer entries: with an empty list the loop
  // would pass without checking anything.
  EXPECT_EQ(11, checked);
  ByteString out;
  // Two refusals: an empty input, which leaves nothing to repeat, and 60 bits, which is not a
  // whole number of bytes.
  EXPECT_NE(0, NFold(64, ByteString(), out));
  EXPECT_NE(0, NFold(60, Text("x"), out));
}

TEST(KerberosPrimitives, CRC32HasNoInitialOrFinalComplement) {
  // zlib's CRC-32 with its complements undone (Python: crc32(d, 0xffffffff) ^ 0xffffffff).
  const struct {
    const char* data;
    const char* crc;
  } kRows[] = {{"foo", "33bc3273"},
               {"test0123456789", "d6883eb8"},
               {"MASSACHVSETTS INSTITVTE OF TECHNOLOGY", "f78041e3"},
               {"", "00000000"}};
  // Empty data gives zero with the complements as well, so the rows that hold data are the ones
  // that tell the two forms apart.
  for (const auto& row : kRows) {
    ByteString out;
    ASSERT_EQ(0, KerberosCRC32(Text(row.data), out));
    EXPECT_EQ(row.crc, HexOf(out)) << row.data;
  }
}

TEST(KerberosPrimitives, UInt32BothOrders) {
  ByteString out;
  // True selects big-endian, the order the string-to-key tests use for the iteration count; false
  // puts the low byte first.
  ASSERT_EQ(0, UInt32ToBytes(0x01020304, true, out));
  EXPECT_EQ("01020304", HexOf(out));
  ASSERT_EQ(0, UInt32ToBytes(0x01020304, false, out));
  EXPECT_EQ("04030201", HexOf(out));
}

TEST(KerberosPrimitives, CiphertextStealingVectors) {
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc3962.json");
  const test::Json& cts = root["cbc_cts"];
  const ByteString key = Hex(cts["key_hex"].text);
  const std::string plain = cts["plaintext_ascii"].text;
  int checked = 0;
  for (const test::Json& t : cts["tests"].items) {
    // Every vector encrypts a prefix of the same plaintext, so only the length varies from one to
    // the next.
    const ByteString input = Text(plain.substr(0, static_cast<size_t>(t["length"].Number())));
    ByteString cipher, back;
    ASSERT_EQ(0, AESCrypt(input, key, ByteString(), kModeCTS, true, cipher));
    EXPECT_EQ(t["ciphertext"].text, HexOf(cipher)) << t["length"].text;
    // Decryption must return exactly the input, with no padding left over, since ciphertext
    // stealing keeps the length of the data.
    ASSERT_EQ(0, AESCrypt(cipher, key, ByteString(), kModeCTS, false, back));
    EXPECT_TRUE(back.Equals(input));
    ++checked;
  }
  EXPECT_EQ(6, checked);
}

TEST(KerberosStringToKey, AESWithHMACSHA1Vectors) {
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc3962.json");
  int checked = 0;
  for (const test::Json& t : root["string_to_key"]["tests"].items) {
    const long iterations = t["iterations"].Number();
    ByteString parameters;
    // The iteration count travels as the string-to-key parameters, four bytes with the high byte
    // first: 1200 becomes 000004b0.
    ASSERT_EQ(0, UInt32ToBytes(static_cast<uint32_t>(iterations), true, parameters));
    // Long passphrases are stored as a character and a repeat count, the others as hex. The kind
    // of the JSON value decides which form is read.
    const test::Json& repeat = t["passphrase_repeat"];
    const ByteString password =
        repeat.kind == test::Json::kObject
            ? Text(std::string(static_cast<size_t>(repeat["count"].Number()),
                               repeat["char"].text[0]))
            : Hex(t["passphrase_hex"].text);
    const ByteString salt = Hex(t["salt_hex"].text);
    // One password, salt and count feed both key sizes, so each vector adds two checks; the 14
    // expected below stand for seven vectors.
    for (const auto& [type, field] : {std::pair<int32_t, const char*>{17, "aes128_key"},
                                      std::pair<int32_t, const char*>{18, "aes256_key"}}) {
      ByteString key;
      ASSERT_EQ(0, StringToKey(type, password, salt, parameters, key, nullptr));
      EXPECT_EQ(t[field].text, HexOf(key)) << field << " " << iterations;
      ++checked;
    }
  }
  EXPECT_EQ(14, checked);
}

TEST(KerberosStringToKey, AESWithHMACSHA2VectorsAndIterationParameters) {
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc8009.json");
  const std::string kPrefix[] = {"aes128-cts-hmac-sha256-128", "aes256-cts-hmac-sha384-192"};
  for (const test::Json& t : root["string_to_key"].items) {
    const int32_t type = EncryptionTypeFromName(t["enctype"].text.c_str());
    // The vector's salt is the prefixed one; the operation adds the prefix itself.
    const ByteString saltp = Hex(t["saltp_hex"].text);
    // The prefix is the type's name and one separator byte. For aes128-cts-hmac-sha256-128 that is
    // 26 + 1 = 27 bytes to cut off; leaving them in would apply the prefix twice.
    const int32_t prefix = static_cast<int32_t>(t["enctype"].text.size()) + 1;
    const ByteString salt(saltp.Bytes() + prefix, saltp.Length() - prefix);
    ByteString key;
    ASSERT_EQ(0, StringToKey(type, Text(t["passphrase_ascii"].text), salt, ByteString(), key,
                             nullptr));  // 32768 by default
    EXPECT_EQ(t["base_key"].text, HexOf(key)) << t["enctype"].text;
  }
  // The parameters' count holds also where the type's default differs (hashlib.pbkdf2_hmac and
  // hmac in Python).
  const struct {
    int32_t type;
    const char* parameters;
    const char* key;
  } kRows[] = {
      {19, "00001000", "2c2f8a8e14f7d851bbe55513605a0dde"},
      {19, "00010000", "4c655a55c7bdadb0b03b1e1d5da3f48a"},
      {20, "00001000", "eae7f7898f61ea4d8b5d08f4796e8e6815ba139fe176c8e0ecebeb6d43a5675a"},
  };
  // In decimal the counts are 4096 and 65536, one below and one above the default of 32768. If the
  // parameters were ignored, both type 19 rows would give the same key.
  for (const auto& row : kRows) {
    ByteString key;
    ASSERT_EQ(0, StringToKey(row.type, Text("password"), Text("ATHENA.MIT.EDUraeburn"),
                             Hex(row.parameters), key, nullptr));
    EXPECT_EQ(row.key, HexOf(key)) << row.type << " " << row.parameters;
  }
}

TEST(KerberosStringToKey, DESAndRC4) {
  // RFC 3961 A.2, the last two with the weak-key correction.
  const struct {
    const char* password;
    const char* salt;
    const char* key;
  } kDES[] = {{"password", "ATHENA.MIT.EDUraeburn", "cbf6bd5355a3868d"},
              {"potatoe", "WHITEHOUSE.GOVdanny", "df3d32a74fd92a01"},
              {"11119999", "AAAAAAAA", "984054d0f1a73e31"},
              {"NNNN6666", "FFFFAAAA", "c4bf6b25adf7a4f8"}};
  // Type 3 is run with empty parameters here; the salt follows the password in the text that is
  // folded into the key.
  for (const auto& row : kDES) {
    ByteString key;
    ASSERT_EQ(0, StringToKey(3, Text(row.password), Text(row.salt), ByteString(), key, nullptr));
    EXPECT_EQ(row.key, HexOf(key)) << row.password;
  }
  // A zero byte ends the text: what follows it, salt included, does not count.
  ByteString cut, whole;
  // The explicit length of 12 carries the zero and the three characters after it into the string.
  // This call has a salt and the next has none, so equal keys show that both the tail and the salt
  // were dropped.
  ASSERT_EQ(0, StringToKey(3, Text(std::string("password\0xyz", 12)), Text("SALT"), ByteString(),
                           cut, nullptr));
  ASSERT_EQ(0, StringToKey(3, Text("password"), ByteString(), ByteString(), whole, nullptr));
  EXPECT_TRUE(cut.Equals(whole));
  // rc4-hmac: MD4 of the UTF-16LE password (the NT hash of "password"); salt ignored.
  ByteString key;
  // The 16 bytes are the eight characters with a zero after each. StringToKey does not convert the
  // password for this type: the caller must pass UTF-16LE.
  ASSERT_EQ(0, StringToKey(23, Text(std::string("p\0a\0s\0s\0w\0o\0r\0d\0", 16)), Text("any"),
                           ByteString(), key, nullptr));
  EXPECT_EQ("8846f7eaee8fb117ad06bdd830b7586c", HexOf(key));
}

TEST(KerberosStringToKey, UnsupportedTypesAndHostileParameters) {
  TextString error;
  ByteString key;
  // An unsupported type is reported as 954, apart from the 202 used for bad parameters of a
  // supported one.
  EXPECT_EQ(954, StringToKey(16, Text("p"), Text("s"), ByteString(), key, &error));
  EXPECT_STREQ("Unsupported encryption type.", error.CStr());
  // The count comes from the KDC: zero, a short field or a count that would run for minutes
  // are refused before any work.
  for (const char* parameters : {"00000000", "0010", "ffffffff", "01000000"}) {
    // Cleared in each round, so that the text checked below must come from this call and not from
    // the one before.
    error.Clear();
    EXPECT_EQ(202, StringToKey(18, Text("p"), Text("s"), Hex(parameters), key, &error))
        << parameters;
    EXPECT_STREQ("Invalid string-to-key parameters.", error.CStr());
  }
}

TEST(KerberosKeys, DerivedKeyVectors) {
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc8009.json");
  for (const test::Json& t : root["key_derivation"].items) {
    const int32_t type = EncryptionTypeFromName(t["enctype"].text.c_str());
    const int32_t usage = static_cast<int32_t>(t["usage"].Number());
    ByteString ke, ki, kc;
    // Ke encrypts and Ki protects integrity; Kc, for checksums alone, comes from a separate call.
    // All three depend on the base key and the usage number.
    ASSERT_EQ(0, DeriveKeys(type, usage, Hex(t["base_key"].text), ke, ki));
    ASSERT_EQ(0, DeriveChecksumKey(type, usage, Hex(t["base_key"].text), kc));
    EXPECT_EQ(t["Ke"].text, HexOf(ke));
    EXPECT_EQ(t["Ki"].text, HexOf(ki));
    EXPECT_EQ(t["Kc"].text, HexOf(kc));
  }
  ByteString ke, ki;
  // Deriving Ke and Ki is refused for rc4-hmac with the same 954 as an unsupported type, although
  // type 23 itself is supported.
  EXPECT_EQ(954, DeriveKeys(23, 2, Hex("00"), ke, ki));
}

TEST(KerberosEncryption, RFC8009VectorsAndTheirDecryption) {
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc8009.json");
  const test::Json& enc = root["encryption"];
  int checked = 0;
  // The encryption vectors are grouped by type name and hold no key, so the base key is taken from
  // the key derivation entry of the same type.
  for (const test::Json& derivation : root["key_derivation"].items) {
    const std::string name = derivation["enctype"].text;
    const int32_t type = EncryptionTypeFromName(name.c_str());
    const ByteString base = Hex(derivation["base_key"].text);
    for (const test::Json& t : enc[name].items) {
      ByteString cipher, back;
      // Encryption normally starts with a random confounder; fixing it makes the ciphertext
      // repeatable and comparable with the vector. Usage 2 is the one the vectors were made for.
      ASSERT_EQ(0, KerberosEncryptWithConfounder(type, Hex(t["plaintext"].text), base, 2,
                                                 Hex(t["confounder"].text), cipher, nullptr));
      // The expected message is the AES output followed by the truncated HMAC, which fixes the
      // order of the two parts.
      EXPECT_EQ(t["aes_output"].text + t["hmac"].text, HexOf(cipher)) << name;
      ASSERT_EQ(0, KerberosDecrypt(type, cipher, base, 2, back, nullptr));
      EXPECT_EQ(t["plaintext"].text, HexOf(back));
      ++checked;
    }
  }
  EXPECT_EQ(8, checked);
  for (const test::Json& t : root["checksum"].items) {
    // The checksum entries carry a type name of another form, so the hash in it selects the
    // encryption type: sha256 means 19, otherwise 20.
    const int32_t type = t["type"].text.find("sha256") != std::string::npos ? 19 : 20;
    ByteString mac;
    // Here Kc is given directly, so the HMAC and its truncation are tested without key derivation.
    ASSERT_EQ(0, TruncatedHMAC(type, Hex(t["plaintext"].text), Hex(t["Kc"].text), mac));
    EXPECT_EQ(t["checksum"].text, HexOf(mac));
  }
}

TEST(KerberosEncryption, RC4AndDESAgainstPython) {
  // Computed with Python's hmac, a plain RC4 and cryptography's DES (as TripleDES K|K|K).
  const ByteString confounder = Hex("0102030405060708");
  ByteString cipher, back;
  // The result has 38 bytes: a 16-byte checksum, the 8-byte confounder and the 14 bytes of text.
  // There is no padding, since RC4 is a stream cipher.
  ASSERT_EQ(0, KerberosEncryptWithConfounder(23, Text("hello kerberos"),
                                             Hex("8846f7eaee8fb117ad06bdd830b7586c"), 9, confounder,
                                             cipher, nullptr));
  EXPECT_EQ("58e20546d845c615d5603d664ff1cf798c5d3de7a3f5e5123878daf3a8d4e3429bcce697bfae",
            HexOf(cipher));  // usage 9 is taken as 8
  ByteString same;
  ASSERT_EQ(0, KerberosEncryptWithConfounder(23, Text("hello kerberos"),
                                             Hex("8846f7eaee8fb117ad06bdd830b7586c"), 8, confounder,
                                             same, nullptr));
  EXPECT_TRUE(same.Equals(cipher));
  // The message made for usage 9 also opens under usage 3, so 3 is mapped to 8 as well.
  ASSERT_EQ(0,
            KerberosDecrypt(23, cipher, Hex("8846f7eaee8fb117ad06bdd830b7586c"), 3, back, nullptr));
  EXPECT_EQ("hello kerberos", std::string(back.CStr(), static_cast<size_t>(back.Length())));

  // A buffer of whole blocks gets 8 zero bytes; one 3 bytes short of a block gets 03 03 03; the
  // padding stays at the end of what decryption gives.
  const struct {
    const char* plain;
    const char* cipher;
    const char* back;
  } kDES[] = {{"12345678",
               "39b8ed5a17c327d26df720609c2c16c704eadf4dad1fd488821a32a0fa8414261e5321f284841447",
               "31323334353637380000000000000000"},
              {"abcde", "39b8ed5a17c327d2f91107279a153fa70d129899e91a0ee0b0479291157101b4",
               "6162636465030303"}};
  // Confounder and MD5 checksum take 24 bytes in front. Eight characters then make 24 + 8 + 8 = 40
  // bytes and five make 24 + 5 + 3 = 32. Both rows begin with the same cipher block, because the
  // confounder and key are the same.
  for (const auto& row : kDES) {
    ASSERT_EQ(0, KerberosEncryptWithConfounder(3, Text(row.plain), Hex("cbf6bd5355a3868d"), 0,
                                               confounder, cipher, nullptr));
    EXPECT_EQ(row.cipher, HexOf(cipher)) << row.plain;
    ASSERT_EQ(0, KerberosDecrypt(3, cipher, Hex("cbf6bd5355a3868d"), 0, back, nullptr));
    EXPECT_EQ(row.back, HexOf(back));
  }
}

// impacket's rc4-hmac and des-cbc-md5 profiles as a second implementation: the same keys from the
// same passwords, the same rc4-hmac ciphertexts for a fixed confounder, and each side opens the
// other's output for every key usage the client and acceptor use. impacket pads DES with zeros
// where we pad with the count, so the DES ciphertexts are compared by decrypting.
TEST(KerberosEncryption, RC4AndDESAgainstImpacket) {
  const test::PeerDir dir("kerberos-impacket-crypto");
  // Sent as hex because the peer's input is made of lines with fields split at blanks.
  const std::string password = HexOf(Text("password")), salt = HexOf(Text("ATHENA.MIT.EDUraeburn"));
  const int32_t kUsages[] = {1, 2, 3, 7, 8, 11, 12, 22, 23, 24, 25};
  const std::string kPlains[] = {"", "abcde", "12345678", "a message of twenty-one"};
  const ByteString confounder = Hex("f1e2d3c4b5a69788");
  // The caller hands rc4-hmac its password as UTF-16LE.
  auto passwordOf = [](int32_t type) {
    return type == 23 ? Text(std::string("p\0a\0s\0s\0w\0o\0r\0d\0", 16)) : Text("password");
  };
  // What has to be remembered for each encryption until the peer answers: the inputs, our
  // ciphertext, what we decrypt from it and the number of the answer line.
  struct Expect {
    int32_t type, usage;
    size_t line;
    std::string plain;
    ByteString key, ours, ownBack;
  };
  std::vector<Expect> rows;
  std::string input;
  // Counts the request lines written so far. The peer answers line for line, so this is also the
  // index of the next answer.
  size_t count = 0;
  for (int32_t type : {23, 3}) {
    input += "key " + std::to_string(type) + " " + password + " " + salt + "\n";
    ++count;
    ByteString key;
    ASSERT_EQ(0, StringToKey(type, passwordOf(type), Text("ATHENA.MIT.EDUraeburn"), ByteString(),
                             key, nullptr));
    for (int32_t usage : kUsages)
      for (const std::string& plain : kPlains) {
        // The zero for line is a placeholder until the request is written and its number is known.
        Expect row{type, usage, 0, plain, key, ByteString(), ByteString()};
        ASSERT_EQ(0, KerberosEncryptWithConfounder(type, Text(plain), key, usage, confounder,
                                                   row.ours, nullptr));
        ASSERT_EQ(0, KerberosDecrypt(type, row.ours, key, usage, row.ownBack, nullptr));
        // An empty plaintext is written as a dash: an empty field would vanish when the line is
        // split and shift the ones after it.
        input += "enc " + std::to_string(type) + " " + HexOf(key) + " " + std::to_string(usage) +
                 " " + HexOf(confounder) + " " + (plain.empty() ? "-" : HexOf(Text(plain))) + " " +
                 HexOf(row.ours) + "\n";
        row.line = count++;
        rows.push_back(row);
      }
  }
  // Checksums: the key-less CRC-32 and MD5 of types 3 and 23, the keyed ones of 17 and 18.
  const ByteString data = Text("checksum me, 0123456789");
  // kind is the checksum type that KerberosChecksum reports; the peer is told it together with the
  // encryption type.
  struct Sum {
    int32_t type, kind, usage;
    ByteString key, ours;
  };
  std::vector<Sum> sums;
  for (int32_t type : {3, 23, 17, 18}) {
    for (int32_t usage : {6, 23, 25}) {
      Sum sum{type, 0, usage, ByteString(), ByteString()};
      ASSERT_EQ(0, StringToKey(type, passwordOf(type), Text("ATHENA.MIT.EDUraeburn"), ByteString(),
                               sum.key, nullptr));
      ASSERT_EQ(0, KerberosChecksum(type, usage, sum.key, data, sum.ours, &sum.kind));
      input += "sum " + std::to_string(sum.kind) + " " + HexOf(sum.key) + " " +
               std::to_string(usage) + " " + HexOf(data) + " " + std::to_string(type) + "\n";
      sums.push_back(sum);
    }
  }
  {
    // The inner block closes the file, and so flushes it, before the peer is started on it.
    std::ofstream out(dir.Host("input.txt"));
    out << input;
  }
  const std::vector<std::string> lines =
      test::PeerLines(dir, "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/peers/krb_crypto_peer.py " + dir.Unix("input.txt"));
  // Two key lines, 2 x 11 x 4 = 88 encryptions and 4 x 3 = 12 checksums make 102 answers. This
  // must be an ASSERT, since the lines are indexed below without further checks.
  ASSERT_EQ(2 + rows.size() + sums.size(), lines.size()) << "python3-impacket is needed";
  EXPECT_EQ("key " + HexOf(rows.front().key), lines[0]);
  // The second key line follows the first key line and half of the encryptions: 1 + 88 / 2 = 45.
  EXPECT_EQ("key " + HexOf(rows.back().key), lines[1 + rows.size() / 2]);
  for (const Expect& row : rows) {
    const std::string line = lines[row.line];
    SCOPED_TRACE(std::to_string(row.type) + " usage " + std::to_string(row.usage) + " " + line);
    std::istringstream fields(line);
    std::string tag, theirs, theirBack;
    fields >> tag >> theirs >> theirBack;
    ASSERT_EQ("enc", tag);
    // What impacket makes of ours is what we make of ours.
    EXPECT_EQ(row.ownBack.IsEmpty() ? "-" : HexOf(row.ownBack), theirBack);
    ByteString back;
    // The other direction: the peer's ciphertext for the same plaintext must pass our integrity
    // check.
    ASSERT_EQ(0, KerberosDecrypt(row.type, Hex(theirs), row.key, row.usage, back, nullptr));
    // With the confounder fixed and no padding, rc4-hmac leaves no freedom, so the two ciphertexts
    // must be identical.
    if (row.type == 23) {
      EXPECT_EQ(HexOf(row.ours), theirs);
      EXPECT_EQ(row.plain, std::string(back.CStr(), static_cast<size_t>(back.Length())));
    } else {
      // Our DES decryption keeps impacket's zero padding at the end.
      ASSERT_GE(back.Length(), static_cast<int32_t>(row.plain.size()));
      EXPECT_EQ(row.plain, std::string(back.CStr(), row.plain.size()));
      for (int32_t i = static_cast<int32_t>(row.plain.size()); i < back.Length(); ++i)
        EXPECT_EQ(0, back.Bytes()[i]);
      // The 8-byte confounder and 16-byte checksum are whole blocks themselves, so the rest must
      // be too: the 23-character message comes back as 24 bytes, one of them zero.
      EXPECT_EQ(0, (8 + 16 + back.Length()) % 8);
    }
  }
  for (size_t i = 0; i < sums.size(); ++i) {
    SCOPED_TRACE(std::to_string(sums[i].type) + " usage " + std::to_string(sums[i].usage));
    // The checksum answers start after all key and encryption lines, so count, no longer changed
    // since those were written, is their base.
    EXPECT_EQ("sum " + HexOf(sums[i].ours), lines[count + i]);
  }
}

TEST(KerberosEncryption, EveryTypeRoundTripsAndRefusesTampering) {
  const std::string plain = "The quick brown fox jumps over the lazy dog, 0123456789.";
  for (int32_t type : kAllTypes) {
    SCOPED_TRACE(type);
    ByteString key;
    // The parameters ask for two iterations, which keeps the key derivation of the AES types
    // quick; the strength of the key does not matter here.
    ASSERT_EQ(0, StringToKey(type, Text("secret"), Text("EXAMPLE.COMuser"), Hex("00000002"), key,
                             nullptr));
    ByteString wrong(key);
    // The lowest bit of a DES key byte is parity and does not affect the cipher. Flipping 0x40
    // changes the effective key for every type, DES included.
    wrong.Bytes()[0] ^= 0x40;
    // Lengths around the 16-byte AES block, with the empty message and one of several blocks,
    // reach the different tail cases of ciphertext stealing.
    for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), plain.size()}) {
      const ByteString input = Text(plain.substr(0, length));
      ByteString cipher, back;
      TextString error;
      ASSERT_EQ(0, KerberosEncrypt(type, input, key, 3, cipher, nullptr));
      ASSERT_EQ(0, KerberosDecrypt(type, cipher, key, 3, back, nullptr));
      // DES decryption keeps its padding, so only the first input.Length() bytes are compared
      // there. For the other types the full result is compared, and a longer one fails.
      const int32_t compare = type == 3 ? input.Length() : back.Length();
      EXPECT_TRUE(back.Length() >= input.Length() &&
                  ByteString(back.Bytes(), compare).Equals(input));
      EXPECT_EQ(953, KerberosDecrypt(type, cipher, wrong, 3, back, &error));
      EXPECT_STREQ("Integrity check error.", error.CStr());
      // The buffer held the plaintext of the successful call just before, so this shows that a
      // failed decryption empties it.
      EXPECT_EQ(0, back.Length());
      if (type != 3) {  // the key usage is not used by des-cbc-md5
        // Usage 11 is chosen because rc4-hmac treats some usages alike: 3 and 9 both act as 8, so
        // those would still open the message.
        EXPECT_EQ(953, KerberosDecrypt(type, cipher, key, 11, back, nullptr));
      }
      ByteString flipped(cipher);
      // One changed bit in the middle of the message must be caught, whichever part of the layout
      // it falls in for the given length.
      flipped.Bytes()[flipped.Length() / 2] ^= 1;
      EXPECT_EQ(953, KerberosDecrypt(type, flipped, key, 3, back, nullptr));
    }
    // Too short for confounder and checksum (and for DES not whole blocks): 953 before the
    // cipher runs.
    const int32_t shortest = type == 3    ? 24
                             : type == 23 ? 24
                                          : 16 + (type == 20   ? 24
                                                  : type == 19 ? 16
                                                               : 12);
    for (int32_t length : {0, 1, shortest - 1}) {
      ByteString cipher, back;
      ASSERT_EQ(0, cipher.SetLength(length));
      EXPECT_EQ(953, KerberosDecrypt(type, cipher, key, 3, back, nullptr)) << length;
    }
    if (type == 3) {
      ByteString cipher, back;
      // 33 bytes are more than the minimum of 24 but not a multiple of 8, so this reaches the
      // block check and not the length check.
      ASSERT_EQ(0, cipher.SetLength(33));
      EXPECT_EQ(953, KerberosDecrypt(type, cipher, key, 3, back, nullptr));
    }
  }
  ByteString out;
  TextString error;
  // Unsupported types are told apart from damaged messages by the code: 954 here, 953 above. The
  // error text may be left out by passing null.
  EXPECT_EQ(954, KerberosEncrypt(1, Text("x"), Text("k"), 3, out, &error));
  EXPECT_STREQ("Unsupported encryption type.", error.CStr());
  EXPECT_EQ(954, KerberosDecrypt(24, Text("x"), Text("k"), 3, out, nullptr));
}

TEST(KerberosChecksum, TypesAndKeys) {
  const ByteString data = Text("checksum me");
  ByteString a, b;
  int32_t kind = -1;
  ASSERT_EQ(0, KerberosChecksum(3, 6, Hex("cbf6bd5355a3868d"), data, a, &kind));
  // Another key and another usage than the call before; the null shows that the kind need not be
  // asked for.
  ASSERT_EQ(0, KerberosChecksum(3, 7, Hex("0101010101010101"), data, b, nullptr));
  // Checksum type 1 is CRC-32, which explains the 4 bytes.
  EXPECT_EQ(1, kind);
  EXPECT_EQ(4, a.Length());
  EXPECT_TRUE(a.Equals(b));  // no key, no usage
  // Checksum type 7 is plain MD5, hence 16 bytes.
  ASSERT_EQ(0, KerberosChecksum(23, 6, Hex("00"), data, a, &kind));
  EXPECT_EQ(7, kind);
  EXPECT_EQ(16, a.Length());
  // AES: the Kc of the usage; usage 0 means 6.
  const test::Json root = test::ReadJsonVectors("transcribed/kerberos-rfc8009.json");
  // The first derivation entry supplies a base key for the type 19 call and the unknown type at
  // the end.
  const ByteString base = Hex(root["key_derivation"].items[0]["base_key"].text);
  const struct {
    int32_t type, kind, size;
  } kRows[] = {{17, 15, 12}, {18, 16, 12}, {19, 19, 16}, {20, 20, 24}};
  // The checksum's type number differs from the encryption type for 17 and 18, which give 15 and
  // 16, and equals it for 19 and 20.
  for (const auto& row : kRows) {
    ByteString key;
    ASSERT_EQ(0, StringToKey(row.type, Text("pw"), Text("salt"), Hex("00000001"), key, nullptr));
    ASSERT_EQ(0, KerberosChecksum(row.type, 0, key, data, a, &kind));
    ASSERT_EQ(0, KerberosChecksum(row.type, 6, key, data, b, nullptr));
    EXPECT_EQ(row.kind, kind);
    EXPECT_EQ(row.size, a.Length());
    EXPECT_TRUE(a.Equals(b));
    ByteString kc, expected;
    // Builds the checksum a second time from its two steps, Kc for usage 6 and then the truncated
    // HMAC, to show that KerberosChecksum does nothing beyond them.
    ASSERT_EQ(0, DeriveChecksumKey(row.type, 6, key, kc));
    ASSERT_EQ(0, TruncatedHMAC(row.type, data, kc, expected));
    EXPECT_TRUE(a.Equals(expected));
  }
  ASSERT_EQ(0, KerberosChecksum(19, 6, base, Hex("000102030405060708090a0b0c0d0e0f1011121314"), a,
                                nullptr));
  EXPECT_NE("", HexOf(a));
  // An unknown type is not an error here, unlike in encryption: the call returns 0 with an empty
  // checksum and kind 0. Callers must look at those to notice. Both variables held other values
  // before, so the call must have reset them.
  EXPECT_EQ(0, KerberosChecksum(99, 6, base, data, a, &kind));
  EXPECT_EQ(0, a.Length());
  EXPECT_EQ(0, kind);
}

}  // namespace
}  // namespace tavrel
