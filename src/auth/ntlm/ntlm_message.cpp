#include "auth/ntlm/ntlm_message.h"

namespace tavrel {

const char kNtlmWriteOverflowText[] = "Error in WriteInt: Attempt to overflow buffer.";

namespace {

constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
// Product 0.0 build 0, three reserved bytes, NTLM revision 15.
constexpr uint8_t kVersion[8] = {0, 0, 0, 0, 0, 0, 0, 0x0F};
// No field of a message is wider than this; a larger count is a caller's fault.
constexpr int32_t kLargestField = 100;

}  // namespace

int NtlmMessage::Init(const void* data, int32_t length) {
  cursor_ = 0;
  overrun_ = false;
  const int result = data_.Assign(data, length);
  size_ = result ? 0 : data_.Length();
  return result;
}

uint32_t NtlmMessage::ReadUInt(int32_t n, bool bigEndian) {
  uint32_t value = 0;
  for (int32_t i = 0; i < n && i < 4; ++i) {
    uint32_t byte = 0;
    if (cursor_ + i < size_) {
      byte = data_.Bytes()[cursor_ + i];
    } else {
      overrun_ = true;
    }
    value = bigEndian ? (value << 8) | byte : value | (byte << (8 * i));
  }
  cursor_ += n;
  return value;
}

uint32_t NtlmMessage::ReadUIntLE(int32_t n) {
  return ReadUInt(n, false);
}

uint32_t NtlmMessage::ReadUIntBE(int32_t n) {
  return ReadUInt(n, true);
}

int NtlmMessage::ReadBytes(int32_t n, ByteString& out) {
  if (n < 0) n = 0;
  int32_t available = cursor_ < size_ ? size_ - cursor_ : 0;
  if (n > available) {
    overrun_ = true;
  } else {
    available = n;
  }
  const int result = out.Assign(data_.Bytes() + (cursor_ < size_ ? cursor_ : 0), available);
  cursor_ += n;
  return result;
}

int NtlmMessage::ReadCString(ByteString& out) {
  int32_t end = cursor_ < 0 ? 0 : cursor_;
  const int32_t start = end;
  while (end < size_ && data_.Bytes()[end] != 0) ++end;
  const int result =
      out.Assign(data_.Bytes() + (start < size_ ? start : 0), start < size_ ? end - start : 0);
  if (end >= size_) overrun_ = true;
  cursor_ = end + 1;
  return result;
}

int NtlmMessage::Fail() {
  errorText_ = kNtlmWriteOverflowText;
  return kResultNtlmWriteOverflow;
}

int NtlmMessage::AppendSignature() {
  return data_.Append(kSignature, sizeof(kSignature));
}

int NtlmMessage::AppendInt(uint32_t value, int32_t n) {
  if (n > kLargestField || n < 0) return Fail();
  for (int32_t i = 0; i < n; ++i) {
    const int result = data_.AppendByte(i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
    if (result) return result;
  }
  return 0;
}

int NtlmMessage::AppendInt64(uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    const int result = data_.AppendByte(static_cast<uint8_t>(value >> (8 * i)));
    if (result) return result;
  }
  return 0;
}

int NtlmMessage::WriteIntAt(int32_t offset, uint32_t value, int32_t n) {
  if (n > kLargestField || n < 0 || offset < 0 || offset > data_.Length() - n) return Fail();
  for (int32_t i = 0; i < n; ++i) {
    data_.Bytes()[offset + i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
  }
  return 0;
}

int NtlmMessage::AppendVersion() {
  return data_.Append(kVersion, sizeof(kVersion));
}

int NtlmMessage::AppendSecurityBuffer(int32_t fieldOffset, const void* data, int32_t length) {
  if (!data || length <= 0) return 0;
  if (length > 0xFFFF) return Fail();
  const uint32_t offset = static_cast<uint32_t>(data_.Length());
  int result = WriteIntAt(fieldOffset, static_cast<uint32_t>(length), 2);
  if (!result) result = WriteIntAt(fieldOffset + 2, static_cast<uint32_t>(length), 2);
  if (!result) result = WriteIntAt(fieldOffset + 4, offset, 4);
  if (!result) result = data_.Append(data, length);
  return result;
}

}  // namespace tavrel
