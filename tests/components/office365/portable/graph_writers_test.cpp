/*
 * Checks the JSON bodies built for outgoing messages, message updates and contacts, along with the
 * recipient and header properties inside them. The fixture's one JSONParser acts as the writer for
 * all of them, and results land in a ByteString of the caller. Most bodies are compared as whole
 * strings, so member order is part of what is checked. Updates rest on the change marks that a
 * record's setters leave and a successful build clears.
 */
#include "components/office365/portable/graph_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/codec_stream.h"

namespace tavrel {
namespace {

class Writer : public ::testing::Test {
 protected:
  // ResetToDefaults reports success as 1, unlike the writer calls below, which return 0. It comes
  // first because it would undo the two settings after it. Unescaped slashes let the tests expect
  // "application/pdf" as plain text.
  void SetUp() override {
    ASSERT_EQ(1, w.ResetToDefaults());
    w.CodePage = 65001;
    w.EscapeForwardSlashes = false;
  }
  // The table test calls this repeatedly on the same writer, so Reset has to drop the state of the
  // previous case first.
  std::string Recipients(const char* text, bool isList, int32_t format) {
    w.Reset();
    EXPECT_EQ(0, w.StartObject());
    EXPECT_EQ(0, WriteRecipientsProperty(w, "r", text, true, isList, format));
    EXPECT_EQ(0, w.EndObject());
    ByteString out;
    EXPECT_EQ(0, w.TakeOutput(false, out));
    return out.CStr();
  }
  std::string Headers(const char* text) {
    w.Reset();
    EXPECT_EQ(0, w.StartObject());
    EXPECT_EQ(0, WriteHeadersProperty(w, "h", text));
    EXPECT_EQ(0, w.EndObject());
    ByteString out;
    EXPECT_EQ(0, w.TakeOutput(false, out));
    return out.CStr();
  }
  JSONParser w;
};

// A comma inside quotes does not split the list, and blank items vanish. Format 0 separates name
// and address; format 1 takes the whole item as the address, quotes included. Empty text gives []
// for a list but null for a single recipient.
TEST_F(Writer, RecipientTextBecomesEmailAddressObjects) {
  struct Case {
    const char* text;
    bool isList;
    int32_t format;
    const char* json;
  };
  const Case cases[] = {
      {"\"Ann Lee\" ann@x.example, bob@x.example", true, 0,
       R"({"r":[{"emailAddress":{"name":"Ann Lee","address":"ann@x.example"}},{"emailAddress":{"address":"bob@x.example"}}]})"},
      {"\"Lee, Ann\" ann@x.example", true, 0,
       R"({"r":[{"emailAddress":{"name":"Lee, Ann","address":"ann@x.example"}}]})"},
      {"\"Ann\" ann@x.example", true, 1,
       R"({"r":[{"emailAddress":{"address":"\"Ann\" ann@x.example"}}]})"},
      {" , ,a@x.example,, ", true, 0, R"({"r":[{"emailAddress":{"address":"a@x.example"}}]})"},
      {"", true, 0, R"({"r":[]})"},
      {"\"Ann\" a@x.example", false, 0,
       R"({"r":{"emailAddress":{"name":"Ann","address":"a@x.example"}}})"},
      {"", false, 0, R"({"r":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.json, Recipients(c.text, c.isList, c.format)) << c.text;
}

// Items without exactly one colon, here "noColon" and "a:b:c", are dropped, and spaces around name
// and value are trimmed. The prefix test is case-sensitive: "x-a" stays, while "X-Tag" becomes
// "x-X-Tag". Empty text writes no property at all.
TEST_F(Writer, HeaderItemsGetTheirPrefix) {
  EXPECT_EQ(
      R"({"h":[{"name":"x-Importance","value":"high"},{"name":"x-X-Tag","value":"1"},{"name":"x-a","value":"b"}]})",
      Headers("Importance: high, X-Tag:1, noColon, a:b:c, x-a : b"));
  EXPECT_EQ("{}", Headers(""));
}

TEST_F(Writer, ComposedMessageInItsOrder) {
  ComposedMessage m;
  m.subject = "Hi";
  m.body = "text";
  // Without a content type the body is left out, although it has text.
  m.bodyContentType = "";
  m.from = "f@x.example";
  m.to = "t@x.example";
  m.cc = "c@x.example";
  m.headers = "Tag:1";
  RecordList<Office365Attachment> none;
  ByteString out;
  TextString error;
  GraphWriterSettings s;
  ASSERT_EQ(0, BuildMessageJSON(w, m, none, false, false, s, out, error));
  EXPECT_STREQ(
      R"({"subject":"Hi","isDeliveryReceiptRequested":false,"isReadReceiptRequested":false,"from":{"emailAddress":{"address":"f@x.example"}},"toRecipients":[{"emailAddress":{"address":"t@x.example"}}],"ccRecipients":[{"emailAddress":{"address":"c@x.example"}}],"internetMessageHeaders":[{"name":"x-Tag","value":"1"}]})",
      out.CStr());
  m.bodyContentType = "text";
  // The type is set by now, so the missing body and recipients come from the two flags; the next
  // call, with both false, writes the body again.
  ASSERT_EQ(0, BuildMessageJSON(w, m, none, true, true, s, out, error));
  EXPECT_EQ(nullptr, std::strstr(out.CStr(), "toRecipients"));
  EXPECT_EQ(nullptr, std::strstr(out.CStr(), "\"body\""));
  ASSERT_EQ(0, BuildMessageJSON(w, m, none, false, false, s, out, error));
  EXPECT_NE(nullptr, std::strstr(out.CStr(), R"("body":{"content":"text","contentType":"text"})"));
}

TEST_F(Writer, OutgoingAttachmentsCarryOneBase64Line) {
  RecordList<Office365Attachment> outgoing;
  Office365Attachment bytes;
  // 100 bytes make 136 base64 characters, more than a 76-character MIME line, so an encoder that
  // wraps would show a line break.
  std::string data(100, 'z');
  ASSERT_EQ(0, bytes.DataBytes.Assign(data.data(), 100));
  ASSERT_EQ(0, bytes.Name.AssignCStr("a.pdf"));
  // The path does not exist, which proves that bytes in memory take precedence over the file name.
  ASSERT_EQ(0, bytes.FileName.AssignCStr("/nonexistent/file"));
  ASSERT_EQ(0, outgoing.Add(&bytes));
  const std::string path = ::testing::TempDir() + "o365_writer_file.txt";
  {
    // The inner block closes the stream, so the content is on disk before the builder reads it.
    std::ofstream f(path, std::ios::binary);
    f << "file body";
  }
  Office365Attachment file;
  ASSERT_EQ(0, file.FileName.AssignCStr(path.c_str()));
  ASSERT_EQ(0, outgoing.Add(&file));
  ComposedMessage m;
  ByteString out;
  TextString error;
  ASSERT_EQ(0, BuildMessageJSON(w, m, outgoing, false, false, {}, out, error));
  TextString expected;
  ASSERT_EQ(0, AppendContentBytes(expected, data.data(), 100));
  EXPECT_EQ(nullptr, std::strchr(expected.CStr(), '\n'));
  const std::string text = out.CStr();
  EXPECT_NE(
      std::string::npos,
      text.find(
          std::string(
              R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"a.pdf","contentType":"application/pdf","isInline":false,"contentBytes":")") +
          expected.CStr() + "\"}"))
      << text;
  // The 9 bytes of "file body" encode to 12 characters without padding. The size follows the
  // content here, while the attachment from memory is written without one.
  EXPECT_NE(std::string::npos, text.find(R"("contentBytes":"ZmlsZSBib2R5","size":9})")) << text;
  // The builder stores the type it derived from ".txt" in the list's own record, so the outgoing
  // list is changed by the call.
  EXPECT_STREQ("text/plain", outgoing.GetAt(1)->ContentType.CStr());
  std::remove(path.c_str());

  Office365Attachment missing;
  ASSERT_EQ(0, missing.FileName.AssignCStr("/nonexistent/o365/missing.bin"));
  RecordList<Office365Attachment> bad;
  ASSERT_EQ(0, bad.Add(&missing));
  EXPECT_EQ(kResultMissingFile, BuildMessageJSON(w, m, bad, false, false, {}, out, error));
  EXPECT_STREQ("File \"/nonexistent/o365/missing.bin\" does not exist.", error.CStr());
}

// A stream whose reads fail after some bytes, as a host stream whose host fails.
class BrokenStream : public DataStream {
 public:
  // Delivers "abc" once and fails from the second read on, although Size promises 10 bytes. A
  // buffer under 3 bytes also fails, as the copy would overrun it.
  int32_t Read(void* buffer, int32_t n) override {
    if (reads_++ > 0 || n < 3) return -1;
    std::memcpy(buffer, "abc", 3);
    return 3;
  }
  int32_t Write(const void*, int32_t) override { return -1; }
  int64_t Size() override { return 10; }
  int64_t Seek(int64_t, int) override { return 0; }

 private:
  int reads_ = 0;
};

// The three bytes already read must not pass for the whole content; the read error has to reach
// the caller.
TEST_F(Writer, AStreamThatFailsIsNoShortAttachment) {
  BrokenStream stream;
  Office365Attachment a;
  a.SourceKind = kSourceHostStream;
  a.HostStream = &stream;
  ByteString content;
  TextString error;
  EXPECT_EQ(kCodecReadFailed, ReadOutgoingContent(a, GraphWriterSettings{}, content, error));
  EXPECT_STREQ("Can't read from file", error.CStr());
}

TEST_F(Writer, UpdateCarriesOnlyMarkedFields) {
  RecordList<Office365Message> list;
  Office365Message m;
  ASSERT_EQ(0, m.SetText("id", "M"));
  // Setting the id marked it as changed; without clearing, it would appear in the update body.
  m.ClearChanged();
  ASSERT_EQ(0, list.Add(&m));
  // The builder looks the message up by id in the list, so edits go to the listed record and not
  // to the local one.
  Office365Message* listed = list.GetAt(0);
  ASSERT_EQ(0, listed->SetFlag("isRead", true));
  ByteString out;
  ASSERT_EQ(0, BuildUpdateMessageJSON(w, list, "M", 0, out));
  EXPECT_STREQ(R"({"isRead":true})", out.CStr());
  // The build clears the marks, which is why isRead is absent from the next body.
  EXPECT_EQ(0, listed->Changed.Count());
  ASSERT_EQ(0, listed->SetText("categories", "Red, ,Blue"));
  ASSERT_EQ(0, listed->SetText("flagStatus", "flagged"));
  // Subject is marked after categories but written first, so the order is the builder's own. An
  // empty subject is sent as "", an empty "from" as null.
  ASSERT_EQ(0, listed->SetText("subject", ""));
  ASSERT_EQ(0, listed->SetText("from", ""));
  ASSERT_EQ(0, listed->SetText("toRecipients", "a@x.example"));
  ASSERT_EQ(0, BuildUpdateMessageJSON(w, list, "M", 0, out));
  EXPECT_STREQ(
      R"({"subject":"","categories":["Red","Blue"],"flag":{"flagStatus":"flagged"},"from":null,"toRecipients":[{"emailAddress":{"address":"a@x.example"}}]})",
      out.CStr());
  // An unknown id is no error: the call returns 0 and empties the output, so a caller has to look
  // at the length.
  ASSERT_EQ(0, BuildUpdateMessageJSON(w, list, "other", 0, out));
  EXPECT_EQ(0, out.Length());
}

TEST_F(Writer, ContactUpdate) {
  Office365Contact c;
  ASSERT_EQ(0, c.SetText("givenName", "Ann"));
  // Only the second of the two emails gets an address, and the empty first one is left out. Its
  // missing name is filled with the address.
  ASSERT_EQ(0, c.SetEmailCount(2));
  c.SelectedEmailIndex = 1;
  ASSERT_EQ(0, c.SetEmailAddress("a@x.example"));
  ASSERT_EQ(0, c.SetPhoneCount(3));
  for (int i = 0; i < 3; ++i) {
    // The phone setters act on the selected entry, so the index must move before each pair of
    // calls.
    c.SelectedPhoneIndex = i;
    ASSERT_EQ(0, c.SetPhoneNumber(std::to_string(i + 1).c_str()));
    ASSERT_EQ(0, c.SetPhoneType(i == 0 ? kPhoneMobile : i == 1 ? kPhoneBusiness : kPhoneHome));
  }
  ByteString out;
  ASSERT_EQ(0, BuildContactJSON(w, c, out));
  EXPECT_STREQ(
      R"({"givenName":"Ann","emailAddresses":[{"address":"a@x.example","name":"a@x.example"}],"mobilePhone":"1","businessPhones":["2"],"homePhones":["3"]})",
      out.CStr());
  // Raw JSON set on the contact is written as it stands, in place of all the fields set above.
  ASSERT_EQ(0, c.SetText("JSON", "{\"raw\":1}"));
  ASSERT_EQ(0, BuildContactJSON(w, c, out));
  EXPECT_STREQ("{\"raw\":1}", out.CStr());
}

}  // namespace
}  // namespace tavrel
