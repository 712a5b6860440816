// RecipientList: the To, Cc and Bcc recipients of one outgoing message, four items a row in a
// StringList (address, display name, options sent after the address in "RCPT TO", kind as
// decimal text: 0 To, 1 Cc, 2 Bcc). Results: 0, 200 (memory) or 432 (bad row index).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

class RecipientList {
 public:
  static constexpr int32_t kItemsPerRow = 4;
  static constexpr int32_t kRecipientTo = 0;
  static constexpr int32_t kRecipientCc = 1;
  static constexpr int32_t kRecipientBcc = 2;

  RecipientList() { Reset(); }

  // No rows, line limit 72, charset mode 0.
  void Reset();

  // Replaces the rows of the kind by the addresses of a "," or ";" separated list.
  int ParseAddresses(const char* text, int32_t kind);
  // Adds one row from a single address ("Name" <a@b>, a@b (Name), bare text).
  int ParseAddress(const char* piece, int32_t kind);
  int AddRow(const char* name, const char* address, const char* options, int32_t kind);
  // The rows of the kind, "name" <address> or the address alone, joined with ", ".
  int FormatKind(int32_t kind, ByteString& out) const;

  int32_t RowCount() const { return rows_.Count() / kItemsPerRow; }
  // Sets the item count to four times count (new rows are empty); a negative count does nothing.
  int SetRowCount(int32_t count);
  // 432 when the index is negative or not below the row count, else 0.
  int CheckRowIndex(int32_t index) const;
  // Removes a valid row; an invalid index does nothing.
  void RemoveRow(int32_t index);
  void RemoveAllRows() { rows_.Clear(); }

  const char* GetAddress(int32_t index) const { return Cell(index, 0); }
  const char* GetName(int32_t index) const { return Cell(index, 1); }
  const char* GetExtra(int32_t index) const { return Cell(index, 2); }
  int32_t GetKind(int32_t index) const;
  int SetAddress(int32_t index, const char* address) { return SetCell(index, 0, address); }
  int SetName(int32_t index, const char* name) { return SetCell(index, 1, name); }
  int SetExtra(int32_t index, const char* options) { return SetCell(index, 2, options); }
  int SetKind(int32_t index, int32_t kind);

  const StringList& Rows() const { return rows_; }

  uint16_t LineLimit = 72;
  uint8_t CharsetMode = 0;

 private:
  const char* Cell(int32_t index, int32_t column) const;
  int SetCell(int32_t index, int32_t column, const char* text);

  StringList rows_;
};

// The formatted rows of the kind, encoded as an address header with the list's line limit and
// charset mode (no encoded words: the block encodes them when it is built); replaces out.
int EncodeRecipientsHeader(const RecipientList& list, int32_t kind, ByteString& out);

}  // namespace tavrel
