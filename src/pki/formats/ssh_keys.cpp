// The SSH public key blob, fingerprints and openssh-key-v1 private keys.
#include "pki/formats/ssh_keys.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/text/byte_buffer.h"
#include "crypto/cipher/bcrypt_pbkdf.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "pki/formats/ssh_wire.h"
#include "pubkey/constant_time.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

// Converts between KeyHolder and the SSH wire forms, built on length-prefixed strings. Parsing
// reads a type name first and lets it choose which fields follow; encoding writes the same fields
// back, and the fingerprint hashes that encoding. The openssh-key-v1 reader checks the header,
// derives a key if the file names bcrypt, decrypts the private section and compares its two check
// numbers before reading the key. The string, curve point and AES helpers also serve the PuTTY
// reader, so changes to them reach both formats.
const char* const kSSHCurveNames[3] = {"nistp256", "nistp384", "nistp521"};

// The index found is the curveId used throughout: 0 for nistp256, 1 for nistp384, 2 for nistp521.
// The EdDSA branches use 3 and 4, so the table cannot grow without a clash.
int32_t SSHCurveId(const ByteString& name) {
  for (int32_t i = 0; i < 3; ++i) {
    if (name.EqualsNoCase(kSSHCurveNames[i])) return i;
  }
  return -1;
}

// Reads strings into the parts; any failure is 280.
int ReadSSHStrings(ByteBuffer& buffer, ByteString* const* parts, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // Parts read before a failure keep their new values, so the caller must go by the result and
    // not by the parts.
    if (buffer.ReadString(*parts[i]) != 0) return kResultSSHKey;
  }
  return 0;
}

int ReadSSHECPoint(ByteBuffer& buffer, ECKeyParts& ec) {
  ByteString curveName, point;
  if (buffer.ReadString(curveName) != 0 || buffer.ReadString(point) != 0) return kResultSSHKey;
  // The curve is set before the point because SetPublicPoint interprets the bytes for that curve;
  // the cached curve pointer is dropped since it may belong to an earlier id.
  ec.curveId = SSHCurveId(curveName);
  ec.curve = nullptr;
  if (ec.curveId < 0) return kResultSSHKey;
  return ec.SetPublicPoint(point.Bytes(), point.Length()) == 0 ? 0 : kResultSSHKey;
}

namespace {

// The fields of a public blob after its type name.
int ReadPublicFields(ByteBuffer& buffer, const ByteString& type, KeyHolder& out) {
  const char* name = type.CStr();
  if (!std::strcmp(name, "ssh-rsa")) {
    ByteString* parts[] = {&out.rsaParts.e, &out.rsaParts.n};
    // keyType is set before the fields are read, so after a failure the holder may name a type
    // whose parts are incomplete.
    out.keyType = kKeyRSA;
    return ReadSSHStrings(buffer, parts, 2);
  }
  if (!std::strcmp(name, "ssh-dss")) {
    DSAKeyParts& d = out.dsaParts;
    ByteString* parts[] = {&d.p, &d.q, &d.g, &d.y};
    out.keyType = kKeyDSA;
    return ReadSSHStrings(buffer, parts, 4);
  }
  if (type.StartsWith("ecdsa-sha2-")) {
    out.keyType = kKeyEC;
    return ReadSSHECPoint(buffer, out.ecParts);
  }
  if (!std::strcmp(name, "ssh-ed25519") || !std::strcmp(name, "ssh-ed448")) {
    out.keyType = kKeyEdDSA;
    out.edParts.curveId = std::strcmp(name, "ssh-ed25519") == 0 ? 3 : 4;
    out.edParts.curve = nullptr;
    return buffer.ReadString(out.edParts.rawPublic) == 0 ? 0 : kResultSSHKey;
  }
  return kResultSSHKey;
}

// Writes the shortest SSH mpint: leading zeros go, and one zero byte is put back if the top bit is
// set, as the number would otherwise read as negative. The bytes 00 80 give start 1 and pad true,
// so length 2, then 00 80; 00 7f gives length 1, then 7f.
int WriteMPInt(ByteBuffer& out, const ByteString& number) {
  int32_t start = 0;
  while (start < number.Length() && number.Bytes()[start] == 0) ++start;
  // Zero or an empty number leaves start at the end; the range test then prevents a read past the
  // data, and a bare length of 0 is written.
  bool pad = start < number.Length() && (number.Bytes()[start] & 0x80);
  int result = out.WriteUInt32(static_cast<uint32_t>(number.Length() - start + (pad ? 1 : 0)));
  if (!result && pad) result = out.WriteByte(0);
  return result ? result : out.WriteBytes(number.CStr(), start, number.Length() - start);
}

int WriteText(ByteBuffer& out, const char* text) {
  return out.WriteBlockCStr(text);
}

}  // namespace

int DecryptSSHAES(const ByteString& key, const ByteString& iv, bool ctr, ByteString& data) {
  CryptoProvider provider;
  // Padding is left in place because SSH key formats fill the last block in their own way; the
  // callers read by field length and leave the filler alone.
  int result = provider.SelectCipher(0, key.Bytes(), key.Length(), iv.Bytes(), iv.Length(), 1,
                                     ctr ? kModeCTR : kModeCBC, kPaddingNone, 2, "");
  if (result) return result;
  ByteString input, plain;
  // The ciphertext is copied first, so data is replaced only after the decryption has succeeded.
  if ((result = input.AssignString(data)) != 0) return result;
  int32_t length = input.Length();
  result = provider.Cipher()->Decrypt(input.Bytes(), 0, length, plain, 1);
  return result ? result : data.AssignString(plain);
}

int ParseSSHPublicKey(const void* data, int32_t length, KeyHolder& out) {
  if (!data || length <= 0) return kResultSSHKey;
  ByteBuffer buffer;
  ByteString type;
  int result = buffer.AssignBytes(data, 0, length);
  if (result) return result;
  // Text falls through to the second form because its first four letters make an impossible
  // length: "ssh-" reads as 0x7373682d, about 1.9 billion bytes.
  if (buffer.ReadString(type) != 0 || type.IsEmpty()) {
    // The one-line text: type, base64 blob, comment.
    ByteString text(static_cast<const char*>(data), length);
    text.TrimWhitespace();
    int32_t blank = text.FindChar(' ', 0);
    if (blank < 0) return kResultSSHKey;
    ByteString blob(text.CStr() + blank + 1, text.Length() - blank - 1);
    blob.TrimWhitespace();
    int32_t end = blob.FindChar(' ', 0);
    // Cuts off the comment. From "ssh-rsa AAAA note" the first blank leaves "AAAA note" and this
    // one leaves "AAAA"; without a comment there is no second blank and nothing to cut.
    if (end >= 0) blob.SetLength(end);
    if (Base64Decode(blob, false, false, true) < 0 || blob.IsEmpty()) return kResultSSHKey;
    if ((result = buffer.AssignBytes(blob.CStr(), 0, blob.Length())) != 0) return result;
    // The type is taken from the blob again; the word at the start of the line is not compared
    // with it.
    if (buffer.ReadString(type) != 0) return kResultSSHKey;
  }
  return ReadPublicFields(buffer, type, out);
}

int EncodeSSHPublicKey(KeyHolder& key, ByteString& out) {
  ByteBuffer blob;
  int result = 0;
  switch (key.keyType) {
    case kKeyRSA:
      result = WriteText(blob, "ssh-rsa");
      if (!result) result = WriteMPInt(blob, key.rsaParts.e);
      if (!result) result = WriteMPInt(blob, key.rsaParts.n);
      break;
    case kKeyDSA: {
      const ByteString* parts[] = {&key.dsaParts.p, &key.dsaParts.q, &key.dsaParts.g,
                                   &key.dsaParts.y};
      result = WriteText(blob, "ssh-dss");
      for (const ByteString* part : parts) {
        if (!result) result = WriteMPInt(blob, *part);
      }
      break;
    }
    case kKeyEC: {
      ECKeyParts& ec = key.ecParts;
      // Guards the table lookup below, as curveId may be negative or name a curve outside the
      // three.
      if (ec.curveId < 0 || ec.curveId > 2) return kResultSSHKey;
      ByteString type("ecdsa-sha2-"), point;
      type.AppendCStr(kSSHCurveNames[ec.curveId]);
      if (ec.EncodePublicPoint(false, point) != 0) return kResultSSHKey;
      result = WriteText(blob, type.CStr());
      // The curve appears twice in the blob, once inside the type name and once as a field of its
      // own, which ReadSSHECPoint reads back.
      if (!result) result = WriteText(blob, kSSHCurveNames[ec.curveId]);
      if (!result) result = blob.WriteBlockString(point);
      break;
    }
    case kKeyEdDSA:
      if (!key.edParts.IsEdDSACurve()) return kResultSSHKey;
      result = WriteText(blob, key.edParts.curveId == 3 ? "ssh-ed25519" : "ssh-ed448");
      if (!result) result = blob.WriteBlockString(key.edParts.rawPublic);
      break;
    default:
      // Another key type is no error: the result is that of Clear and the output is empty, which
      // SSHPublicKeyFingerprint tests for.
      return out.Clear();
  }
  if (result) return result;
  return out.Assign(blob.Data(), blob.Size());
}

int SSHPublicKeyFingerprint(KeyHolder& key, ByteString& out, const char* hashName) {
  ByteString blob, digest;
  int result = out.Clear();
  if (!result) result = EncodeSSHPublicKey(key, blob);
  if (result || blob.IsEmpty()) return result;
  if ((result = ComputeHashByName(hashName, blob.CStr(), blob.Length(), digest)) != 0)
    return result;
  static const char kDigits[] = "0123456789abcdef";
  for (int32_t i = 0; i < digest.Length() && !result; ++i) {
    // The colon goes before every byte but the first, so a 16-byte MD5 digest gives 32 digits and
    // 15 colons, 47 characters.
    if (i) result = out.AppendByte(':');
    if (!result) result = out.AppendByte(kDigits[digest.Bytes()[i] >> 4]);
    if (!result) result = out.AppendByte(kDigits[digest.Bytes()[i] & 15]);
  }
  return result;
}

int ReadOpenSSHPrivateKey(KeyHolder& out, const void* data, int32_t length, const char* password,
                          ByteString* errorText) {
  static const char kMagic[] = "openssh-key-v1";  // with its zero byte: 15 bytes
  // The length is tested first so that memcmp does not read past the data; 15 includes the zero
  // byte that ends the magic.
  if (!data || length < 15 || std::memcmp(data, kMagic, 15) != 0) return kResultSSHKey;
  ByteBuffer buffer;
  int result = buffer.AssignBytes(data, 15, length - 15);
  if (result) return result;
  ByteString cipher, kdf, options, salt, publicBlob;
  if (buffer.ReadString(cipher) != 0 || buffer.ReadString(kdf) != 0 ||
      buffer.ReadString(options) != 0)
    return kResultSSHKey;
  bool bcrypt = !kdf.EqualsNoCase("none");
  uint32_t rounds = 0, count = 0;
  if (bcrypt) {
    if (!kdf.EqualsNoCase("bcrypt")) return kResultSSHKey;
    // The options string is itself a small buffer holding the salt as a string and then the round
    // count.
    ByteBuffer kdfOptions;
    if (kdfOptions.AssignBytes(options.CStr(), 0, options.Length()) != 0 ||
        kdfOptions.ReadString(salt) != 0 || kdfOptions.ReadUInt32(&rounds) != 0)
      return kResultSSHKey;
    // The work of bcrypt grows with the rounds, so the file's number is checked before BcryptPBKDF
    // sees it. The comparison is unsigned, so values above 0x7fffffff are refused too.
    if (rounds < 1 || rounds > static_cast<uint32_t>(MaxBcryptRounds())) {
      if (errorText) errorText->AssignCStr("bcrypt rounds above the limit of 1000.");
      return kResultSSHKey;
    }
  }
  // Files with more than one key are refused. The public blob is read to get past it; the key is
  // filled from the private section.
  if (buffer.ReadUInt32(&count) != 0 || count != 1 || buffer.ReadString(publicBlob) != 0)
    return kResultSSHKey;
  WipingString section;
  if (buffer.ReadString(section) != 0) return kResultSSHKey;
  if (bcrypt) {
    ByteString lower(cipher);
    lower.ToLower();
    bool cbc = lower.Contains("-cbc"), ctr = lower.Contains("-ctr");
    if (!lower.StartsWith("aes") || (!cbc && !ctr)) return kResultSSHKey;
    WipingString key;
    ByteString iv;
    if ((result = BcryptPBKDF(password ? password : "", "bcrypt", salt.Bytes(), salt.Length(),
                              static_cast<int32_t>(rounds), key, iv)) != 0)
      return result;
    if (section.Length() % 16 != 0) return kResultSSHKey;
    if ((result = DecryptSSHAES(key, iv, ctr, section)) != 0) return result;
  }
  ByteBuffer inner;
  if ((result = inner.AssignBytes(section.CStr(), 0, section.Length())) != 0) return result;
  uint32_t check1 = 0, check2 = 0;
  // The writer puts the same random number here twice. A wrong password yields unrelated values,
  // which agree by chance about once in 2^32 tries.
  if (inner.ReadUInt32(&check1) != 0 || inner.ReadUInt32(&check2) != 0) return kResultSSHKey;
  if (check1 != check2) {
    if (errorText)
      errorText->AssignCStr("Error decoding key: The specified password is not correct.");
    return kResultSSHKey;
  }
  ByteString type;
  if (inner.ReadString(type) != 0) return kResultSSHKey;
  ByteString lowerType(type);
  lowerType.ToLower();
  const char* name = lowerType.CStr();
  if (!std::strcmp(name, "ssh-rsa")) {
    RSAKeyParts& r = out.rsaParts;
    // Here n comes before e, the reverse of the public blob, so the two part lists must not be
    // swapped.
    ByteString* parts[] = {&r.n, &r.e, &r.d, &r.qi, &r.p, &r.q};
    if ((result = ReadSSHStrings(inner, parts, 6)) != 0) return result;
    out.keyType = kKeyRSA;
    return r.ComputeCRT();
  }
  if (!std::strcmp(name, "ssh-dss")) {
    DSAKeyParts& d = out.dsaParts;
    ByteString* parts[] = {&d.p, &d.q, &d.g, &d.y, &d.x};
    out.keyType = kKeyDSA;
    return ReadSSHStrings(inner, parts, 5);
  }
  if (lowerType.StartsWith("ecdsa-sha2-")) {
    out.keyType = kKeyEC;
    ECKeyParts& ec = out.ecParts;
    ByteString d;
    if ((result = ReadSSHECPoint(inner, ec)) != 0) return result;
    if (inner.ReadString(d) != 0) return kResultSSHKey;
    // The mpint to the coordinate size, as the other key forms hold it.
    return FitBytesToLength(d.Bytes(), d.Length(), CurveFieldSize(ec.curveId), ec.d);
  }
  if (!std::strcmp(name, "ssh-ed25519") || !std::strcmp(name, "ssh-ed448")) {
    ECKeyParts& ed = out.edParts;
    bool is25519 = std::strcmp(name, "ssh-ed25519") == 0;
    ed.curveId = is25519 ? 3 : 4;
    ed.curve = nullptr;
    ByteString both, comment;
    if (inner.ReadString(ed.rawPublic) != 0 || inner.ReadString(both) != 0) return kResultSSHKey;
    // The second string holds the private seed followed by the public key: 32 + 32 bytes for
    // Ed25519, 57 + 57 for Ed448. Only the first half is kept as rawPrivate.
    int32_t size = is25519 ? 32 : 57;
    if (both.Length() < size) return kResultSSHKey;
    if ((result = ed.rawPrivate.Assign(both.CStr(), size)) != 0) return result;
    out.keyType = kKeyEdDSA;
    // The comment is optional: if it cannot be read the key is still returned with result 0, but a
    // failure to store it is passed up.
    if (inner.ReadString(comment) == 0) result = out.SetAttribute("Comment", comment.CStr());
    return result;
  }
  return kResultSSHKey;
}

}  // namespace tavrel
