/*
 * Each function first appends the output of the given bytes to the string, then deals with the tag
 * if the call is final. A message may therefore come in several calls on one context, with the
 * same output string throughout. While decrypting, plaintext is already in that string before the
 * tag has been checked, so callers must not use it until the final call returns 0.
 */
#include "crypto/cipher/aead_crypt.h"

#include "crypto/cipher/cipher_result.h"

namespace tavrel {

namespace {

// Returns the start of the n added bytes: with 32 bytes in out and n = 16, the address of byte 32.
// The address is taken after the resize and holds only until the string is resized again.
uint8_t* Grow(ByteString& out, int32_t n, int& rc) {
  int32_t old = out.Length();
  rc = out.SetLength(old + n);
  return rc ? nullptr : out.Bytes() + old;
}

// Drops the whole string, including plaintext appended by earlier calls of the same message, and
// passes the code through for the caller to return.
int Refuse(ByteString& out, int code) {
  out.SetLength(0);
  out.Clear();
  return code;
}

}  // namespace

int CryptGCM(GCMContext& gcm, bool encrypting, const uint8_t* data, int32_t length, ByteString& out,
             bool final, ByteString& tag, int32_t tagLength) {
  int rc = 0;
  if (length > 0) {
    uint8_t* dst = Grow(out, length, rc);
    if (rc) return rc;
    rc = gcm.Process(data, static_cast<size_t>(length), dst, encrypting);
    // Only encryption gets its own code here; decryption returns the context's code unchanged.
    if (rc == kCipherCounterBudget && encrypting) return kCipherEncryptBudget;
    if (rc) return rc;
  }
  if (!final) return 0;
  if (encrypting) {
    if ((rc = tag.SetLength(tagLength))) return rc;
    int32_t n = tagLength;
    rc = gcm.Done(tag.Bytes(), n, true);
    if (!rc) rc = tag.SetLength(n);
    return rc;
  }
  // The length is compared before the tag itself, so a shortened tag is refused without asking the
  // context.
  if (tag.Length() != tagLength) return Refuse(out, kCipherAuthFailed);
  int32_t n = tagLength;
  if (gcm.Done(tag.Bytes(), n, false) != 0) return Refuse(out, kCipherAuthFailed);
  return 0;
}

int CryptOCB(OCBContext& ocb, bool encrypting, const uint8_t* data, int32_t& length,
             ByteString& out, bool final, ByteString& tag, int32_t tagLength) {
  if (length < 0) length = 0;
  int rc;
  // The context is asked for the output size because it depends on the final flag as well as on
  // length.
  uint8_t* dst =
      Grow(out, static_cast<int32_t>(ocb.OutputLength(static_cast<size_t>(length), final)), rc);
  if (rc) return rc;
  if ((rc = ocb.Process(data, static_cast<size_t>(length), dst, final))) return rc;
  if (!final) return 0;
  if (encrypting) {
    if ((rc = tag.SetLength(16))) return rc;
    int32_t n = 0;
    if ((rc = ocb.Tag(tag.Bytes(), n))) return rc;
    return tag.SetLength(n);
  }
  if (tag.Length() != tagLength) return Refuse(out, kCipherAuthFailed);
  int32_t n = tag.Length();
  if (ocb.Tag(tag.Bytes(), n) != 0) return Refuse(out, kCipherAuthFailed);
  return 0;
}

int CryptChaChaPoly(ChaCha20Poly1305Context& ctx, bool encrypting, const uint8_t* data,
                    int32_t length, ByteString& out, bool final, ByteString& tag) {
  int rc = 0;
  if (length > 0) {
    uint8_t* dst = Grow(out, length, rc);
    if (rc) return rc;
    if ((rc = ctx.Crypt(data, static_cast<size_t>(length), dst, encrypting))) {
      // With 100 bytes in out and a length of 16, Grow made it 116; this brings it back to 100.
      out.SetLength(out.Length() - length);  // a refused call leaves the output as it was
      return rc;
    }
  }
  if (!final) return 0;
  if (encrypting) {
    if (tag.IsEmpty() && (rc = tag.SetLength(16))) return rc;
    if (tag.Length() < 16 && (rc = tag.SetLength(16))) return rc;
    int32_t n = 16;
    if ((rc = ctx.Finish(tag.Bytes(), n, true))) return rc;
    return tag.SetLength(n);
  }
  // Without a tag nothing is authenticated: the plaintext goes as with a wrong tag.
  if (tag.IsEmpty()) return Refuse(out, kCipherMissingTag);
  int32_t n = tag.Length();
  if (ctx.Finish(tag.Bytes(), n, false) != 0) return Refuse(out, kCipherAuthFailed);
  return 0;
}

}  // namespace tavrel
