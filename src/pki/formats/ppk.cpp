// ReadPPK: PuTTY private key files of versions 2 (SHA-1 key and MAC) and 3 (Argon2 key, HMAC-
// SHA-256 MAC).
#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "core/text/byte_buffer.h"
#include "crypto/crypto_provider.h"
#include "crypto/hash/argon2.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "pki/formats/ssh_keys.h"
#include "pki/formats/ssh_wire.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

// Parses a PuTTY key text into a KeyHolder in one forward pass. LineReader hands out the headers
// in file order, the password becomes the cipher key, IV and MAC key held in PPKKeys, and the
// private block is decrypted in place. The MAC covers the decrypted bytes, so derivation,
// decryption and MAC check have to stay in that order. Once the MAC matches, the two blobs are
// split into key numbers, and the type name inside the public blob picks the branch.
const char kPPKPasswordText[] = "Error decoding key: The specified password is not correct.";

namespace {

constexpr int32_t kMaxArgon2Lanes = 16;

int Fail(ByteString* errorText, const char* text, int code) {
  if (errorText) errorText->AssignCStr(text);
  return code;
}

// The lines of the text, each trimmed; Next gives false past the last one.
class LineReader {
 public:
  // Keeps a reference, so the string has to outlive the reader and stay unchanged while lines are
  // read.
  explicit LineReader(const ByteString& text) : text_(text) {}
  bool Next(ByteString& line) {
    if (position_ >= text_.Length()) return false;
    int32_t end = text_.FindChar('\n', position_);
    // The last line may lack its line break. For "a\nb" the first call takes offset 0 up to 1, the
    // second 2 up to 3; position_ is then 4, past the length of 3, and the next call gives false.
    if (end < 0) end = text_.Length();
    bool ok = line.Assign(text_.CStr() + position_, end - position_) == 0;
    position_ = end + 1;
    return ok && line.TrimSpace() == 0;
  }
  // The value of a header line that begins with its name.
  bool Header(const char* name, ByteString& value) {
    ByteString line;
    // The line is used up even when the name does not match, so headers must be asked for in file
    // order and a miss cannot be retried under another name.
    if (!Next(line) || !line.StartsWith(name)) return false;
    int32_t colon = line.FindChar(':', 0);
    if (colon < 0) return false;
    return value.Assign(line.CStr() + colon + 1, line.Length() - colon - 1) == 0 &&
           value.TrimSpace() == 0;
  }
  // The header with its line count, then that many lines joined.
  bool Block(const char* name, ByteString& joined) {
    ByteString count, line;
    if (!Header(name, count)) return false;
    int32_t n = count.ToInt();
    // A count of 0 is accepted and gives an empty string; ReadPPK refuses empty key blocks itself.
    if (n < 0 || joined.Clear() != 0) return false;
    for (int32_t i = 0; i < n; ++i) {
      // A count larger than the number of lines left fails here when Next runs out, so the text
      // bounds the loop rather than the number in the file.
      if (!Next(line) || joined.AppendString(line) != 0) return false;
    }
    return true;
  }

 private:
  const ByteString& text_;
  int32_t position_ = 0;
};

int AppendSSHString(ByteBuffer& out, const ByteString& value) {
  return out.WriteBlockString(value);
}

bool Is(const ByteString& value, const char* text) {
  return std::strcmp(value.CStr(), text) == 0;
}

bool SameBytes(const ByteString& a, const ByteString& b) {
  if (a.Length() != b.Length()) return false;
  // Differences are gathered over the whole length instead of returning at the first one, so the
  // time taken does not tell where a wrong MAC departs from the right one.
  uint8_t difference = 0;
  for (int32_t i = 0; i < a.Length(); ++i) difference |= a.Bytes()[i] ^ b.Bytes()[i];
  return difference == 0;
}

// The values are the type numbers Argon2 itself defines and go to Argon2DeriveKey as they are; -1
// marks an unknown name.
int32_t Argon2TypeOf(const ByteString& name) {
  if (Is(name, "Argon2d")) return 0;
  if (Is(name, "Argon2i")) return 1;
  if (Is(name, "Argon2id")) return 2;
  return -1;
}

// For an unencrypted file the cipher key and IV stay empty; in version 3 the MAC key does too, so
// that HMAC runs with an empty key.
struct PPKKeys {
  WipingString cipherKey, iv, macKey;
};

int DeriveVersion2(const char* password, bool encrypted, PPKKeys& keys) {
  const int32_t length = static_cast<int32_t>(std::strlen(password));
  WipingString input, digest;
  int result = 0;
  if (encrypted) {
    // Each round hashes a four-byte big-endian counter (0, then 1) followed by the password.
    // Assign starts the input afresh, so the second round does not include the first.
    for (uint8_t counter = 0; counter < 2 && !result; ++counter) {
      const char prefix[4] = {0, 0, 0, static_cast<char>(counter)};
      result = input.Assign(prefix, 4);
      if (!result) result = input.Append(password, length);
      if (!result) result = ComputeHashByName("SHA1", input.CStr(), input.Length(), digest);
      if (!result) result = keys.cipherKey.AppendString(digest);
    }
    // Two SHA-1 digests give 40 bytes, and AES-256 takes the first 32.
    if (!result) result = keys.cipherKey.SetLength(32);
    if (!result) result = keys.iv.AppendRepeated(0, 16);
  }
  if (!result) result = input.AssignCStr("putty-private-key-file-mac-key");
  // Without encryption the MAC key comes from the fixed text alone, so a password passed for a
  // plain file does not upset the check.
  if (!result && encrypted) result = input.Append(password, length);
  if (!result) result = ComputeHashByName("SHA1", input.CStr(), input.Length(), keys.macKey);
  return result;
}

}  // namespace

int ReadPPK(KeyHolder& out, const char* text, int32_t length, const char* password,
            ByteString* errorText) {
  if (!text || length < 1) return kResultSSHKey;
  if (!password) password = "";
  ByteString copy;
  int result = copy.Assign(text, length);
  if (!result) result = copy.TrimSpace();
  if (result) return result;
  LineReader lines(copy);
  ByteString first, type, encryption, comment, publicText, macText;
  WipingString privateText;
  if (!lines.Next(first)) return kResultSSHKey;
  int version = first.StartsWith("PuTTY-User-Key-File-3")   ? 3
                : first.StartsWith("PuTTY-User-Key-File-2") ? 2
                                                            : 0;
  int32_t colon = first.FindChar(':', 0);
  if (!version || colon < 0) return kResultSSHKey;
  // This type from the first line goes into the MAC only; the key is read by the type name in the
  // public blob.
  if ((result = type.Assign(first.CStr() + colon + 1, first.Length() - colon - 1)) != 0 ||
      (result = type.TrimSpace()) != 0)
    return result;
  if (!lines.Header("Encryption", encryption) ||
      !(Is(encryption, "aes256-cbc") || Is(encryption, "none")) ||
      !lines.Header("Comment", comment) || !lines.Block("Public-Lines", publicText))
    return kResultSSHKey;
  const bool encrypted = Is(encryption, "aes256-cbc");
  int32_t argonType = -1, memory = 0, passes = 0, lanes = 0;
  ByteString salt;
  // The Argon2 headers are looked for only in this case and stand between the public and private
  // blocks, so they must be consumed before Private-Lines is asked for.
  if (version == 3 && encrypted) {
    if (IsFIPSModeOn())
      return Fail(errorText,
                  "Cannot open certificate store: PPK version 3 is not supported in FIPS "
                  "compliance mode.",
                  kResultFIPSRefusedSSH);
    ByteString kdf, value;
    if (!lines.Header("Key-Derivation", kdf) || (argonType = Argon2TypeOf(kdf)) < 0)
      return kResultSSHKey;
    if (!lines.Header("Argon2-Memory", value)) return kResultSSHKey;
    memory = value.ToInt();
    if (!lines.Header("Argon2-Passes", value)) return kResultSSHKey;
    passes = value.ToInt();
    if (!lines.Header("Argon2-Parallelism", value)) return kResultSSHKey;
    lanes = value.ToInt();
    if (!lines.Header("Argon2-Salt", salt) || HexDecodeInPlace(salt) != 0) return kResultSSHKey;
    // The costs come from the file and are checked before any derivation, since they decide how
    // much memory and time Argon2DeriveKey will take.
    if (memory < 1 || memory > MaxArgon2MemoryKiB() || passes < 1 || passes > MaxArgon2Passes() ||
        lanes < 1 || lanes > kMaxArgon2Lanes)
      return Fail(errorText,
                  "Argon2 parameters above the limits of 1 GiB of memory, 100 passes and 16 "
                  "lanes.",
                  kResultSSHKey);
  }
  if (!lines.Block("Private-Lines", privateText) || !lines.Header("Private-MAC", macText) ||
      publicText.IsEmpty() || privateText.IsEmpty() || macText.IsEmpty())
    return kResultSSHKey;
  if (Base64Decode(publicText, false, false, true) != 0 ||
      Base64Decode(privateText, false, false, true) != 0)
    return kResultSSHKey;

  PPKKeys keys;
  if (version == 2) {
    result = DeriveVersion2(password, encrypted, keys);
  } else if (encrypted) {
    WipingString derived;
    // One run gives 80 bytes, cut up below as 32 for the cipher key (0 to 31), 16 for the IV (32
    // to 47) and 32 for the MAC key (48 to 79).
    result = Argon2DeriveKey(argonType, password, static_cast<int32_t>(std::strlen(password)),
                             salt.CStr(), salt.Length(), passes, memory, lanes, 80, derived,
                             nullptr, 0, nullptr, 0);
    if (!result) result = keys.cipherKey.Assign(derived.CStr(), 32);
    if (!result) result = keys.iv.Assign(derived.CStr() + 32, 16);
    if (!result) result = keys.macKey.Assign(derived.CStr() + 48, 32);
  }
  if (result) return result;
  if (encrypted) {
    // CBC without padding removal needs whole 16-byte blocks. Filler at the end of the last block
    // stays in privateText, is covered by the MAC and is left unread by the field readers.
    if (privateText.Length() % 16 != 0) return Fail(errorText, kPPKPasswordText, kResultSSHKey);
    if ((result = DecryptSSHAES(keys.cipherKey, keys.iv, false, privateText)) != 0) return result;
  }
  // The order and the length-prefixed form of these five strings are fixed by the format; a change
  // to either makes every file fail the check.
  ByteBuffer macInput;
  WipingString mac;
  result = AppendSSHString(macInput, type);
  if (!result) result = AppendSSHString(macInput, encryption);
  if (!result) result = AppendSSHString(macInput, comment);
  if (!result) result = AppendSSHString(macInput, publicText);
  if (!result) result = AppendSSHString(macInput, privateText);
  if (!result)
    result = ComputeHMACByName(version == 2 ? "HMAC-SHA1" : "HMAC-SHA256", keys.macKey.CStr(),
                               keys.macKey.Length(), macInput.Data(), macInput.Size(), mac);
  if (result) return result;
  // Decryption itself cannot notice a wrong password, so it shows up here as a MAC mismatch. A
  // plain file has no password to blame and gets the code without the text.
  if (HexDecodeInPlace(macText) != 0 || !SameBytes(mac, macText))
    return encrypted ? Fail(errorText, kPPKPasswordText, kResultSSHKey) : kResultSSHKey;

  ByteBuffer pub, priv;
  ByteString publicType;
  if ((result = pub.AssignBytes(publicText.CStr(), 0, publicText.Length())) != 0 ||
      (result = priv.AssignBytes(privateText.CStr(), 0, privateText.Length())) != 0)
    return result;
  auto fieldError = [&]() { return Fail(errorText, kPPKPasswordText, kResultSSHKey); };
  if (pub.ReadString(publicType) != 0) return fieldError();
  const char* name = publicType.CStr();
  if (!std::strcmp(name, "ssh-rsa")) {
    RSAKeyParts& r = out.rsaParts;
    ByteString* publicParts[] = {&r.e, &r.n};
    // The private blob has no CRT exponents, hence the ComputeCRT call once all the parts are in
    // place.
    ByteString* privateParts[] = {&r.d, &r.p, &r.q, &r.qi};
    if (ReadSSHStrings(pub, publicParts, 2) != 0 || ReadSSHStrings(priv, privateParts, 4) != 0)
      return fieldError();
    out.keyType = kKeyRSA;
    return r.ComputeCRT();
  }
  if (!std::strcmp(name, "ssh-dss")) {
    DSAKeyParts& d = out.dsaParts;
    ByteString* publicParts[] = {&d.p, &d.q, &d.g, &d.y};
    ByteString* privateParts[] = {&d.x};
    if (ReadSSHStrings(pub, publicParts, 4) != 0 || ReadSSHStrings(priv, privateParts, 1) != 0)
      return fieldError();
    out.keyType = kKeyDSA;
    return 0;
  }
  if (!std::strcmp(name, "ssh-ed25519") || !std::strcmp(name, "ssh-ed448")) {
    if (IsFIPSModeOn())
      return Fail(errorText,
                  "Cannot open certificate store: EdDSA is not supported in FIPS compliance "
                  "mode.",
                  kResultFIPSRefusedSSH);
    ECKeyParts& ed = out.edParts;
    ed.curveId = std::strcmp(name, "ssh-ed25519") == 0 ? 3 : 4;
    ed.curve = nullptr;
    if (pub.ReadString(ed.rawPublic) != 0 || priv.ReadString(ed.rawPrivate) != 0)
      return fieldError();
    out.keyType = kKeyEdDSA;
    return 0;
  }
  if (!std::strcmp(name, "ecdsa-sha2-nistp256") || !std::strcmp(name, "ecdsa-sha2-nistp384") ||
      !std::strcmp(name, "ecdsa-sha2-nistp521")) {
    ECKeyParts& ec = out.ecParts;
    ByteString d;
    if (ReadSSHECPoint(pub, ec) != 0 || priv.ReadString(d) != 0) return fieldError();
    out.keyType = kKeyEC;
    // An mpint varies in length: a 32-byte value with its top bit set takes 33 bytes with a
    // leading zero, a small one fewer than 32. ec.d holds the field size instead.
    return FitBytesToLength(d.Bytes(), d.Length(), CurveFieldSize(ec.curveId), ec.d);
  }
  return kResultSSHKey;
}

}  // namespace tavrel
