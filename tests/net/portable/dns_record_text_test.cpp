#include "net/portable/dns_record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/string_list.h"

namespace tavrel {
namespace {

constexpr uint32_t kUTF8 = 65001;

uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 |
         static_cast<uint32_t>(c) << 16 | static_cast<uint32_t>(d) << 24;
}

std::vector<std::string> Items(const DnsRecordView& r) {
  StringList list;
  EXPECT_EQ(0, FormatDnsRecordData(r, kUTF8, list));
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.Count(); ++i) items.emplace_back(list.Item(i), list.ItemLength(i));
  return items;
}

TEST(DnsRecordText, TypeNames) {
  const struct {
    uint16_t type;
    const char* name;
  } cases[] = {{1, "A"},      {5, "CNAME"}, {16, "TEXT"},  {23, "NSAPPTR"}, {28, "AAAA"},
               {33, "SRV"},   {41, "OPT"},  {0, "UNKNOWN"}, {42, "UNKNOWN"}, {0xFF02, "UNKNOWN"}};
  for (const auto& c : cases) EXPECT_STREQ(c.name, DnsTypeName(c.type)) << c.type;
}

TEST(DnsRecordText, DataItemsByType) {
  const char16_t* hinfo[] = {u"PDP-11", u"UNIX"};
  const uint8_t mask = 0x25;
  DnsRecordView a;
  a.type = 1;
  a.address = Address(192, 0, 2, 33);
  DnsRecordView mx;
  mx.type = 15;
  mx.names[0] = u"mail.example.test";
  DnsRecordView h;
  h.type = 13;
  h.strings = hinfo;
  h.stringCount = 2;
  DnsRecordView rp;
  rp.type = 17;
  rp.names[0] = u"admin.example.test";
  rp.names[1] = u"txt.example.test";
  DnsRecordView srv;
  srv.type = 33;
  srv.names[0] = u"sip.example.test";
  srv.priority = 10;
  srv.weight = 60;
  srv.port = 5060;
  DnsRecordView wks;
  wks.type = 11;
  wks.address = Address(10, 0, 0, 1);
  wks.wksProtocol = 6;
  wks.wksBitMask = &mask;
  DnsRecordView winsr;
  winsr.type = kDnsTypeWINSR;
  winsr.mappingFlag = 1;
  winsr.lookupTimeout = 2;
  winsr.cacheTimeout = 900;
  winsr.names[0] = u"wins.test";
  DnsRecordView aaaa, txt, null;
  aaaa.type = 28;
  txt.type = 16;
  null.type = 10;
  using V = std::vector<std::string>;
  EXPECT_EQ(V({"192.0.2.33"}), Items(a));
  EXPECT_EQ(V({"mail.example.test"}), Items(mx));
  EXPECT_EQ(V({"PDP-11"}), Items(h));
  EXPECT_EQ(V({"admin.example.test", "txt.example.test"}), Items(rp));
  EXPECT_EQ(V({"sip.example.test", "10", "60", "5060"}), Items(srv));
  EXPECT_EQ(V({"10.0.0.1", "6", "\x25"}), Items(wks));
  EXPECT_EQ(V({"1", "2", "900", "wins.test"}), Items(winsr));
  EXPECT_EQ(V(), Items(aaaa));
  EXPECT_EQ(V(), Items(txt));
  EXPECT_EQ(V(), Items(null));
}

TEST(DnsRecordText, RecordTextHasTheFixedLayoutAndA22CharacterLabel) {
  DnsRecordView a;
  a.name = u"h\u00f6st.example.test";
  a.type = 1;
  a.ttl = 3600;
  a.dataLength = 4;
  a.address = Address(127, 0, 0, 1);
  TextString text, data;
  ASSERT_EQ(0, FormatDnsRecordText(a, true, kUTF8, text, data));
  EXPECT_EQ(
      "Record Name . . . . . : h\xc3\xb6st.example.test\r\n"
      "Record Type . . . . . : 1(A)\r\n"
      "Time To Live  . . . . : 3600\r\n"
      "Data Length . . . . . : 4\r\n"
      "Section . . . . . . . : Answer\r\n"
      "A Record  . . . . . . : 127.0.0.1\r\n",
      std::string(text.CStr()));
  EXPECT_STREQ("127.0.0.1", data.CStr());

  DnsRecordView aaaa;
  aaaa.name = u"six.test";
  aaaa.type = 28;
  aaaa.dataLength = 16;
  ASSERT_EQ(0, FormatDnsRecordText(aaaa, false, kUTF8, text, data));
  const std::string t = text.CStr();
  EXPECT_EQ(0u, t.find("\r\nRecord Name . . . . . : six.test\r\n"));
  EXPECT_NE(std::string::npos, t.find("\r\nAAAA Record . . . . . : \r\n"));
  EXPECT_EQ(t.size() - 26, t.find("AAAA Record . . . . . : \r\n"));
  EXPECT_STREQ("", data.CStr());
}

// A fixture cache: three entries, one whose query fails, one without records and one with two.
class FixtureCache : public DnsCacheSource {
 public:
  FixtureCache() {
    first.name = u"two.test";
    first.type = 1;
    first.ttl = 60;
    first.dataLength = 4;
    first.address = Address(10, 0, 0, 1);
    second = first;
    second.address = Address(10, 0, 0, 2);
    records[0] = first;
    records[1] = second;
  }
  bool Entry(uint32_t i, const char16_t** name, uint16_t* type) override {
    static const char16_t* const kNames[] = {u"broken.test", u"zero.test", u"empty.test",
                                             u"two.test"};
    static const uint16_t kTypes[] = {1, 0, 28, 1};
    if (i >= 4) return false;
    *name = kNames[i];
    *type = kTypes[i];
    return true;
  }
  int Query(uint32_t i, const DnsRecordView** out, uint32_t* count) override {
    ++queries;
    if (i == 0) return 9501;
    *out = records;
    *count = i == 3 ? 2 : 0;
    return 0;
  }
  DnsRecordView first, second;
  DnsRecordView records[2];
  int queries = 0;
};

class Events : public DnsRecordReceiver {
 public:
  void OnDnsRecord(const char* name, int32_t type, int32_t ttl, int32_t dataLength,
                   const char* section, const char* data, const char* text) override {
    lines.push_back(std::string(name) + "|" + std::to_string(type) + "|" + std::to_string(ttl) +
                    "|" + std::to_string(dataLength) + "|" + section + "|" + data);
    texts.push_back(text);
  }
  std::vector<std::string> lines, texts;
};

TEST(DnsRecordText, CacheListingSkipsFailedQueriesAndSeparatesRecordsByAnEmptyLine) {
  FixtureCache cache;
  Events events;
  TextString out;
  ASSERT_EQ(0, out.AssignCStr("old listing"));
  ASSERT_EQ(0, ListDnsCache(cache, kUTF8, out, &events));
  EXPECT_EQ(3, cache.queries);  // the entry of type 0 is not asked for
  const std::string hyphens(40, '-');
  TextString r1, r2, d;
  FormatDnsRecordText(cache.first, true, kUTF8, r1, d);
  FormatDnsRecordText(cache.second, false, kUTF8, r2, d);
  EXPECT_EQ("empty.test\r\n" + hyphens + "\r\nNo records of type AAAA\r\n\r\ntwo.test\r\n" +
                hyphens + "\r\n" + r1.CStr() + r2.CStr(),
            std::string(out.CStr()));
  EXPECT_NE(std::string::npos, std::string(out.CStr()).find("10.0.0.1\r\n\r\nRecord Name"));
  EXPECT_EQ((std::vector<std::string>{"two.test|1|60|4|Answer|10.0.0.1",
                                      "two.test|1|60|4|Answer|10.0.0.2"}),
            events.lines);
  EXPECT_EQ(std::string(r2.CStr()), events.texts[1]);
}

}  // namespace
}  // namespace tavrel
