/*
 * Feeds literal JSON to the readers that fill message, attachment, folder, category and contact
 * records, then compares the fields that come out. Most tests build a Parsed, move its cursor with
 * At, and hand the node to a reader, often with Input, the text from which a record's raw JSON is
 * cut. A result of 0 means success, and a null node gives 1 where it is tried. The attachment
 * tests also drive the queue through which a nested message's attachments come back to the caller
 * to be read in turn.
 */
#include "components/office365/portable/graph_readers.h"

#include <gtest/gtest.h>

#include <string>

#include "docs/json/json_parser.h"

namespace tavrel {
namespace {

// A Graph answer parsed as the core parses it, with a cursor on a path.
class Parsed {
 public:
  // BuildDOM has to be set before Parse, because At later moves a path cursor over the finished
  // tree. CheckEndState runs only after Parse returns 0, so a result of 0 vouches for both steps.
  explicit Parsed(const std::string& text) {
    parser.ResetToDefaults();
    parser.Document().BuildDOM = true;
    parser.Document().StringProcessingOptions = 3;
    parser.CodePage = 65001;
    parser.InputText.AssignCStr(text.c_str());
    result = parser.Parse();
    if (!result) result = parser.Document().CheckEndState();
  }
  // SetXPath returns nonzero when it fails, which becomes null here. The attachment test holds two
  // results at once, so a node must stay valid after the cursor has moved on.
  const JSONNode* At(const char* path) {
    return parser.SetXPath(path) ? nullptr : parser.Document().Cursor();
  }
  // Points into the parser's own copy of the text, so it must not outlive this object.
  GraphInput Input() const { return {parser.InputText.CStr(), parser.InputText.Length()}; }
  JSONParser parser;
  int result = 0;
};

// Mixes regular members with awkward ones: a boolean given as the string "TRUE", a null sender
// field, a null between two recipients, an empty name, an empty array and a member that no field
// takes. The line breaks inside the raw literal belong to the text and must come back in m.JSON.
const char kMessage[] =
    R"({"@odata.etag":"W/\"x\"","id":"AAMk=","createdDateTime":"2024-01-02T03:04:05Z",
"subject":"Budget \u00e9","bodyPreview":"pre","importance":"high","isRead":"TRUE","isDraft":false,
"hasAttachments":true,"categories":["Red","Blue"],"body":{"contentType":"html","content":"<p>x</p>"},
"sender":{"emailAddress":{"name":"Ann Lee","address":"ann@x.example"}},
"from":null,
"toRecipients":[{"emailAddress":{"name":"Bob","address":"bob@x.example"}},null,{"emailAddress":{"name":"","address":"c@x.example"}}],
"ccRecipients":[],"flag":{"flagStatus":"flagged"},
"internetMessageHeaders":[{"name":"X-A","value":"1"},{"name":"Received","value":"by x"}],
"webLink":"https://outlook.example/?id=1","unknownMember":{"deep":[1,2]}})";

TEST(GraphReaders, MessageMembersBecomeFields) {
  Parsed p(kMessage);
  ASSERT_EQ(0, p.result);
  Office365Message m;
  ASSERT_EQ(0, ReadMessage(p.At("/json"), p.Input(), 0, m));
  EXPECT_STREQ("AAMk=", m.Id.CStr());
  EXPECT_STREQ("Budget \xC3\xA9", m.Subject.CStr());
  EXPECT_EQ(1, m.IsRead);
  EXPECT_EQ(0, m.IsDraft);
  EXPECT_EQ(1, m.HasAttachments);
  EXPECT_STREQ("Red,Blue", m.Categories.CStr());
  EXPECT_STREQ("html", m.BodyContentType.CStr());
  EXPECT_STREQ("<p>x</p>", m.BodyContent.CStr());
  EXPECT_STREQ("\"Ann Lee\" ann@x.example", m.Sender.CStr());
  // A null "from" reads as an empty string and is no error, unlike the empty object in
  // RecipientWithoutMembersFails.
  EXPECT_STREQ("", m.From.CStr());
  // Format 0 puts the name in quotes before the address. The null entry leaves no stray comma, and
  // the empty name of the third entry leaves the bare address.
  EXPECT_STREQ("\"Bob\" bob@x.example,c@x.example", m.To.CStr());
  EXPECT_STREQ("flagged", m.FlagStatus.CStr());
  EXPECT_STREQ("X-A:1\r\nReceived:by x", m.Headers.CStr());
  EXPECT_STREQ("https://outlook.example/?id=1", m.WebLink.CStr());
  EXPECT_EQ(std::string(kMessage), m.JSON.CStr());
  // Reading must not mark fields as changed, or a later update would send back everything that was
  // just read.
  EXPECT_EQ(0, m.Changed.Count());
}

TEST(GraphReaders, AddressFormatOneGivesTheAddressAlone) {
  Parsed p(kMessage);
  Office365Message m;
  ASSERT_EQ(0, ReadMessage(p.At("/json"), p.Input(), 1, m));
  EXPECT_STREQ("ann@x.example", m.Sender.CStr());
  EXPECT_STREQ("bob@x.example,c@x.example", m.To.CStr());
}

TEST(GraphReaders, RecipientWithoutMembersFails) {
  Parsed p(R"({"from":{}})");
  Office365Message m;
  EXPECT_EQ(1, ReadMessageFields(p.At("/json"), 0, m));
  EXPECT_EQ(1, ReadMessageFields(nullptr, 0, m));
}

// Here the loader parses the text itself, so no Parsed is needed. Text cut off after "subject":
// must fail, while empty text succeeds and leaves "json" marked as changed.
TEST(GraphReaders, LoadJSONParsesTextOfItsOwn) {
  Office365Message m;
  const std::string text =
      R"({"id":"Q","subject":"S","toRecipients":[{"emailAddress":{"address":"a@b"}}]})";
  ASSERT_EQ(0, LoadMessageJSON(text.data(), static_cast<int32_t>(text.size()), nullptr, 0, m));
  EXPECT_STREQ("Q", m.Id.CStr());
  EXPECT_STREQ("a@b", m.To.CStr());
  EXPECT_EQ(text, m.JSON.CStr());
  const std::string cut = R"({"id":"Q","subject":)";
  EXPECT_NE(0, LoadMessageJSON(cut.data(), static_cast<int32_t>(cut.size()), nullptr, 0, m));
  ASSERT_EQ(0, LoadMessageJSON("", 0, nullptr, 0, m));
  EXPECT_TRUE(m.IsFieldChanged("json"));
}

// The raw text is the element's own slice of the whole input: the spaces around the first object
// and the comma after it stay out. Path indexes count from 1, so [1] is "a".
TEST(GraphReaders, ListedMessagesKeepTheirOwnRawText) {
  Parsed p(R"({"value":[ {"id":"a","subject":"one"} ,{"id":"b"}],"@odata.nextLink":"n"})");
  ASSERT_EQ(0, p.result);
  Office365Message m;
  ASSERT_EQ(0, ReadMessage(p.At("/json/value/[1]"), p.Input(), 0, m));
  EXPECT_STREQ(R"({"id":"a","subject":"one"})", m.JSON.CStr());
  ASSERT_EQ(0, ReadMessage(p.At("/json/value/[2]"), p.Input(), 0, m));
  EXPECT_STREQ(R"({"id":"b"})", m.JSON.CStr());
}

// Reading item "1" puts its two inner attachments at the front of the queue as "1.1" and "1.2",
// ahead of the waiting "2". That gives the order I, F1, F2, F.
TEST(GraphReaders, AttachmentsAndTheirNestedLabels) {
  Parsed p(R"({"value":[
{"@odata.type":"#microsoft.graph.itemAttachment","id":"I","name":"fwd","size":"12x","isInline":false,
 "item":{"@odata.type":"#microsoft.graph.message","id":"M","subject":"inner","body":{"content":"B","contentType":"text"},
  "attachments":[{"@odata.type":"#microsoft.graph.fileAttachment","id":"F1","contentBytes":"aGk="},
                 {"@odata.type":"#microsoft.graph.fileAttachment","id":"F2","contentBytes":"-_8="}]}},
{"@odata.type":"#microsoft.graph.fileAttachment","id":"F","contentBytes":"+/8=","contentType":"a/b","isInline":"True"}]})");
  ASSERT_EQ(0, p.result);
  AttachmentQueue queue;
  // Nodes and labels are parallel vectors, so each push or erase on one needs its twin on the
  // other.
  queue.nodes.push_back(p.At("/json/value/[1]"));
  queue.labels.emplace_back();
  queue.labels.back().AssignCStr("1");
  queue.nodes.push_back(p.At("/json/value/[2]"));
  queue.labels.emplace_back();
  queue.labels.back().AssignCStr("2");
  std::string order;
  std::vector<std::string> data;
  while (!queue.nodes.empty()) {
    const JSONNode* node = queue.nodes.front();
    TextString label;
    // The label is copied and the front entry erased before the read, because ReadAttachment adds
    // to the same queue.
    label.AssignString(queue.labels.front());
    queue.nodes.erase(queue.nodes.begin());
    queue.labels.erase(queue.labels.begin());
    Office365Attachment a;
    ASSERT_EQ(0, ReadAttachment(node, p.Input(), 0, true, &queue, label.CStr(), a));
    order += std::string(label.CStr()) + "=" + a.Id.CStr() + ";";
    data.emplace_back(a.Data(), static_cast<size_t>(a.DataLength()));
    if (std::string(a.Id.CStr()) == "I") {
      // The size arrives as the string "12x", and its leading digits are taken.
      EXPECT_EQ(12, a.Size);
      ASSERT_TRUE(a.NestedMessage);
      EXPECT_STREQ("inner", a.NestedMessage->Subject.CStr());
      EXPECT_EQ('{', a.NestedMessage->JSON.CharAt(0));
      EXPECT_TRUE(a.NestedMessage->JSON.EndsWith("}]}"));
      EXPECT_EQ('{', a.JSON.CharAt(0));
      EXPECT_TRUE(a.JSON.EndsWith("}]}}"));
      // The item attachment has no content type of its own, so it reports that of the nested body;
      // its data is likewise the body text "B".
      EXPECT_STREQ("text", a.ContentTypeText());
    }
    if (std::string(a.Id.CStr()) == "F") {
      EXPECT_EQ(1, a.IsInline);
      EXPECT_STREQ("a/b", a.ContentTypeText());
    }
  }
  EXPECT_EQ("1=I;1.1=F1;1.2=F2;2=F;", order);
  ASSERT_EQ(4u, data.size());
  EXPECT_EQ("B", data[0]);
  EXPECT_EQ("hi", data[1]);
  // "-_8=" uses the URL alphabet of base64 and "+/8=" the standard one; both must decode to the
  // bytes FB FF.
  EXPECT_EQ(std::string("\xFB\xFF", 2), data[2]);
  EXPECT_EQ(std::string("\xFB\xFF", 2), data[3]);
}

TEST(GraphReaders, WithoutNestingTheQueueStays) {
  Parsed p(
      R"({"@odata.type":"#microsoft.graph.itemAttachment","id":"I","item":{"id":"M","attachments":[{"id":"F"}]}})");
  AttachmentQueue queue;
  Office365Attachment a;
  // With false the inner attachments are not queued, yet the nested message itself is still read.
  ASSERT_EQ(0, ReadAttachment(p.At("/json"), p.Input(), 0, false, &queue, "1", a));
  EXPECT_TRUE(queue.nodes.empty());
  ASSERT_TRUE(a.NestedMessage);
  EXPECT_STREQ("M", a.NestedMessage->Id.CStr());
}

// One object serves three readers, each taking the members it knows. Counts are accepted as
// numbers or as strings ("7" gives 7), and child names keep the array's order whatever the member
// order inside each.
TEST(GraphReaders, FoldersCategoriesAndContactFolders) {
  Parsed p(
      R"({"id":"F","displayName":"Inbox","parentFolderId":"R","childFolderCount":2,"unreadItemCount":-3,
"totalItemCount":"7","childFolders":[{"displayName":"A","id":"1"},{"id":"2","displayName":"B"}],"color":"preset0"})");
  Office365Folder f;
  ASSERT_EQ(0, ReadFolder(p.At("/json"), f));
  EXPECT_STREQ("F", f.Id.CStr());
  EXPECT_STREQ("Inbox", f.DisplayName.CStr());
  EXPECT_STREQ("R", f.ParentFolderId.CStr());
  EXPECT_EQ(2, f.ChildFolderCount);
  EXPECT_EQ(-3, f.UnreadItemCount);
  EXPECT_EQ(7, f.TotalItemCount);
  EXPECT_STREQ("A,B", f.ChildFolders.CStr());
  Office365Category c;
  ASSERT_EQ(0, ReadCategory(p.At("/json"), c));
  EXPECT_STREQ("preset0", c.Color.CStr());
  EXPECT_STREQ("Inbox", c.DisplayName.CStr());
  Office365ContactFolder cf;
  ASSERT_EQ(0, ReadContactFolder(p.At("/json"), cf));
  EXPECT_STREQ("R", cf.ParentFolderId.CStr());
  EXPECT_EQ(1, ReadFolder(nullptr, f));
}

TEST(GraphReaders, ContactWithEmailsAndPhones) {
  const std::string text = R"({"id":"K","givenName":"Ann","surname":"Lee","emailAddresses":[
{"address":"a@x.example","name":"Ann"},null,{"name":"no address"},{"address":"b@x.example"}],
"businessPhones":["1","2"],"homePhones":[""],"mobilePhone":"9"})";
  Parsed p(text);
  Office365Contact c;
  ASSERT_EQ(0, ReadContact(p.At("/json"), p.Input(), c));
  EXPECT_STREQ("K", c.Id.CStr());
  EXPECT_STREQ("Ann", c.GivenName.CStr());
  // Four entries yield two emails: the null and the one without an address are skipped. The last
  // one added ends up selected.
  ASSERT_EQ(2, c.Emails.Count());
  EXPECT_STREQ("b@x.example", c.SelectedEmail());
  // Two business numbers and the mobile one make three; the empty home number is dropped. The
  // mobile number comes last and is therefore selected.
  ASSERT_EQ(3, c.Phones.Count());
  EXPECT_EQ(kPhoneMobile, c.SelectedPhoneType());
  EXPECT_STREQ("9", c.SelectedPhoneNumber());
  EXPECT_EQ(kPhoneBusiness, c.Phones.GetAt(0)->Type);
  EXPECT_EQ(text, c.JSON.CStr());
  EXPECT_EQ(0, c.Changed.Count());

  Parsed nullMobile(R"({"id":"K","mobilePhone":null})");
  Office365Contact d;
  ASSERT_EQ(0, ReadContact(nullMobile.At("/json"), nullMobile.Input(), d));
  EXPECT_EQ(0, d.Phones.Count());
}

}  // namespace
}  // namespace tavrel
