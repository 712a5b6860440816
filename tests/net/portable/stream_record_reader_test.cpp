#include "net/portable/stream_record_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

class Collector : public RecordReceiver {
 public:
  int ResetReceiver() override {
    ++resets;
    return 0;
  }
  int OnDatagram(const uint8_t* data, uint32_t n, const char* host, int32_t port) override {
    records.emplace_back(reinterpret_cast<const char*>(data), n);
    lastHost = host;
    lastPort = port;
    return fail;
  }
  std::vector<std::string> records;
  std::string lastHost;
  int32_t lastPort = 0;
  int resets = 0;
  int fail = 0;
};

int Feed(StreamRecordReader& r, const std::string& bytes) {
  return r.Append(reinterpret_cast<const uint8_t*>(bytes.data()),
                  static_cast<uint32_t>(bytes.size()), "kdc.example", 88);
}

TEST(StreamRecordReader, IncompleteRecordWaitsForTheRest) {
  Collector c;
  StreamRecordReader r;
  EXPECT_EQ(1, r.Attach(&c));
  EXPECT_EQ(1, c.resets);
  EXPECT_EQ(0, Feed(r, std::string("\0\0\0\5abc", 7)));
  EXPECT_TRUE(c.records.empty());
  EXPECT_EQ(0, Feed(r, "de"));
  ASSERT_EQ(1u, c.records.size());
  EXPECT_EQ("abcde", c.records[0]);
  EXPECT_EQ("kdc.example", c.lastHost);
  EXPECT_EQ(88, c.lastPort);
  EXPECT_EQ(0u, r.Collected());
}

TEST(StreamRecordReader, SeveralRecordsInOnePieceAndAnEmptyOne) {
  Collector c;
  StreamRecordReader r;
  r.Attach(&c);
  EXPECT_EQ(0, Feed(r, std::string("\0\0\0\2hi\0\0\0\0\0\0\0\3abc\0\0", 19)));
  ASSERT_EQ(3u, c.records.size());
  EXPECT_EQ("hi", c.records[0]);
  EXPECT_EQ("", c.records[1]);
  EXPECT_EQ("abc", c.records[2]);
  EXPECT_EQ(2u, r.Collected());
}

TEST(StreamRecordReader, OwnerErrorIsReturned) {
  Collector c;
  c.fail = 7;
  StreamRecordReader r;
  r.Attach(&c);
  EXPECT_EQ(7, Feed(r, std::string("\0\0\0\1x", 5)));
}

std::string Prefix(uint32_t length) {
  std::string p(4, '\0');
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(length >> (24 - 8 * i));
  return p;
}

TEST(StreamRecordReader, ALengthAboveTheLimitIsRefusedAtOnce) {
  for (uint32_t announced : {kMaxStreamRecord + 1, 0x80000000u, 0xFFFFFFFFu}) {
    Collector c;
    StreamRecordReader r;
    r.Attach(&c);
    // The prefix comes split; the refusal comes with its last byte, before any body.
    EXPECT_EQ(0, Feed(r, Prefix(announced).substr(0, 3)));
    EXPECT_FALSE(r.Refused());
    EXPECT_EQ(kResultRecordTooLong, Feed(r, Prefix(announced).substr(3)));
    EXPECT_TRUE(r.Refused());
    EXPECT_EQ(0u, r.Collected());
    // The stream's framing is lost: what follows is refused as well, until the next Attach.
    EXPECT_EQ(kResultRecordTooLong, Feed(r, Prefix(2) + "ok"));
    EXPECT_TRUE(c.records.empty());
    r.Attach(&c);
    EXPECT_FALSE(r.Refused());
    EXPECT_EQ(0, Feed(r, Prefix(2) + "ok"));
    ASSERT_EQ(1u, c.records.size());
    EXPECT_EQ("ok", c.records[0]);
  }
}

TEST(StreamRecordReader, ARecordOfTheLimitItselfIsTaken) {
  Collector c;
  StreamRecordReader r;
  r.Attach(&c);
  const std::string body(kMaxStreamRecord, 'k');
  EXPECT_EQ(0, Feed(r, Prefix(kMaxStreamRecord) + body.substr(0, 1000)));
  EXPECT_EQ(0, Feed(r, body.substr(1000)));
  ASSERT_EQ(1u, c.records.size());
  EXPECT_EQ(body, c.records[0]);
}

}  // namespace
}  // namespace tavrel
