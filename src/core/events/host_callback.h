// The host's event callback as the exported boundary calls it: the standard calling convention,
// the context the host gave to Create, an event id (or a host stream operation 500 to 506), the
// parameter count, and arrays of parameter values and lengths. 0 means handled.
#pragma once

#include <cstdint>

namespace tavrel {

#if defined(_WIN32)
#define TAVREL_HOSTAPI __attribute__((stdcall))
#else
#define TAVREL_HOSTAPI
#endif

using HostCallback = int(TAVREL_HOSTAPI*)(void* context, int eventId, int paramCount,
                                          void* params[], int lengths[]);

}  // namespace tavrel
