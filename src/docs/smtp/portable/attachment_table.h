// AttachmentTable: the attachments of a composed message, one row each: file name, name in the
// message, data name, data bytes, host stream (not owned), content type and transfer encoding
// (empty: the ones chosen for the file). While the message is composed every change is refused.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int kResultComposerBusy = 166;
constexpr int kResultBadAttachmentIndex = 169;
constexpr int kResultBadAttachmentText = 202;
extern const char kTextComposerBusy[];        // "Busy performing current action."
extern const char kTextBadAttachmentIndex[];  // "Invalid attachment index (out of range)."
extern const char kTextBadAttachmentHex[];

class AttachmentTable {
 public:
  virtual ~AttachmentTable() = default;

  // The engine's error text and code; the composer keeps them on its engine.
  virtual void SetAttachmentError(int code, const char* text) { (void)code, (void)text; }
  virtual void ClearAttachmentError() {}

  int32_t AttachmentCount() const { return files_.Count(); }
  // 169 for an index outside the table, else 0; clears the last error first.
  int CheckAttachmentIndex(int32_t index);

  int AddAttachment(const char* file);
  // Every column takes n rows; a negative n gives 169 and changes nothing.
  int SetAttachmentCount(int32_t n);
  const char* GetAttachmentFile(int32_t index) const { return files_.Item(index); }
  const char* GetAttachmentName(int32_t index) const { return names_.Item(index); }
  const char* GetAttachmentDataName(int32_t index) const { return dataNames_.Item(index); }
  const char* GetAttachmentType(int32_t index) const { return types_.Item(index); }
  const char* GetAttachmentEncoding(int32_t index) const { return encodings_.Item(index); }
  const char* GetAttachmentData(int32_t index) const;
  int32_t GetAttachmentDataLength(int32_t index) const;
  DataStream* GetAttachmentStream(int32_t index) const;
  int SetAttachmentFile(int32_t index, const char* file);
  int SetAttachmentName(int32_t index, const char* name);
  int SetAttachmentType(int32_t index, const char* type);
  int SetAttachmentEncoding(int32_t index, const char* encoding);
  // A given name becomes the data name, and the attachment name while that is empty.
  int SetAttachmentData(int32_t index, const void* bytes, int32_t length, const char* name);
  // A stream set outside the table is ignored.
  void SetAttachmentStream(int32_t index, DataStream* stream);
  // Hexadecimal pairs decoded into the data; an index equal to the count appends a row. An odd
  // number of digits or another byte gives 202 and stores nothing.
  int SetAttachmentText(int32_t index, const char* hex);

  uint8_t Composed = 0;
  // Set while a raw message is built from the table: a host's stream handler runs inside the
  // build, and a change it makes would move or drop the rows being read.
  uint8_t Composing = 0;
  // 166 while Composing, for the changes a host makes from outside the build.
  int CheckNotComposing();

 private:
  struct StreamSlot {
    DataStream* stream = nullptr;
  };
  // 166 while composed, else CheckAttachmentIndex.
  int CheckChange(int32_t index);

  StringList files_;
  StringList names_;
  StringList dataNames_;
  StringList types_;
  StringList encodings_;
  PtrArray<ByteString, Deletion::kDestroyThenFree> data_;
  PtrArray<StreamSlot, Deletion::kDestroyThenFree> streams_;
};

}  // namespace tavrel
