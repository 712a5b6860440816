#include "net/portable/stream_record_reader.h"

namespace tavrel {

int StreamRecordReader::Attach(RecordReceiver* owner) {
  owner_ = owner;
  if (owner_) owner_->ResetReceiver();
  collected_.Clear();
  refused_ = false;
  return 1;
}

int StreamRecordReader::Append(const uint8_t* bytes, uint32_t n, const char* host, int32_t port) {
  if (refused_) return kResultRecordTooLong;
  int result = collected_.Append(bytes, n);
  if (result != 0) return result;
  while (collected_.Length() >= 4) {
    const uint32_t length = collected_.GetUInt32BE();
    if (length > kMaxStreamRecord) {
      refused_ = true;
      collected_.Clear();
      return kResultRecordTooLong;
    }
    const uint64_t whole = uint64_t{length} + 4;
    if (static_cast<uint64_t>(collected_.Length()) < whole) break;
    if (owner_) {
      result = owner_->OnDatagram(collected_.Bytes() + 4, length, host, port);
      if (result != 0) return result;
    }
    result = collected_.DeleteLeft(static_cast<int32_t>(whole));
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace tavrel
