// The attachment operations of the Office365 core against the fake Graph server: nested labels,
// one request or an upload session by size, the 150 MiB bound, and refusals before any request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/office365/graph_peer.h"
#include "components/office365/office365_core.h"
#include "components/office365/office365_core_sink.h"
#include "crypto/hash/sha256.h"
#include "support/hex_text.h"

namespace tavrel {
namespace {

class Labels : public Office365CoreSink {
 public:
  int AttachmentList(const char** id, const char**, const char**, const char**, const char**,
                     int32_t*, const char**, const char**, int32_t*, int32_t*) override {
    seen.push_back(*id);
    return 0;
  }
  std::vector<std::string> seen;
};

std::string Sha256Hex(const std::string& data) {
  SHA256Context ctx;
  SHA256Update(ctx, data.data(), static_cast<uint32_t>(data.size()));
  const uint8_t* digest = SHA256Final(ctx);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919 + i / 4096) & 0xFF);
  return s;
}

class Attachments : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GraphControl("refusals");
    core = std::make_unique<Office365Core>();
    core->Sink = &sink;
    ASSERT_EQ("", test::ConnectToGraphServer(*core));
    ASSERT_EQ("{}", test::GraphControl("seed", std::string("{\"messages\":[{\"id\":\"m1\","
                                                           "\"subject\":\"Parent\"}]}")));
    test::GraphControl("requests");
  }
  void TearDown() override {
    core->Sink = nullptr;
    core.reset();
    EXPECT_EQ(expectedRefusals,
              test::GraphControl("refusals").find("\"why\"") != std::string::npos);
  }
  // Outgoing attachment 0 with n bytes of data.
  void Outgoing(const std::string& data) {
    Office365Attachment a;
    ASSERT_EQ(0, a.DataBytes.Assign(data.data(), static_cast<int32_t>(data.size())));
    ASSERT_EQ(0, a.Name.AssignCStr("data.bin"));
    ASSERT_EQ(0, core->OutgoingAttachments.Add(&a));
  }
  std::string Error() const { return core->LastErrorText.CStr(); }
  Labels sink;
  bool expectedRefusals = false;
  std::unique_ptr<Office365Core> core;
};

TEST_F(Attachments, NestedAttachmentsFollowTheirItem) {
  const std::string seed =
      R"({"messages":[{"id":"m1"}],"attachments":{"m1":[
{"@odata.type":"#microsoft.graph.itemAttachment","id":"I","name":"fwd","item":{"@odata.type":"#microsoft.graph.message","id":"inner","subject":"Inner",
 "attachments":[{"@odata.type":"#microsoft.graph.fileAttachment","id":"F1","name":"a","contentBytes":"aGk="},
                {"@odata.type":"#microsoft.graph.fileAttachment","id":"F2","name":"b","contentBytes":"aGk="}]}},
{"@odata.type":"#microsoft.graph.fileAttachment","id":"F","name":"c","contentBytes":"aGk="}]}})";
  ASSERT_EQ("{}", test::GraphControl("seed", seed));
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText("RequestNestedItemAttachments=1", &answer));
  ASSERT_EQ(0, core->BuildURL(kListAttachments, "m1"));
  ASSERT_EQ(0, core->DoOperation(kListAttachments)) << Error();
  ASSERT_EQ(4, core->Attachments.Count());
  std::string labels;
  for (int i = 0; i < 4; ++i)
    labels += std::string(core->Attachments.GetAt(i)->ParentIndex.CStr()) + ";";
  EXPECT_EQ("1;1.1;1.2;2;", labels);
  EXPECT_EQ((std::vector<std::string>{"I", "F1", "F2", "F"}), sink.seen);
  ASSERT_EQ(0, core->ConfigText("ItemAttachmentSubject[0]", &answer));
  EXPECT_STREQ("Inner", answer);
  EXPECT_EQ(-1, core->ConfigText("ItemAttachmentSubject[1]", &answer));
}

TEST_F(Attachments, SizeChoosesOneRequestOrASession) {
  struct Case {
    size_t size;
    std::vector<std::string> ranges;  // empty: one POST
  };
  const Case cases[] = {
      {2097152, {}},
      {2097153, {"bytes 0-2097151/2097153", "bytes 2097152-2097152/2097153"}},
      {5000000,
       {"bytes 0-2097151/5000000", "bytes 2097152-4194303/5000000",
        "bytes 4194304-4999999/5000000"}},
  };
  for (const Case& c : cases) {
    core->Disconnect();
    core->OutgoingAttachments.Clear();
    core->Attachments.Clear();
    const std::string data = Pattern(c.size);
    Outgoing(data);
    test::GraphControl("requests");
    ASSERT_EQ(0, core->AddAttachment("m1", "", "")) << c.size << " " << Error();
    const std::string seen = test::GraphControl("requests");
    if (c.ranges.empty()) {
      EXPECT_NE(std::string::npos, seen.find("/v1.0/me/messages/m1/attachments\""))
          << seen.substr(0, 300);
      EXPECT_EQ(std::string::npos, seen.find("createUploadSession"));
    } else {
      EXPECT_NE(std::string::npos, seen.find("createUploadSession"));
      size_t at = 0;
      for (const std::string& range : c.ranges) {
        at = seen.find("\"range\": \"" + range + "\"", at);
        EXPECT_NE(std::string::npos, at) << range;
      }
      EXPECT_EQ(std::string::npos, seen.find("\"Authorization\"", seen.find("\"PUT\"")));
      const std::string uploads = test::GraphControl("uploads");
      EXPECT_NE(std::string::npos, uploads.find(Sha256Hex(data))) << uploads;
      ASSERT_GE(core->Attachments.Count(), 1);
      EXPECT_EQ(0u, std::string(core->Attachments.GetAt(0)->Id.CStr()).find("up-"));
    }
    EXPECT_FALSE(core->Authorization.IsEmpty()) << "the bearer is back for the next request";
    EXPECT_STREQ("application/json", core->ContentType.CStr());
  }
}

TEST_F(Attachments, TheLargestFileIsTakenAndOneByteMoreRefused) {
  const std::string dir = test::PeerTempDir("o365-large");
  const std::string file = dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + "big.bin";
  for (int64_t size : {kMaxAttachmentSize, kMaxAttachmentSize + 1}) {
    ASSERT_EQ(0, test::RunPeerCommand("truncate -s " + std::to_string(size) + " " +
                                      test::PeerPath(file)));
    test::GraphControl("requests");
    const int r = core->AddAttachment("m1", "big.bin", file.c_str());
    const std::string seen = test::GraphControl("requests");
    if (size == kMaxAttachmentSize) {
      EXPECT_EQ(0, r) << Error();
      EXPECT_NE(std::string::npos, seen.find("bytes 0-2097151/157286400")) << seen.substr(0, 400);
    } else {
      EXPECT_EQ(kResultGraphRefused, r);
      EXPECT_EQ(kTextInputFileTooLarge, Error());
      EXPECT_EQ("[]", seen);
    }
  }
}

TEST_F(Attachments, BadInputIsRefusedBeforeAnyRequest) {
  struct Case {
    const char* id;
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"", "", kTextNoMessageId},
      {"m1", "", kTextNoAttachmentSource},
      {"m1", "Z:\\nonexistent\\o365\\missing.bin", kTextInputFileMissing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kResultGraphRefused, core->AddAttachment(c.id, "n", c.file)) << c.text;
    EXPECT_EQ(c.text, Error());
  }
  EXPECT_EQ(kResultGraphRefused, core->AddItemAttachment("", "m1", ""));
  EXPECT_EQ(kTextNoMessageId, Error());
  EXPECT_EQ("[]", test::GraphControl("requests"));
  EXPECT_EQ(0, core->Attachments.Count());
}

TEST_F(Attachments, ASimpleLimitAboveTheServicesMeetsIts413) {
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText("AttachmentSimpleUploadLimit=4194304", &answer));
  Outgoing(Pattern(4194304));
  EXPECT_EQ(151, core->AddAttachment("m1", "", ""));
  EXPECT_EQ(413, core->StatusCode);
  EXPECT_EQ(0, core->Attachments.Count());
  expectedRefusals = true;
}

TEST_F(Attachments, ItemAttachmentOfAListedMessage) {
  ASSERT_EQ(0, core->AddItemAttachment("m1", "m1", "")) << Error();
  ASSERT_GE(core->Attachments.Count(), 1);
  EXPECT_STREQ(kItemAttachmentType, core->Attachments.GetAt(0)->AttachmentType.CStr());
  EXPECT_STREQ("Parent", core->Attachments.GetAt(0)->Name.CStr());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// A host stream over a text that says it holds size bytes and counts its closes.
class CountingStream : public DataStream {
 public:
  CountingStream(std::string data, int64_t size) : data_(std::move(data)), size_(size) {}
  int32_t Read(void* buffer, int32_t n) override {
    const int32_t left = static_cast<int32_t>(data_.size() - at_);
    const int32_t count = n < left ? n : left;
    std::memcpy(buffer, data_.data() + at_, static_cast<size_t>(count));
    at_ += static_cast<size_t>(count);
    return count;
  }
  int32_t Write(const void*, int32_t) override { return -1; }
  int64_t Size() override { return size_; }
  int64_t Seek(int64_t, int) override { return -1; }
  int Close() override { return ++closes, 0; }
  int closes = 0;

 private:
  std::string data_;
  size_t at_ = 0;
  int64_t size_;
};

TEST_F(Attachments, HostStreamsAreReadOnceAndClosedAsSet) {
  struct Case {
    size_t size;
    bool close;
  };
  for (const Case& c : {Case{2097153, true}, Case{1000, false}, Case{1000, true}}) {
    core->OutgoingAttachments.Clear();
    const std::string data = Pattern(c.size);
    CountingStream stream(data, static_cast<int64_t>(c.size));
    Office365Attachment a;
    ASSERT_EQ(0, a.Name.AssignCStr("s.bin"));
    a.HostStream = &stream;
    ASSERT_EQ(0, core->OutgoingAttachments.Add(&a));
    core->OutgoingAttachments.GetAt(0)->HostStream = &stream;
    core->CloseStreamAfterTransfer = c.close ? 1 : 0;
    ASSERT_EQ(0, core->AddAttachment("m1", "", "")) << c.size << " " << Error();
    EXPECT_EQ(c.close ? 1 : 0, stream.closes) << c.size;
    if (c.size > 2097152) {
      EXPECT_NE(std::string::npos, test::GraphControl("uploads").find(Sha256Hex(data)));
    }
  }
}

TEST_F(Attachments, AStreamEndingEarlyStopsTheUpload) {
  CountingStream stream(Pattern(1000), 3000000);
  Office365Attachment a;
  a.HostStream = &stream;
  ASSERT_EQ(0, core->OutgoingAttachments.Add(&a));
  core->OutgoingAttachments.GetAt(0)->HostStream = &stream;
  EXPECT_EQ(kResultGraphRefused, core->AddAttachment("m1", "", ""));
  EXPECT_EQ(kTextStreamEndedEarly, Error());
  EXPECT_STREQ("application/json", core->ContentType.CStr());
  EXPECT_FALSE(core->Authorization.IsEmpty());
}

}  // namespace
}  // namespace tavrel
