// ReadSSH2PrivateKey: the body of an "SSH2 ENCRYPTED PRIVATE KEY" block (magic 0x3f6ff9eb,
// key type, cipher, key data of bit-count numbers).
#include <cstring>

#include "core/codec/base64.h"
#include "core/text/byte_buffer.h"
#include "pki/formats/pem.h"
#include "pki/formats/ssh_keys.h"
#include "pki/formats/ssh_wire.h"
#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

// Unwraps the block in layers: optional base64, an outer header with magic, key type and cipher
// name, then the key data, decrypted if the cipher name asks for it. The key type prefix then
// selects the RSA, DSA or EC layout, whose numbers are read in sequence into the KeyHolder. The
// parts the block does not carry are computed last from those just read.
constexpr uint32_t kSSH2Magic = 0x3f6ff9eb;

int ReadNumbers(ByteBuffer& buffer, ByteString* const* parts, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (buffer.ReadBitCountMPInt(*parts[i]) != 0) return kResultSSHKey;
  }
  return 0;
}

}  // namespace

int ReadSSH2PrivateKey(KeyHolder& out, const void* data, int32_t length, const char* password) {
  if (!data || length < 1) return kResultSSHKey;
  WipingString bytes;
  int result = bytes.Assign(data, length);
  if (result) return result;
  // Both forms are accepted: text that looks like base64 is decoded in place, anything else is
  // taken as binary and has to pass the magic check.
  if (LooksLikeBase64(bytes.CStr(), bytes.Length()) && Base64Decode(bytes, false, false, true) != 0)
    return kResultSSHKey;
  ByteBuffer buffer;
  if ((result = buffer.AssignBytes(bytes.CStr(), 0, bytes.Length())) != 0) return result;
  uint32_t magic = 0, total = 0;
  ByteString keyType, cipher;
  WipingString keyData;
  if (buffer.ReadUInt32(&magic) != 0 || magic != kSSH2Magic || buffer.ReadUInt32(&total) != 0 ||
      total < 1 || total > 0x7fffffff || buffer.ReadString(keyType) != 0 ||
      buffer.ReadString(cipher) != 0 || buffer.ReadString(keyData) != 0)
    return kResultSSHKey;
  const char* name = cipher.CStr();
  if (!std::strcmp(name, "DES-EDE3-CBC") || !std::strcmp(name, "3des-cbc") ||
      !std::strcmp(name, "DES-EDE3-CFB") || !std::strcmp(name, "AES-128-CBC")) {
    // A null password counts as an empty one. Failure codes of PBEDecrypt are passed up unchanged,
    // not turned into 280.
    if ((result = PBEDecrypt(name, keyData, password ? password : "", nullptr, 0, true, nullptr, 0,
                             nullptr)) != 0)
      return result;
  } else if (std::strcmp(name, "none") != 0) {
    return kResultSSHKey;
  }
  ByteBuffer key;
  uint32_t dataLength = 0, kind = 0;
  if ((result = key.AssignBytes(keyData.CStr(), 0, keyData.Length())) != 0) return result;
  // Reading this word moves the buffer on to the first field of the key.
  if (key.ReadUInt32(&dataLength) != 0) return kResultSSHKey;
  keyType.ToLower();
  // Only the start of the lower-cased type name is compared, so whatever follows the prefix does
  // not matter.
  if (keyType.StartsWith("if-modn{sign{rsa")) {
    RSAKeyParts& r = out.rsaParts;
    // The order is that of the block, with n third and q before p; it differs from the
    // openssh-key-v1 order, so the lists cannot be shared.
    ByteString* parts[] = {&r.e, &r.d, &r.n, &r.qi, &r.q, &r.p};
    if ((result = ReadNumbers(key, parts, 6)) != 0) return result;
    out.keyType = kKeyRSA;
    return r.RecomputeCRT() == 0 ? 0 : kResultSSHKey;
  }
  if (keyType.StartsWith("dl-modp{sign{dsa")) {
    DSAKeyParts& d = out.dsaParts;
    ByteString* parts[] = {&d.p, &d.g, &d.q, &d.y, &d.x};
    // DSA data has one more word before its numbers, and g comes before q.
    if (key.ReadUInt32(&kind) != 0) return kResultSSHKey;
    out.keyType = kKeyDSA;
    return ReadNumbers(key, parts, 5);
  }
  if (keyType.StartsWith("ec-modp")) {
    ECKeyParts& ec = out.ecParts;
    ByteString curveName, d;
    if (key.ReadUInt32(&kind) != 0 || key.ReadString(curveName) != 0 ||
        key.ReadBitCountMPInt(d) != 0)
      return kResultSSHKey;
    // An unknown curve is refused rather than left as the empty key had it.
    ec.curveId = SSHCurveId(curveName);
    ec.curve = nullptr;
    if (ec.curveId < 0) return kResultSSHKey;
    out.keyType = kKeyEC;
    // The block holds only the curve name and the private number. CompletePublicPart works from
    // curveId and ec.d, so both must be set before it runs.
    if ((result = FitBytesToLength(d.Bytes(), d.Length(), CurveFieldSize(ec.curveId), ec.d)) != 0)
      return result;
    return ec.CompletePublicPart() == 0 ? 0 : kResultSSHKey;
  }
  return kResultSSHKey;
}

}  // namespace tavrel
