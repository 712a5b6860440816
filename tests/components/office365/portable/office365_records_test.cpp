#include "components/office365/portable/office365_records.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(Office365Records, MessageSettersMarkEachGraphNameOnce) {
  Office365Message m;
  for (const char* name : kMessageTextNames) {
    ASSERT_EQ(0, m.SetText(name, "v")) << name;
    ASSERT_EQ(0, m.SetText(name, "w")) << name;
    EXPECT_STREQ("w", m.TextField(name)->CStr()) << name;
  }
  for (const char* name : kMessageFlagNames) {
    ASSERT_EQ(0, m.SetFlag(name, true)) << name;
    EXPECT_EQ(1, *m.FlagField(name)) << name;
  }
  ASSERT_EQ(0, m.SetJSON("{}", 2));
  EXPECT_EQ(32, m.Changed.Count());
  EXPECT_TRUE(m.IsFieldChanged("json"));
  EXPECT_FALSE(m.IsFieldChanged("Subject"));
  EXPECT_EQ(-1, m.SetText("Subject", "x"));
  EXPECT_EQ(-1, m.SetFlag("subject", true));
  m.ClearChanged();
  EXPECT_EQ(0, m.Changed.Count());
}

TEST(Office365Records, MessageCloneCopiesFieldsButNotChanges) {
  Office365Message m;
  ASSERT_EQ(0, m.SetText("subject", "Hi"));
  ASSERT_EQ(0, m.SetText("webLink", "https://x"));
  ASSERT_EQ(0, m.SetFlag("isRead", true));
  ASSERT_EQ(0, m.SetJSON("{\"id\":1}", 8));
  std::unique_ptr<Office365Message> copy(m.Clone());
  ASSERT_TRUE(copy);
  EXPECT_STREQ("Hi", copy->Subject.CStr());
  EXPECT_STREQ("https://x", copy->WebLink.CStr());
  EXPECT_STREQ("{\"id\":1}", copy->JSON.CStr());
  EXPECT_EQ(1, copy->IsRead);
  EXPECT_EQ(0, copy->Changed.Count());
}

TEST(Office365Records, ContactEmailsFollowTheSelectedIndex) {
  Office365Contact c;
  ASSERT_EQ(0, c.SetEmailCount(3));
  c.ClearChanged();
  c.SelectedEmailIndex = 1;
  ASSERT_EQ(0, c.SetEmailAddress("b@x.example"));
  EXPECT_TRUE(c.IsFieldChanged("emailAddress"));
  ASSERT_EQ(3, c.Emails.Count());
  EXPECT_STREQ("", c.Emails.Item(0));
  EXPECT_STREQ("b@x.example", c.SelectedEmail());
  EXPECT_STREQ("", c.Emails.Item(2));
  ASSERT_EQ(0, c.SetEmailAddress(""));
  EXPECT_EQ(2, c.Emails.Count());
  c.SelectedEmailIndex = 5;
  c.ClearChanged();
  ASSERT_EQ(0, c.SetEmailAddress("z@x.example"));
  EXPECT_EQ(2, c.Emails.Count());
  EXPECT_FALSE(c.IsFieldChanged("emailAddress"));
  EXPECT_STREQ("", c.SelectedEmail());
}

TEST(Office365Records, OnlyOnePhoneIsMobile) {
  Office365Contact c;
  ASSERT_EQ(0, c.SetPhoneCount(2));
  c.SelectedPhoneIndex = 0;
  ASSERT_EQ(0, c.SetPhoneNumber("111"));
  ASSERT_EQ(0, c.SetPhoneType(kPhoneMobile));
  c.SelectedPhoneIndex = 1;
  EXPECT_STREQ("", c.SelectedPhoneNumber());
  EXPECT_EQ(0, c.SelectedPhoneType());
  ASSERT_EQ(0, c.SetPhoneNumber("222"));
  ASSERT_EQ(0, c.SetPhoneType(kPhoneMobile));
  EXPECT_EQ(kPhoneHome, c.Phones.GetAt(0)->Type);
  EXPECT_EQ(kPhoneMobile, c.Phones.GetAt(1)->Type);
  EXPECT_TRUE(c.IsFieldChanged("phoneNumber"));
  c.SelectedPhoneIndex = 0;
  ASSERT_EQ(0, c.SetPhoneNumber(""));
  ASSERT_EQ(1, c.Phones.Count());
  EXPECT_STREQ("222", c.Phones.GetAt(0)->Number.CStr());
}

TEST(Office365Records, ContactCloneIsDeep) {
  Office365Contact c;
  ASSERT_EQ(0, c.SetText("givenName", "Ann"));
  ASSERT_EQ(0, c.SetText("JSON", "{}"));
  ASSERT_EQ(0, c.SetEmailCount(1));
  c.SelectedEmailIndex = 0;
  ASSERT_EQ(0, c.SetEmailAddress("a@x.example"));
  ASSERT_EQ(0, c.SetPhoneCount(1));
  c.SelectedPhoneIndex = 0;
  ASSERT_EQ(0, c.SetPhoneNumber("5"));
  std::unique_ptr<Office365Contact> copy(c.Clone());
  ASSERT_TRUE(copy);
  c.Phones.GetAt(0)->Number.AssignCStr("6");
  EXPECT_STREQ("Ann", copy->GivenName.CStr());
  EXPECT_STREQ("a@x.example", copy->SelectedEmail());
  EXPECT_STREQ("5", copy->SelectedPhoneNumber());
  EXPECT_TRUE(copy->IsFieldChanged("JSON"));
  EXPECT_TRUE(copy->IsFieldChanged("givenName"));
  EXPECT_EQ(-1, c.SetText("GivenName", "x"));
}

TEST(Office365Records, AttachmentCloneDropsTheStream) {
  MemoryDataStream stream;
  Office365Attachment a;
  a.SourceKind = kSourceHostStream;
  a.HostStream = &stream;
  a.Size = 7;
  a.IsInline = 1;
  ASSERT_EQ(0, a.Name.AssignCStr("n.txt"));
  ASSERT_EQ(0, a.DataBytes.Assign("a\0b", 3));
  a.NestedMessage.reset(new Office365Message());
  ASSERT_EQ(0, a.NestedMessage->SetText("content", "body"));
  ASSERT_EQ(0, a.NestedMessage->SetText("contentType", "html"));
  std::unique_ptr<Office365Attachment> copy(a.Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(kSourceNone, copy->SourceKind);
  EXPECT_EQ(nullptr, copy->HostStream);
  EXPECT_EQ(7, copy->Size);
  EXPECT_EQ(1, copy->IsInline);
  EXPECT_EQ(3, copy->DataBytes.Length());
  ASSERT_TRUE(copy->NestedMessage);
  EXPECT_NE(a.NestedMessage.get(), copy->NestedMessage.get());
  EXPECT_STREQ("body", copy->Data());
  EXPECT_STREQ("html", copy->ContentTypeText());
  copy->NestedMessage.reset();
  EXPECT_EQ(3, copy->DataLength());
}

TEST(Office365Records, ContentTypeFromTheExtension) {
  struct Case {
    const char* before;
    const char* name;
    const char* after;
  };
  const Case cases[] = {
      {"", "REPORT.PDF", "application/pdf"},
      {"image/png", "a.pdf", "application/pdf"},
      {"image/png", "noextension", "image/png"},
      {"", "noextension", "text/plain"},
      {"", ".pdf", "text/plain"},
      {"", "a.unknownext", "text/plain"},
  };
  for (const Case& c : cases) {
    Office365Attachment a;
    ASSERT_EQ(0, a.ContentType.AssignCStr(c.before));
    ASSERT_EQ(0, a.SetContentTypeFromName(c.name));
    EXPECT_STREQ(c.after, a.ContentType.CStr()) << c.name;
  }
}

TEST(Office365Records, RemoveByIdDeletesTheFirstMatchOnly) {
  RecordList<Office365Category> list;
  for (const char* id : {"a", "B", "b", "b"}) {
    Office365Category c;
    ASSERT_EQ(0, c.Id.AssignCStr(id));
    ASSERT_EQ(0, list.Add(&c));
  }
  EXPECT_EQ(0, RemoveRecordById(list, "b"));
  ASSERT_EQ(3, list.Count());
  EXPECT_STREQ("B", list.GetAt(1)->Id.CStr());
  EXPECT_STREQ("b", list.GetAt(2)->Id.CStr());
  EXPECT_EQ(0, RemoveRecordById(list, "zz"));
  EXPECT_EQ(3, list.Count());
}

TEST(Office365Records, FolderCloneKeepsCounts) {
  Office365Folder f;
  f.ChildFolderCount = 1;
  f.TotalItemCount = 2;
  f.UnreadItemCount = 3;
  ASSERT_EQ(0, f.ChildFolders.AssignCStr("A,B"));
  std::unique_ptr<Office365Folder> copy(f.Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(1, copy->ChildFolderCount);
  EXPECT_EQ(2, copy->TotalItemCount);
  EXPECT_EQ(3, copy->UnreadItemCount);
  EXPECT_STREQ("A,B", copy->ChildFolders.CStr());
}

}  // namespace
}  // namespace tavrel
