/*
 * Formats printf-style text through one shared template. The variadic entry points open and close
 * their own va_list, while the V forms leave that to their caller. The destination changes only in
 * the last step, so running out of memory for the work buffer leaves it as it was.
 */
#include "core/text/format_string.h"

#include <cstring>

#include "platform/text.h"

namespace tavrel {
namespace {

// The format with every "%lld" written as "%I64d", the form the formatter knows.
const char* AdjustFormat(const char* format, ByteString& adjusted) {
  if (!format || !std::strstr(format, "%lld")) return format;
  adjusted.AssignCStr(format);
  adjusted.ReplaceAllCStr("%lld", "%I64d");
  // The pointer refers to storage of adjusted, so adjusted must outlive every use of the returned
  // format.
  return adjusted.CStr();
}

// Formats into a work buffer first (the arguments may point into the destination), then
// assigns or appends the result.
template <int N>
int FormatInto(InlineBuffer<N>& destination, bool append, const char* format, va_list args) {
  ByteString adjusted;
  format = AdjustFormat(format, adjusted);
  ByteString1K work;
  va_list again;
  // The first pass consumes args, so a second pass needs its own copy.
  va_copy(again, args);
  // The size passed counts the terminating zero, which Capacity() leaves out.
  int length = plat::FormatTextV(work.Data(), work.Capacity() + 1, format, args);
  // A length above the capacity means the text did not fit; the work buffer grows to that length
  // and the text is formatted again.
  if (length > work.Capacity()) {
    int result = work.SetData(length, nullptr);
    if (result) {
      va_end(again);
      return result;
    }
    plat::FormatTextV(work.Data(), length + 1, format, again);
  }
  va_end(again);
  return append ? destination.Append(work.Data(), length) : destination.Assign(work.Data(), length);
}

}  // namespace

int FormatStringV(ByteString& destination, const char* format, va_list args) {
  return FormatInto(destination, false, format, args);
}

int AppendFormatV(ByteString& destination, const char* format, va_list args) {
  return FormatInto(destination, true, format, args);
}

int FormatString(ByteString& destination, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(destination, false, format, args);
  va_end(args);
  return result;
}

int AppendFormat(ByteString& destination, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(destination, true, format, args);
  va_end(args);
  return result;
}

int FormatToShortString(ShortString& destination, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(destination, false, format, args);
  va_end(args);
  return result;
}

}  // namespace tavrel
