#include "core/text/byte_buffer.h"

#include <cstring>
#include <new>

#include "core/text/byte_order.h"
#include "core/text/ptr_array_element.h"

namespace tavrel {

namespace {

int32_t TextLength(const char* text) {
  return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

// True when offset + length lies inside 0..size (computed without overflow).
bool RangeInside(int32_t offset, int32_t length, int32_t size) {
  return offset >= 0 && length >= 0 && static_cast<int64_t>(offset) + length <= size;
}

}  // namespace

// ---------------------------------------------------------------- SharedBytes

int SharedBytes::AssignBytes(const void* data, int32_t offset, int32_t length) {
  if (!data || length <= 0) return bytes.SetData(0, nullptr);
  return bytes.Assign(static_cast<const char*>(data) + offset, length);
}

int SharedBytes::AssignString(const ByteString& string) {
  return bytes.AssignString(string);
}

int SharedBytes::AssignShared(const SharedBytes& other) {
  return bytes.AssignString(other.bytes);
}

int SharedBytes::AppendByte(uint8_t byte) {
  return bytes.AppendByte(byte);
}

// ---------------------------------------------------------------- handle and
// content

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    cursor_ = other.cursor_;
    body_ = other.body_;
    other.body_ = nullptr;
    other.cursor_ = 0;
  }
  return *this;
}

ByteBuffer ByteBuffer::FromBytes(const void* data, int32_t offset, int32_t length) {
  ByteBuffer buffer;
  if (buffer.AssignBytes(data, offset, length) != 0) buffer.Release();
  return buffer;
}

ByteBuffer ByteBuffer::FromString(const ByteString& string) {
  ByteBuffer buffer;
  if (!buffer.EnsureShared() || buffer.body_->AssignString(string) != 0) buffer.Release();
  return buffer;
}

bool ByteBuffer::EnsureShared() {
  if (body_) return true;
  cursor_ = 0;
  body_ = HeapNew<SharedBytes>();
  return body_ != nullptr;
}

void ByteBuffer::Release() {
  if (body_ && --body_->references < 1) {
    body_->bytes.Clear();
    DestroyElement<SharedBytes, Deletion::kDestroyThenFree>(body_);
  }
  body_ = nullptr;
  cursor_ = 0;
}

int ByteBuffer::AssignBytes(const void* data, int32_t offset, int32_t length) {
  if (!EnsureShared()) return kResultOutOfMemory;
  int result = body_->AssignBytes(data, offset, length);
  if (result == 0) cursor_ = 0;
  return result;
}

int ByteBuffer::Assign(const ByteBuffer& other) {
  if (&other == this) return 0;
  if (!EnsureShared()) return kResultOutOfMemory;
  int result = other.body_ ? body_->AssignShared(*other.body_) : body_->bytes.SetData(0, nullptr);
  if (result == 0) cursor_ = other.cursor_;
  return result;
}

int32_t ByteBuffer::Size() const {
  return body_ ? body_->bytes.Length() : 0;
}

const uint8_t* ByteBuffer::Data() const {
  return body_ ? body_->bytes.Bytes() : reinterpret_cast<const uint8_t*>(kEmptyText);
}

const uint8_t* ByteBuffer::DataAt(int32_t offset, int32_t* remaining) const {
  int32_t size = Size();
  if (offset < 0 || offset >= size) {
    if (remaining) *remaining = 0;
    return reinterpret_cast<const uint8_t*>(kEmptyText);
  }
  if (remaining) *remaining = size - offset;
  return Data() + offset;
}

int32_t ByteBuffer::Remaining() const {
  int32_t size = Size();
  return cursor_ < size ? size - cursor_ : 0;
}

// ---------------------------------------------------------------- writers

int ByteBuffer::WriteBigEndian(uint64_t v, int32_t n) {
  uint8_t bytes[8];
  PutUIntBE(v, bytes, 0, n);
  return WriteBytes(bytes, 0, n);
}

int ByteBuffer::WriteBytes(const void* data, int32_t offset, int32_t length) {
  if (!EnsureShared()) return kResultOutOfMemory;
  if (!data || length <= 0) return 0;
  int result = body_->bytes.Append(static_cast<const char*>(data) + offset, length);
  if (result == 0) cursor_ += length;
  return result;
}

int ByteBuffer::WriteString(const ByteString& string) {
  return WriteBytes(string.Data(), 0, string.Length());
}

int ByteBuffer::WriteBuffer(const ByteBuffer& other) {
  // Appending a handle to itself reads the bytes before they grow (Append
  // allows that).
  return WriteBytes(other.Data(), 0, other.Size());
}

int ByteBuffer::WriteBlock(const void* data, int32_t length) {
  if (length < 0) length = 0;
  int result = WriteUInt32(static_cast<uint32_t>(length));
  if (result != 0) return result;
  return WriteBytes(data, 0, length);
}

int ByteBuffer::WriteBlockString(const ByteString& string) {
  return WriteBlock(string.Data(), string.Length());
}

int ByteBuffer::WriteBlockCStr(const char* text) {
  return WriteBlock(text, TextLength(text));
}

// ---------------------------------------------------------------- fix-up
// writers

int ByteBuffer::WriteAt(const void* data, int32_t offset, int32_t length) {
  if (!EnsureShared()) return kResultOutOfMemory;
  // A range that starts before the bytes or runs backwards is refused like a read past the end.
  if (offset < 0 || length < 0) return kResultPastEnd;
  if (length == 0 || !data) return 0;
  int64_t end = static_cast<int64_t>(offset) + length;
  if (end > INT32_MAX) return kResultOutOfMemory;
  if (end > Size()) {
    // Zero-filled, so a gap between the old end and offset never carries stale
    // heap bytes.
    int result = body_->bytes.SetLength(static_cast<int32_t>(end));
    if (result != 0) return result;
  }
  std::memmove(body_->bytes.Bytes() + offset, data, static_cast<std::size_t>(length));
  return 0;
}

int ByteBuffer::PutBigEndianAt(int32_t offset, uint32_t v, int32_t n) {
  uint8_t bytes[4];
  PutUIntBE(v, bytes, 0, n);
  return WriteAt(bytes, offset, n);
}

// ---------------------------------------------------------------- range checks
// and readers

int ByteBuffer::CheckRange(int32_t offset, int32_t length) {
  EnsureShared();
  return RangeInside(offset, length, Size()) ? 0 : kResultPastEnd;
}

int ByteBuffer::ReadBigEndian(int32_t n, uint32_t* value) {
  int result = CheckAvailable(n);
  if (result != 0) return result;
  uint32_t v = GetUIntBE(Data(), Size(), cursor_, n);
  if (value) *value = v;
  cursor_ += n;
  return 0;
}

int32_t ByteBuffer::ReadValue(int32_t n) {
  uint32_t v;
  return ReadBigEndian(n, &v) == 0 ? static_cast<int32_t>(v) : -1;
}

int32_t ByteBuffer::ReadByte() {
  if (CheckAvailable(1) != 0) return -1;
  return Data()[cursor_++];
}

int ByteBuffer::ReadSignedByte(int32_t* value) {
  if (CheckAvailable(1) != 0) return -1;
  int32_t v = static_cast<int8_t>(Data()[cursor_++]);
  if (value) *value = v;
  return 0;
}

int32_t ByteBuffer::PeekBigEndian(int32_t offset, int32_t n) {
  if (CheckRange(offset, n) != 0) return -1;
  return static_cast<int32_t>(GetUIntBE(Data(), Size(), offset, n));
}

int ByteBuffer::Read(int32_t n, ByteString* out) {
  if (n <= 0) return 0;
  EnsureShared();
  int32_t available = Remaining();
  if (available == 0) return 1;
  int32_t take = n < available ? n : available;
  int result = out ? out->Assign(Data() + cursor_, take) : 0;
  if (result == 0) cursor_ += take;
  return result;
}

int ByteBuffer::ReadString(ByteString& out) {
  uint32_t length = 0;
  if (ReadBigEndian(4, &length) != 0) return kResultPastEnd;
  if (length > 0x7FFFFFFFu || static_cast<int32_t>(length) > Remaining()) {
    cursor_ -= 4;
    return -1;
  }
  int result = out.Assign(Data() + cursor_, static_cast<int32_t>(length));
  if (result == 0) cursor_ += static_cast<int32_t>(length);
  return result;
}

int ByteBuffer::ReadBitCountMPInt(ByteString& out) {
  uint32_t bits = 0;
  if (ReadBigEndian(4, &bits) != 0) return kResultPastEnd;
  int32_t length = static_cast<int32_t>((static_cast<uint64_t>(bits) + 7) / 8);
  if (CheckAvailable(length) != 0) return kResultPastEnd;
  int result = out.Assign(Data() + cursor_, length);
  if (result == 0) cursor_ += length;
  return result;
}

int ByteBuffer::ReadInto(void* destination, int32_t destinationOffset, int32_t n) {
  EnsureShared();
  int32_t available = Remaining();
  int32_t take = n < available ? n : available;
  if (take <= 0 || !destination) return 0;
  std::memcpy(static_cast<uint8_t*>(destination) + destinationOffset, Data() + cursor_,
              static_cast<std::size_t>(take));
  cursor_ += take;
  return 0;
}

int ByteBuffer::CopyOut(int32_t offset, int32_t length, void* destination,
                        int32_t destinationOffset) {
  if (!RangeInside(offset, length, Size())) return kResultPastEnd;
  if (length > 0 && destination) {
    std::memcpy(static_cast<uint8_t*>(destination) + destinationOffset, Data() + offset,
                static_cast<std::size_t>(length));
  }
  return 0;
}

}  // namespace tavrel
