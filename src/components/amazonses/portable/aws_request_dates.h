// The two date texts of a signed AWS request, from one reading of the UTC clock: the Date header
// carries the real second, x-amz-date (and the credential scope) the start of the minute, so
// two requests signed within one minute share their scope and x-amz-date.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// The clock the signers read: Unix milliseconds, UTC. A member of each client, so a test may
// set a fixed time on the client it drives.
using UTCClockFunction = int64_t (*)();
int64_t SystemUTCClock();

// "Sat, 05 Oct 2024 13:47:29 GMT" and "20241005T134700Z" of the same instant; 87 for a time
// outside the calendar.
int MakeRequestDates(int64_t unixMs, ByteString& dateHeader, ByteString& amzDate);

}  // namespace tavrel
