// The texts of DNS records and of the resolver cache listing.
#include "net/portable/dns_record_text.h"

#include <cstdio>

#include "core/text/string_list.h"

namespace tavrel {

namespace {

constexpr const char* kTypeNames[] = {
    "A",     "NS",    "MD",   "MF",    "CNAME", "SOA",    "MB",   "MG",   "MR",
    "NULL",  "WKS",   "PTR",  "HINFO", "MINFO", "MX",     "TEXT", "RP",   "AFSDB",
    "X25",   "ISDN",  "RT",   "NSAP",  "NSAPPTR", "SIG",  "KEY",  "PX",   "GPOS",
    "AAAA",  "LOC",   "NXT",  "EID",   "NIMLOC", "SRV",   "ATMA", "NAPTR", "KX",
    "CERT",  "A6",    "DNAME", "SINK", "OPT"};

constexpr int kLabelWidth = 22;

int32_t WideLength(const char16_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

int AppendWide(StringList& list, const char16_t* text, uint32_t codePage) {
  TextString converted;
  int result = converted.AssignFromWideN(text, WideLength(text), codePage);
  if (!result) result = list.Append(converted.Data(), converted.Length());
  return result;
}

int AppendWideTo(TextString& out, const char16_t* text, uint32_t codePage) {
  TextString converted;
  int result = converted.AssignFromWideN(text, WideLength(text), codePage);
  if (!result) result = out.AppendString(converted);
  return result;
}

int AppendDotted(StringList& list, uint32_t address) {
  char dotted[16];
  return list.AppendCStr(FormatIPv4Dotted(address, dotted));
}

}  // namespace

const char* DnsTypeName(uint16_t type) {
  if (type >= 1 && type <= sizeof(kTypeNames) / sizeof(kTypeNames[0])) return kTypeNames[type - 1];
  return "UNKNOWN";
}

const char* FormatIPv4Dotted(uint32_t address, char* out) {
  std::snprintf(out, 16, "%d.%d.%d.%d", static_cast<int>(address & 0xFF),
                static_cast<int>(address >> 8 & 0xFF), static_cast<int>(address >> 16 & 0xFF),
                static_cast<int>(address >> 24));
  return out;
}

int FormatDnsRecordData(const DnsRecordView& r, uint32_t codePage, StringList& list) {
  int result = 0;
  switch (r.type) {
    case 1:  // A
      return AppendDotted(list, r.address);
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
    case 12: case 15: case 18: case 21:  // the name-first records
      return AppendWide(list, r.names[0], codePage);
    case 13: case 19: case 20:  // HINFO, X25, ISDN
      return AppendWide(list, r.strings && r.stringCount ? r.strings[0] : nullptr, codePage);
    case 14: case 17:  // MINFO, RP
      result = AppendWide(list, r.names[0], codePage);
      if (!result) result = AppendWide(list, r.names[1], codePage);
      return result;
    case 11: {  // WKS
      result = AppendDotted(list, r.address);
      if (!result) result = list.AppendInt(r.wksProtocol);
      const uint8_t none = 0;
      if (!result) result = list.Append(r.wksBitMask ? r.wksBitMask : &none, 1);
      return result;
    }
    case 33:  // SRV
      result = AppendWide(list, r.names[0], codePage);
      if (!result) result = list.AppendInt(r.priority);
      if (!result) result = list.AppendInt(r.weight);
      if (!result) result = list.AppendInt(r.port);
      return result;
    case kDnsTypeWINSR:
      result = list.AppendInt64(r.mappingFlag);
      if (!result) result = list.AppendInt64(r.lookupTimeout);
      if (!result) result = list.AppendInt64(r.cacheTimeout);
      if (!result) result = AppendWide(list, r.names[0], codePage);
      return result;
    default:
      return 0;
  }
}

int FormatDnsRecordText(const DnsRecordView& r, bool first, uint32_t codePage, TextString& text,
                        TextString& data) {
  text.Clear();
  data.Clear();
  StringList items;
  int result = FormatDnsRecordData(r, codePage, items);
  for (int32_t i = 0; !result && i < items.Count(); ++i) {
    if (i) result = data.AppendCStr(", ");
    if (!result) result = data.Append(items.Item(i), items.ItemLength(i));
  }
  const char* typeName = DnsTypeName(r.type);
  if (!result && !first) result = text.AppendCStr("\r\n");
  if (!result) result = text.AppendCStr("Record Name . . . . . : ");
  if (!result) result = AppendWideTo(text, r.name, codePage);
  if (!result) result = text.AppendCStr("\r\nRecord Type . . . . . : ");
  if (!result) result = text.AppendUInt(r.type);
  if (!result) result = text.AppendCStr("(");
  if (!result) result = text.AppendCStr(typeName);
  if (!result) result = text.AppendCStr(")\r\nTime To Live  . . . . : ");
  if (!result) result = text.AppendInt64(r.ttl);
  if (!result) result = text.AppendCStr("\r\nData Length . . . . . : ");
  if (!result) result = text.AppendUInt(r.dataLength);
  if (!result) result = text.AppendCStr("\r\nSection . . . . . . . : Answer\r\n");
  if (!result) {
    TextString label;
    result = label.AppendCStr(typeName);
    if (!result) result = label.AppendCStr(" Record ");
    for (int32_t pos = label.Length(); !result && pos < kLabelWidth; ++pos)
      result = label.AppendByte(pos % 2 == 0 ? '.' : ' ');
    if (!result) result = label.AppendCStr(": ");
    if (!result) result = text.AppendString(label);
  }
  if (!result) result = text.AppendString(data);
  if (!result) result = text.AppendCStr("\r\n");
  return result;
}

int ListDnsCache(DnsCacheSource& source, uint32_t codePage, TextString& out,
                 DnsRecordReceiver* receiver) {
  out.Clear();
  const char16_t* entryName = nullptr;
  uint16_t entryType = 0;
  for (uint32_t i = 0; source.Entry(i, &entryName, &entryType); ++i) {
    if (entryType == 0) continue;
    const DnsRecordView* records = nullptr;
    uint32_t count = 0;
    if (source.Query(i, &records, &count) != 0) continue;
    int result = out.Length() ? out.AppendCStr("\r\n") : 0;
    if (!result) result = AppendWideTo(out, entryName, codePage);
    if (!result) result = out.AppendCStr("\r\n----------------------------------------\r\n");
    if (!result && count == 0) {
      result = out.AppendCStr("No records of type ");
      if (!result) result = out.AppendCStr(DnsTypeName(entryType));
      if (!result) result = out.AppendCStr("\r\n");
    }
    for (uint32_t k = 0; !result && k < count; ++k) {
      TextString text, data, name;
      result = FormatDnsRecordText(records[k], k == 0, codePage, text, data);
      if (!result) result = name.AssignFromWideN(records[k].name, WideLength(records[k].name),
                                                 codePage);
      if (result) break;
      if (receiver)
        receiver->OnDnsRecord(name.CStr(), records[k].type, static_cast<int32_t>(records[k].ttl),
                              records[k].dataLength, "Answer", data.CStr(), text.CStr());
      result = out.AppendString(text);
    }
    if (result) return result;
  }
  return 0;
}

}  // namespace tavrel
