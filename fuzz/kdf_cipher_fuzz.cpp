// Argon2 and bcrypt_pbkdf with parameters from the input (the block memory capped small), and
// the padded AES decryptions over arbitrary ciphertext: each call ends in a result or a refusal
// with its code, never a crash, a leak or an outsize allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text/byte_string.h"
#include "crypto/cipher/aes_oneshot.h"
#include "crypto/cipher/aes_provider_blocks.h"
#include "crypto/cipher/bcrypt_pbkdf.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/hash/argon2.h"
#include "crypto/pbkdf2.h"

namespace {

// The first input byte modulo 4 picks one of four targets, and the chosen one draws its parameters
// from the same Input, so the order of its reads fixes what each byte means. Reads past the end
// give zeros or short vectors, so even an empty input makes a complete call. Require turns a
// broken promise into an abort, which libFuzzer reports as a crash.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  // A length byte comes first, then the data, cut to what is left. With most 40, a length byte of
  // 50 asks for 50 % 41 = 9 bytes; if 4 remain, 4 are returned.
  std::vector<uint8_t> Bytes(size_t most) {
    size_t n = Byte() % (most + 1);
    if (n > static_cast<size_t>(end_ - p_)) n = static_cast<size_t>(end_ - p_);
    std::vector<uint8_t> b(p_, p_ + n);
    p_ += n;
    return b;
  }
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> b(p_, end_);
    p_ = end_;
    return b;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

void FuzzArgon2(Input& in) {
  // Gives -1 to 3, so values on both sides of Argon2's types 0 to 2 are tried.
  const int32_t type = static_cast<int32_t>(in.Byte() % 5) - 1;
  const int32_t passes = static_cast<int32_t>(in.Byte() % 5) - 1;  // the run time stays small
  const int32_t memory = in.Int();
  const int32_t lanes = in.Byte() % 2 ? in.Int() : static_cast<int32_t>(in.Byte() % 9);
  // Ranges from -10 to 1265 in steps of 5, so negative and zero lengths occur too.
  const int32_t tagLength = static_cast<int32_t>(in.Byte()) * 5 - 10;
  // Declarators are initialized left to right, so the four vectors always take their bytes in this
  // order.
  const std::vector<uint8_t> password = in.Bytes(64), salt = in.Bytes(32), secret = in.Bytes(16),
                             ad = in.Bytes(16);
  tavrel::ByteString out("unchanged");
  const char* text = nullptr;
  const int rc = tavrel::Argon2DeriveKey(
      type, password.data(), static_cast<int32_t>(password.size()), salt.data(),
      static_cast<int32_t>(salt.size()), passes, memory, lanes, tagLength, out, secret.data(),
      static_cast<int32_t>(secret.size()), ad.data(), static_cast<int32_t>(ad.size()), 256, &text);
  if (rc == 0) {
    Require(out.Length() == tagLength);
  } else {
    Require(rc == tavrel::kResultBadArgon2Parameter || rc == tavrel::kResultBadIterationCount ||
            rc == tavrel::kResultOutOfMemory);
    // The preset text shows that a refused call left the output alone.
    Require(std::strcmp(out.CStr(), "unchanged") == 0);
  }
}

void FuzzBcrypt(Input& in) {
  const int32_t rounds = static_cast<int32_t>(in.Byte() % 4) - 1;
  const std::vector<uint8_t> salt = in.Bytes(40);
  std::vector<uint8_t> password = in.Bytes(80);
  // The password is passed as a char pointer without a length, so this zero bounds it; a zero
  // drawn earlier ends it sooner.
  password.push_back(0);
  tavrel::ByteString key("k"), iv("i");
  const int rc = tavrel::BcryptPBKDF(reinterpret_cast<const char*>(password.data()),
                                     in.Byte() % 2 ? "bcrypt" : "none", salt.data(),
                                     static_cast<int32_t>(salt.size()), rounds, key, iv);
  // The one-byte presets serve as markers: a zero result that leaves key at length 1 is accepted
  // unchecked, while any other success must fill both outputs.
  if (rc == 0 && key.Length() != 1) {
    Require(key.Length() == 32 && iv.Length() == 16);
  } else if (rc) {
    Require(rc == tavrel::kResultBadIterationCount);
    Require(key.Length() == 1 && iv.Length() == 1);
  }
}

void FuzzECB(Input& in) {
  // 64 is no AES key size and is there to reach the key size refusal.
  static const int32_t kBits[] = {128, 192, 256, 64};
  const int32_t bits = kBits[in.Byte() % 4];
  std::vector<uint8_t> key = in.Bytes(32);
  // Zero-fills a short key, so that even 256 bits can be read from the buffer.
  key.resize(32);
  std::vector<uint8_t> data = in.Rest();
  const std::vector<uint8_t> before = data;
  int32_t length = static_cast<int32_t>(data.size());
  const int rc = tavrel::AESDecryptECBPadded(data.data(), length, key.data(), bits);
  // Decryption is in place and length shrinks by the padding, 1 to 16 bytes: 32 bytes of
  // ciphertext leave 16 to 31.
  if (rc == 0) {
    Require(length >= 0 && length < static_cast<int32_t>(data.size()) &&
            static_cast<int32_t>(data.size()) - length <= 16);
  } else {
    Require(rc == tavrel::kCipherNotWholeBlocks || rc == tavrel::kCipherBadPadding ||
            rc == tavrel::kCipherBadKeySize);
    Require(length == static_cast<int32_t>(data.size()) && data == before);
  }
}

void FuzzCBC(Input& in) {
  tavrel::AESCBCDecryptor decryptor;
  // The limits go one past the longest AES key and four past the block size, so oversized values
  // are tried as well as short ones.
  const std::vector<uint8_t> key = in.Bytes(33), iv = in.Bytes(20);
  decryptor.key.Assign(key.data(), static_cast<int32_t>(key.size()));
  decryptor.chainingValue.Assign(iv.data(), static_cast<int32_t>(iv.size()));
  const std::vector<uint8_t> data = in.Rest();
  tavrel::ByteString out;
  const int rc = decryptor.DecryptToString(data.data(), static_cast<int32_t>(data.size()), out);
  if (rc == 0) {
    Require(out.Length() <= static_cast<int32_t>(data.size() + 15));
  } else {
    Require(out.Length() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  switch (in.Byte() % 4) {
    case 0:
      FuzzArgon2(in);
      break;
    case 1:
      FuzzBcrypt(in);
      break;
    case 2:
      FuzzECB(in);
      break;
    default:
      FuzzCBC(in);
      break;
  }
  return 0;
}
