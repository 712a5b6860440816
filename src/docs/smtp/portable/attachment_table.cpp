#include "docs/smtp/portable/attachment_table.h"

#include <cstring>

#include "core/text/text_utils.h"

namespace tavrel {

const char kTextComposerBusy[] = "Busy performing current action.";
const char kTextBadAttachmentIndex[] = "Invalid attachment index (out of range).";
const char kTextBadAttachmentHex[] = "AttachmentText must be pairs of hexadecimal digits.";

int AttachmentTable::CheckAttachmentIndex(int32_t index) {
  ClearAttachmentError();
  if (index >= 0 && index < AttachmentCount()) return 0;
  SetAttachmentError(kResultBadAttachmentIndex, kTextBadAttachmentIndex);
  return kResultBadAttachmentIndex;
}

int AttachmentTable::CheckNotComposing() {
  if (!Composing) return 0;
  SetAttachmentError(kResultComposerBusy, kTextComposerBusy);
  return kResultComposerBusy;
}

int AttachmentTable::CheckChange(int32_t index) {
  if (Composed) {
    SetAttachmentError(kResultComposerBusy, kTextComposerBusy);
    return kResultComposerBusy;
  }
  return CheckAttachmentIndex(index);
}

int AttachmentTable::SetAttachmentCount(int32_t n) {
  if (Composed) {
    SetAttachmentError(kResultComposerBusy, kTextComposerBusy);
    return kResultComposerBusy;
  }
  if (n < 0 || n > StringList::kMaxItemLength) {
    SetAttachmentError(kResultBadAttachmentIndex, kTextBadAttachmentIndex);
    return kResultBadAttachmentIndex;
  }
  const int32_t before = AttachmentCount();
  int r = 0;
  for (StringList* column : {&names_, &dataNames_, &types_, &encodings_, &files_}) {
    if (!r) r = column->SetCount(n);
  }
  if (!r) r = data_.SetCount(n);
  if (!r) r = streams_.SetCount(n);
  if (r) {
    // Every column back to the old count, so the rows stay in step.
    for (StringList* column : {&names_, &dataNames_, &types_, &encodings_, &files_})
      column->SetCount(before);
    data_.SetCount(before);
    streams_.SetCount(before);
  }
  return r;
}

int AttachmentTable::AddAttachment(const char* file) {
  const int32_t index = AttachmentCount();
  if (int r = SetAttachmentCount(index + 1)) return r;
  if (int r = files_.SetItemCStr(index, file ? file : "")) {
    SetAttachmentCount(index);
    return r;
  }
  return 0;
}

const char* AttachmentTable::GetAttachmentData(int32_t index) const {
  const ByteString* data = data_.GetAt(index);
  return data ? data->CStr() : "";
}

int32_t AttachmentTable::GetAttachmentDataLength(int32_t index) const {
  const ByteString* data = data_.GetAt(index);
  return data ? data->Length() : 0;
}

DataStream* AttachmentTable::GetAttachmentStream(int32_t index) const {
  const StreamSlot* slot = streams_.GetAt(index);
  return slot ? slot->stream : nullptr;
}

int AttachmentTable::SetAttachmentFile(int32_t index, const char* file) {
  if (int r = CheckChange(index)) return r;
  return files_.SetItemCStr(index, file ? file : "");
}

int AttachmentTable::SetAttachmentName(int32_t index, const char* name) {
  if (int r = CheckChange(index)) return r;
  return names_.SetItemCStr(index, name ? name : "");
}

int AttachmentTable::SetAttachmentType(int32_t index, const char* type) {
  if (int r = CheckChange(index)) return r;
  return types_.SetItemCStr(index, type ? type : "");
}

int AttachmentTable::SetAttachmentEncoding(int32_t index, const char* encoding) {
  if (int r = CheckChange(index)) return r;
  return encodings_.SetItemCStr(index, encoding ? encoding : "");
}

int AttachmentTable::SetAttachmentData(int32_t index, const void* bytes, int32_t length,
                                       const char* name) {
  if (int r = CheckChange(index)) return r;
  ByteString* data = data_.GetOrCreate(index);
  if (!data) return kResultOutOfMemory;
  if (name && *name) {
    if (int r = dataNames_.SetItemCStr(index, name)) return r;
    if (!*names_.Item(index)) {
      if (int r = names_.SetItemCStr(index, name)) return r;
    }
  }
  return data->Assign(bytes, length);
}

void AttachmentTable::SetAttachmentStream(int32_t index, DataStream* stream) {
  if (Composed || index < 0 || index >= AttachmentCount()) return;
  if (StreamSlot* slot = streams_.GetOrCreate(index)) slot->stream = stream;
}

int AttachmentTable::SetAttachmentText(int32_t index, const char* hex) {
  if (!hex) hex = "";
  const size_t digits = std::strlen(hex);
  bool valid = digits % 2 == 0;
  for (size_t i = 0; valid && i < digits; ++i) valid = IsHexDigit(hex[i]);
  if (!valid) {
    SetAttachmentError(kResultBadAttachmentText, kTextBadAttachmentHex);
    return kResultBadAttachmentText;
  }
  ByteString bytes;
  if (int r = bytes.SetLength(static_cast<int32_t>(digits / 2))) return r;
  for (size_t i = 0; i < digits / 2; ++i) bytes.Bytes()[i] = HexPairToByte(hex + 2 * i);
  const bool append = index == AttachmentCount() && !Composed;
  if (append) {
    if (int r = AddAttachment("")) return r;
  }
  int r = SetAttachmentData(index, bytes.Data(), bytes.Length(), nullptr);
  if (r && append) SetAttachmentCount(index);
  return r;
}

}  // namespace tavrel
