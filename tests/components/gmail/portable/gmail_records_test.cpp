#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gmail/portable/gmail_records.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

class HeapFailureGuard {
 public:
  explicit HeapFailureGuard(long allowed) { plat::SetHeapFailureAfter(allowed); }
  ~HeapFailureGuard() { plat::SetHeapFailureAfter(-1); }
};

std::vector<std::string> Ids(GmailMessageInfoList& list) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const GmailMessageInfo* m = list.Peek(i);
    ids.push_back(m ? m->id.CStr() : "<empty>");
  }
  return ids;
}

void FillMessages(GmailMessageInfoList& list, int n) {
  ASSERT_EQ(0, list.SetCount(n));
  for (int i = 0; i < n; ++i) list.GetAt(i)->id.AssignCStr(std::to_string(i).c_str());
}

TEST(GmailRecords, ReadingAnEmptySlotMakesAnEmptyRecord) {
  GmailMessageInfoList list;
  ASSERT_EQ(0, list.SetCount(5));
  EXPECT_EQ(nullptr, list.Peek(3));
  GmailMessageInfo* m = list.GetAt(3);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(m, list.GetAt(3));  // made once
  EXPECT_TRUE(m->id.IsEmpty());
  EXPECT_TRUE(m->snippet.IsEmpty());
  EXPECT_EQ(0, m->size);
  EXPECT_EQ(0, m->parts.Count());
  EXPECT_EQ(nullptr, list.GetAt(-1));
  EXPECT_EQ(nullptr, list.GetAt(5));
  GmailContactList contacts;
  ASSERT_EQ(0, contacts.SetCount(1));
  GmailContact* c = contacts.GetAt(0);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(0, c->emailIndex);
  EXPECT_EQ(0, c->phoneIndex);
  EXPECT_EQ(0, c->membershipIndex);
}

TEST(GmailRecords, ShrinkingFrom25To10DeletesTheTailAndGoesBackInline) {
  GmailMessageInfoList list;
  FillMessages(list, 25);
  EXPECT_TRUE(list.UsesHeapBlock());
  ASSERT_EQ(0, list.SetCount(10));
  EXPECT_FALSE(list.UsesHeapBlock());
  EXPECT_EQ(20, list.Capacity());
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}),
            Ids(list));
  ASSERT_EQ(0, list.SetCount(-3));
  EXPECT_EQ(0, list.Count());
}

TEST(GmailRecords, InsertCopyPlacesAClone) {
  struct Case {
    int32_t at;
    int rc;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {0, 0, {"new", "0", "1"}},  {1, 0, {"0", "new", "1"}}, {2, 0, {"0", "1", "new"}},
      {99, 0, {"0", "1", "new"}}, {-1, -1, {"0", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    GmailMessageInfoList list;
    FillMessages(list, 2);
    GmailMessageInfo source;
    source.id.AssignCStr("new");
    EXPECT_EQ(c.rc, list.InsertCopy(c.at, source));
    EXPECT_EQ(c.ids, Ids(list));
    source.id.AssignCStr("changed");  // the list holds its own copy
    EXPECT_EQ(c.ids, Ids(list));
  }
}

TEST(GmailRecords, RemoveAtAndRemovalByIdChangeOnlyTheirRecord) {
  GmailMessageInfoList list;
  FillMessages(list, 3);
  EXPECT_EQ(0, list.RemoveAt(7));
  EXPECT_EQ(0, list.RemoveAt(-1));
  EXPECT_EQ(3, list.Count());
  EXPECT_EQ(0, list.RemoveAt(1));
  EXPECT_EQ((std::vector<std::string>{"0", "2"}), Ids(list));
  EXPECT_EQ(0, list.Clear());
  EXPECT_EQ(0, list.Count());
}

TEST(GmailRecords, AMessageCopyOwnsItsPartsAndHeaders) {
  GmailMessageInfo source;
  const char* texts[] = {"id",   "thread", "history", "date", "subject", "labels",
                         "from", "to",     "cc",      "bcc",  "snippet"};
  TextString* fields[] = {&source.id,           &source.threadId, &source.historyId,
                          &source.internalDate, &source.subject,  &source.labels,
                          &source.from,         &source.to,       &source.cc,
                          &source.bcc,          &source.snippet};
  for (int i = 0; i < 11; ++i) fields[i]->AssignCStr(texts[i]);
  source.size = 1234;
  ASSERT_EQ(0, source.parts.SetCount(2));
  GmailMessagePart* part = source.parts.GetAt(0);
  part->partId.AssignCStr("0");
  part->attachmentId.AssignCStr("att");
  part->filename.AssignCStr("a.bin");
  part->contentType.AssignCStr("application/octet-stream");
  part->content.Assign("a\0b", 3);
  part->size = 3;
  ASSERT_EQ(0, source.headers.SetCount(1));
  source.headers.GetAt(0)->name.AssignCStr("Subject");
  source.headers.GetAt(0)->value.AssignCStr("hello");

  GmailMessageInfo* copy = source.Clone();
  ASSERT_NE(nullptr, copy);
  const TextString* copied[] = {&copy->id,           &copy->threadId, &copy->historyId,
                                &copy->internalDate, &copy->subject,  &copy->labels,
                                &copy->from,         &copy->to,       &copy->cc,
                                &copy->bcc,          &copy->snippet};
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(texts[i], copied[i]->CStr());
  EXPECT_EQ(1234, copy->size);
  ASSERT_EQ(2, copy->parts.Count());
  EXPECT_EQ(nullptr, copy->parts.Peek(1));  // an empty slot stays empty
  const GmailMessagePart* copiedPart = copy->parts.Peek(0);
  ASSERT_NE(nullptr, copiedPart);
  EXPECT_NE(part, copiedPart);
  EXPECT_TRUE(copiedPart->content.EqualsBytes("a\0b", 3));
  EXPECT_STREQ("att", copiedPart->attachmentId.CStr());
  EXPECT_STREQ("a.bin", copiedPart->filename.CStr());
  EXPECT_STREQ("application/octet-stream", copiedPart->contentType.CStr());
  EXPECT_EQ(3, copiedPart->size);
  EXPECT_STREQ("hello", copy->headers.Peek(0)->value.CStr());

  ASSERT_EQ(0, copy->parts.SetCount(0));
  copy->headers.GetAt(0)->value.AssignCStr("changed");
  EXPECT_EQ(2, source.parts.Count());
  EXPECT_STREQ("hello", source.headers.Peek(0)->value.CStr());
  GmailRecordTraits<GmailMessageInfo>::Destroy(copy);
}

TEST(GmailRecords, AContactCopyHoldsEveryField) {
  GmailContact source;
  source.SetDisplayName("Ann Lee");
  source.SetGivenName("Ann");
  source.SetFamilyName("Lee");
  source.SetBiography("bio");
  source.resourceName.AssignCStr("people/c1");
  source.etag.AssignCStr("%E1");
  source.SetJSON("{\"a\":1}");
  source.SetEmailCount(2);
  source.emailIndex = 1;
  source.SetEmailAddress("ann@example.com");
  source.SetEmailCustomType("school");
  source.SetPhoneCount(1);
  source.SetPhoneNumber("+1 555");
  source.SetPhoneType(7);
  source.SetMembershipCount(2);
  source.membershipIndex = 1;
  source.SetMembership("contactGroups/friends");

  GmailContact* copy = source.Clone();
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("Ann Lee", copy->displayName.CStr());
  EXPECT_STREQ("Ann", copy->givenName.CStr());
  EXPECT_STREQ("Lee", copy->familyName.CStr());
  EXPECT_STREQ("bio", copy->biography.CStr());
  EXPECT_STREQ("people/c1", copy->resourceName.CStr());
  EXPECT_STREQ("%E1", copy->etag.CStr());
  EXPECT_STREQ("{\"a\":1}", copy->rawJSON.CStr());
  EXPECT_EQ(1, copy->emailIndex);
  EXPECT_STREQ("ann@example.com", copy->GetEmailAddress());
  EXPECT_EQ(2, copy->GetEmailType());
  EXPECT_STREQ("school", copy->GetEmailCustomType());
  EXPECT_EQ(2, copy->emails.Count());
  EXPECT_STREQ("+1 555", copy->GetPhoneNumber());
  EXPECT_EQ(7, copy->GetPhoneType());
  EXPECT_EQ(1, copy->membershipIndex);
  EXPECT_STREQ("contactGroups/friends", copy->GetMembership());
  for (const char* field :
       {"names", "biographies", "JSON", "emailAddresses", "phoneNumbers", "memberships"}) {
    EXPECT_TRUE(copy->IsChanged(field)) << field;
  }
  copy->emails.GetAt(1)->address.AssignCStr("other@example.com");
  EXPECT_STREQ("ann@example.com", source.GetEmailAddress());
  GmailRecordTraits<GmailContact>::Destroy(copy);

  GmailContactGroup group;
  group.name.AssignCStr("Friends");
  group.resourceName.AssignCStr("contactGroups/friends");
  GmailContactGroup* groupCopy = group.Clone();
  ASSERT_NE(nullptr, groupCopy);
  EXPECT_STREQ("Friends", groupCopy->name.CStr());
  EXPECT_STREQ("contactGroups/friends", groupCopy->resourceName.CStr());
  GmailRecordTraits<GmailContactGroup>::Destroy(groupCopy);
}

TEST(GmailRecords, WholeListCopiesReplaceTheTarget) {
  GmailContactPhoneList source, target;
  ASSERT_EQ(0, source.SetCount(2));
  source.GetAt(0)->number.AssignCStr("1");
  source.GetAt(1)->number.AssignCStr("2");
  source.GetAt(1)->type = 9;
  source.GetAt(1)->customType.AssignCStr("x");
  ASSERT_EQ(0, target.SetCount(5));
  target.GetAt(4)->number.AssignCStr("old");
  ASSERT_EQ(0, target.CopyFrom(source));
  ASSERT_EQ(2, target.Count());
  EXPECT_STREQ("1", target.Peek(0)->number.CStr());
  EXPECT_STREQ("2", target.Peek(1)->number.CStr());
  EXPECT_EQ(9, target.Peek(1)->type);
  EXPECT_STREQ("x", target.Peek(1)->customType.CStr());
  EXPECT_NE(source.Peek(0), target.Peek(0));
}

// A list that cannot get a larger block keeps what it holds, so a listing that fails to grow
// leaves the earlier pages in place.
TEST(GmailRecords, AListThatCannotGrowKeepsItsRecords) {
  GmailMessageInfoList list;
  FillMessages(list, 20);
  {
    HeapFailureGuard fail(0);
    EXPECT_EQ(kResultOutOfMemory, list.SetCount(21));
  }
  EXPECT_EQ(20, list.Count());
  EXPECT_STREQ("19", list.Peek(19)->id.CStr());
  GmailMessageInfo extra;
  extra.id.AssignCStr("x");
  for (long allowed : {0L, 1L}) {
    // The clone (one block, its texts inline), then the larger block: whichever fails,
    // nothing is inserted.
    HeapFailureGuard fail(allowed);
    EXPECT_EQ(kResultOutOfMemory, list.InsertCopy(0, extra)) << allowed;
  }
  EXPECT_EQ(20, list.Count());
  EXPECT_STREQ("0", list.Peek(0)->id.CStr());
  ASSERT_EQ(0, list.InsertCopy(0, extra));
  EXPECT_EQ(21, list.Count());
  EXPECT_STREQ("x", list.Peek(0)->id.CStr());
}

TEST(GmailRecords, ACloneThatCannotBeMadeIsNull) {
  GmailMessageInfo source;
  source.id.AssignCStr("id");
  ASSERT_EQ(0, source.headers.SetCount(1));
  source.headers.GetAt(0)->name.AssignCStr(std::string(200, 'n').c_str());  // a heap text
  for (long allowed = 0; allowed < 3; ++allowed) {
    HeapFailureGuard fail(allowed);
    EXPECT_EQ(nullptr, source.Clone()) << allowed;
  }
}

}  // namespace
}  // namespace tavrel
