// DNS records as the resolver cache listing shows them: the type names, the data items of a
// record, the display text of one record and the listing of a whole cache table. The platform
// layer turns the system's records into DnsRecordView, so the texts are built here portably.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class StringList;

constexpr uint16_t kDnsTypeA = 1;
constexpr uint16_t kDnsTypeWINSR = 0xFF02;

// The fields of one record that the texts read (names and texts in UTF-16, zero-terminated;
// a null one reads as empty).
struct DnsRecordView {
  const char16_t* name = nullptr;
  uint16_t type = 0;
  uint32_t ttl = 0;
  uint16_t dataLength = 0;
  uint32_t address = 0;  // A and WKS: IPv4 in network order (memory order)
  // The record's names: the host, server or exchange first; MINFO and RP: mailbox, errors
  // mailbox; SRV: target; WINSR: result domain.
  const char16_t* names[2] = {};
  const char16_t* const* strings = nullptr;  // HINFO, X25, ISDN
  uint32_t stringCount = 0;
  uint8_t wksProtocol = 0;
  const uint8_t* wksBitMask = nullptr;  // first byte of the service bit mask; null: none
  uint16_t priority = 0, weight = 0, port = 0;  // SRV
  uint32_t mappingFlag = 0, lookupTimeout = 0, cacheTimeout = 0;  // WINSR
};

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

// The resolver cache as the listing reads it: its entries, each looked up for its records.
class DnsCacheSource {
 public:
  virtual ~DnsCacheSource() = default;
  // Entry i (0 upwards): false past the last. Name in UTF-16.
  virtual bool Entry(uint32_t i, const char16_t** name, uint16_t* type) = 0;
  // The records of entry i: 0 with the count (the views stay valid until the next call), or a
  // non-zero answer for a query that failed.
  virtual int Query(uint32_t i, const DnsRecordView** records, uint32_t* count) = 0;
};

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
