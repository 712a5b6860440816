// DNS records as the resolver cache listing shows them: the type names, the data items of a
// record, the display text of one record and the listing of a whole cache table. The platform
// layer turns the system's records into DnsRecordView, so the texts are built here portably.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "platform/network_records.h"

namespace tavrel {

class StringList;

constexpr uint16_t kDnsTypeA = 1;
constexpr uint16_t kDnsTypeWINSR = 0xFF02;
using plat::DnsCacheSource;
using plat::DnsRecordView;

// "A", "NS", ... "OPT" for the types 1 to 41; "UNKNOWN" for any other.
const char* DnsTypeName(uint16_t type);

// "%d.%d.%d.%d" of the address bytes in memory order; out holds at least 16 bytes.
const char* FormatIPv4Dotted(uint32_t address, char* out);

// Appends the data items of one record to list. 0, or 200 / 434 (append, conversion).
int FormatDnsRecordData(const DnsRecordView& record, uint32_t codePage, StringList& list);

// The display text of one record (a leading "\r\n" unless it is the first of its entry) into
// text, and its data items joined by ", " into data. 0 or the failing code.
int FormatDnsRecordText(const DnsRecordView& record, bool first, uint32_t codePage,
                        TextString& text, TextString& data);

// Receives one DNSRecord event per record listed; a non-zero result is ignored, as events are.
class DnsRecordReceiver {
 public:
  virtual ~DnsRecordReceiver() = default;
  virtual void OnDnsRecord(const char* name, int32_t type, int32_t ttl, int32_t dataLength,
                           const char* section, const char* data, const char* text) = 0;
};

// The cache listing into out (emptied first). 0 or the code of a failed conversion or append.
int ListDnsCache(DnsCacheSource& source, uint32_t codePage, TextString& out,
                 DnsRecordReceiver* receiver);

}  // namespace tavrel
