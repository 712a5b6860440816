// The stand-in keeps the last error per thread and knows the texts of the Win32 and SSPI codes
// that the library reports; any other code has no text.
#include <cstdint>
#include <cstring>

#include "platform/system_error.h"

namespace plat {
namespace {

// Each thread starts at 0 and sees only the codes set on that thread, so a failure has to be read
// on the thread where it happened.
thread_local uint32_t tLastError = 0;

// One row of the lookup table. The text is a string literal with static lifetime, so nothing owns
// or frees it.
struct SystemMessage {
  // Unsigned, so codes with the top bit set, such as 0x80090308, compare as written; a signed
  // status has to be converted to uint32_t before the lookup.
  uint32_t code;
  const char* text;
};

// Searched from the front by exact code, so the ascending order is only for the reader, and a
// second row with the same code would never be reached. Severity is part of the key: 0x00090320
// and 0x80090320 are separate rows with different texts.
constexpr SystemMessage kSystemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough memory resources are available to complete this operation."},
    {32, "The process cannot access the file because it is being used by another process."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {183, "Cannot create a file when that file already exists."},
    {1168, "Element not found."},
    {1326, "The user name or password is incorrect."},
    {0x00090312,
     "The function completed successfully, but must be called again to complete "
     "the context"},
    {0x00090313, "The function completed successfully, but CompleteToken must be called"},
    {0x00090314,
     "The function completed successfully, but both CompleteToken and this function "
     "must be called to complete the context"},
    {0x00090317, "The context has expired and can no longer be used."},
    {0x00090320,
     "The credentials supplied were not complete, and could not be verified. "
     "Additional information can be returned from the context."},
    {0x80090300, "Not enough memory is available to complete this request"},
    {0x80090301, "The handle specified is invalid"},
    {0x80090302, "The function requested is not supported"},
    {0x80090303, "The specified target is unknown or unreachable"},
    {0x80090304, "The Local Security Authority cannot be contacted"},
    {0x80090305, "The requested security package does not exist"},
    {0x80090306, "The caller is not the owner of the desired credentials"},
    {0x80090307, "The security package failed to initialize, and cannot be installed"},
    {0x80090308, "The token supplied to the function is invalid"},
    {0x80090309,
     "The security package is not able to marshall the logon buffer, so the logon "
     "attempt has failed"},
    {0x8009030C, "The logon attempt failed"},
    {0x8009030D, "The credentials supplied to the package were not recognized"},
    {0x8009030E, "No credentials are available in the security package"},
    {0x8009030F, "The message or signature supplied for verification has been altered"},
    {0x80090310, "The message supplied for verification is out of sequence"},
    {0x80090311, "No authority could be contacted for authentication."},
    {0x80090316, "The requested security package does not exist"},
    {0x80090317, "The context has expired and can no longer be used."},
    {0x80090318, "The supplied message is incomplete.  The signature was not verified."},
    {0x80090320,
     "The credentials supplied were not complete, and could not be verified. The "
     "context could not be initialized."},
    {0x80090321, "The buffers supplied to a function was too small."},
    {0x80090322, "The target principal name is incorrect."},
    {0x80090325, "The certificate chain was issued by an authority that is not trusted."},
    {0x80090326, "The message received was unexpected or badly formatted."},
    {0x80090327, "An unknown error occurred while processing the certificate."},
    {0x80090328, "The received certificate has expired."},
    {0x80090329, "The specified data could not be encrypted."},
    {0x80090330, "The specified data could not be decrypted."},
    {0x80090331,
     "The client and server cannot communicate, because they do not possess a "
     "common algorithm."},
    {0x80090349, "The received certificate was mapped to multiple accounts."},
};

}  // namespace

// Reading does not clear the code; it stays until the next SetLastError on the same thread.
uint32_t GetLastError() {
  return tLastError;
}

// Overwrites whatever was there, 0 included: CreateOwnerOnlyFileA stores 0 on success so that an
// older failure does not linger.
void SetLastError(uint32_t code) {
  tLastError = code;
}

// Returns the text's length without its terminator, or 0 when nothing was written. The thread's
// last error is neither read nor changed here.
int FormatSystemMessage(uint32_t code, char* buffer, int size) {
  // From here on size is at least 1, which makes room for the terminator below and keeps the later
  // cast to size_t from wrapping a negative value.
  if (!buffer || size < 1) return 0;
  // Done before the search, so both later failure returns leave an empty string instead of the
  // caller's old bytes.
  buffer[0] = 0;
  for (const SystemMessage& message : kSystemMessages) {
    if (message.code != code) continue;
    std::size_t length = std::strlen(message.text);
    // A text is copied whole or not at all. "Access is denied." has 17 characters, so code 5 needs
    // a size of 18; with 17 the result is 0 and an empty buffer.
    if (length + 1 > static_cast<std::size_t>(size)) return 0;
    // The extra byte carries the terminator along.
    std::memcpy(buffer, message.text, length + 1);
    return static_cast<int>(length);
  }
  // Unknown code: the result looks the same as for a buffer that is too small, so callers cannot
  // tell the two apart.
  return 0;
}

}  // namespace plat
