// The Office365 core's settings, reset and URLs, without a network.
#include "components/office365/office365_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/office365/office365_core_sink.h"

namespace tavrel {
namespace {

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    core = std::make_unique<Office365Core>();
    ASSERT_EQ(1, core->SetDefaults());
  }
  // The answer of a query, or "<code>" when it fails.
  std::string Ask(const char* name) {
    const char* answer = nullptr;
    const int r = core->ConfigText(name, &answer);
    std::string text;
    if (r) {
      text.append("<").append(std::to_string(r)).append(">");
    } else {
      text.append(answer ? answer : "");
    }
    return text;
  }
  int Set(const std::string& text) {
    const char* answer = nullptr;
    return core->ConfigText(text.c_str(), &answer);
  }
  std::unique_ptr<Office365Core> core;
};

TEST_F(Core, SettingsAnswerTheirDefaults) {
  const std::pair<const char*, const char*> defaults[] = {
      {"AddressFormat", "0"},
      {"CloseStreamAfterTransfer", "True"},
      {"FolderPageSize", "100"},
      {"MessagePageSize", "100"},
      {"ContactFoldersPageSize", "100"},
      {"ContactsPageSize", "100"},
      {"Prefer", ""},
      {"QueryParamCount", "0"},
      {"TransferredData", ""},
      {"BaseURL", ""},
      {"UserId", ""},
      {"AttachmentSimpleUploadLimit", "2097152"},
      {"AttachmentFragmentSize", "2097152"},
      {"ListContactFoldersMarker", ""},
      {"MIMEMessage", ""},
      {"IncludeNestedItemAttachments", "False"},
      {"RequestNestedItemAttachments", "False"},
      {"ListItemAttachments", "True"},
      {"OAuthResetData", "True"},
  };
  for (const auto& [name, value] : defaults) EXPECT_EQ(value, Ask(name)) << name;
  EXPECT_STREQ("application/json", core->ContentType.CStr());
  EXPECT_EQ(65001, core->RequestWriter.CodePage);
  EXPECT_EQ(65001, core->ResponseReader.CodePage);
  EXPECT_STREQ(kMicrosoftAuthorizeURL, core->OAuth.Settings.ServerAuthURL.CStr());
  EXPECT_STREQ(kMicrosoftTokenURL, core->OAuth.Settings.ServerTokenURL.CStr());
  EXPECT_STREQ(kOffice365Scopes, core->OAuth.Settings.AuthorizationScope.CStr());
}

TEST_F(Core, SettingsTakeLenientValues) {
  struct Case {
    const char* set;
    const char* name;
    const char* answer;
  };
  const Case cases[] = {
      {"AddressFormat=1", "AddressFormat", "1"},
      {"FolderPageSize=0x10", "FolderPageSize", "16"},
      {"MessagePageSize=2abc", "MessagePageSize", "2"},
      {"ContactFoldersPageSize=TRUE", "ContactFoldersPageSize", "1"},
      {"ContactsPageSize=no", "ContactsPageSize", "0"},
      {"CloseStreamAfterTransfer=0", "CloseStreamAfterTransfer", "False"},
      {"CloseStreamAfterTransfer=yes", "CloseStreamAfterTransfer", "True"},
      {"Prefer=outlook.body-content-type=\"text\"", "Prefer", "outlook.body-content-type=\"text\""},
      {"BaseURL=https://127.0.0.1:1/v1.0", "BaseURL", "https://127.0.0.1:1/v1.0"},
      {"userid=a@b.example", "UserId", "a@b.example"},
      {"AttachmentSimpleUploadLimit=4194304", "AttachmentSimpleUploadLimit", "4194304"},
      {"AttachmentFragmentSize=327680", "AttachmentFragmentSize", "327680"},
      {"ListContactFoldersMarker=m", "ListContactFoldersMarker", "m"},
      {"MIMEMessage=Subject: x", "MIMEMessage", "Subject: x"},
      {"IncludeNestedItemAttachments=1", "IncludeNestedItemAttachments", "True"},
      {"RequestNestedItemAttachments=True", "RequestNestedItemAttachments", "True"},
      {"ListItemAttachments=False", "ListItemAttachments", "False"},
      {"OAuthResetData=false", "OAuthResetData", "False"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, Set(c.set)) << c.set;
    EXPECT_EQ(c.answer, Ask(c.name)) << c.set;
  }
}

TEST_F(Core, QueryParametersKeepTheirIndexRule) {
  EXPECT_EQ(0, Set("QueryParamCount=2"));
  EXPECT_EQ("2", Ask("QueryParamCount"));
  EXPECT_EQ(0, Set("QueryParamName[1]=$orderby"));
  EXPECT_EQ(0, Set("QueryParamValue[1]=subject desc"));
  EXPECT_EQ(0, Set("QueryParamName[2]=ignored"));
  EXPECT_EQ("$orderby", Ask("QueryParamName[1]"));
  EXPECT_EQ("subject desc", Ask("QueryParamValue[1]"));
  EXPECT_EQ("", Ask("QueryParamName[0]"));
  EXPECT_EQ("", Ask("QueryParamName[2]"));
  EXPECT_EQ(2, core->QueryParamNames.Count());
  EXPECT_EQ(2, core->QueryParamValues.Count());
  EXPECT_EQ(0, Set("QueryParamCount=1"));
  EXPECT_EQ(1, core->QueryParamValues.Count());
  ASSERT_EQ(0, core->BuildURL(kListContacts));
  EXPECT_EQ(std::string(kGraphRoot) + "/me/contacts?$top=100&=", core->URL.CStr());
}

TEST_F(Core, OAuthNamesReachTheHelper) {
  EXPECT_EQ(0, Set("OAuthAutomaticRefresh=1"));
  EXPECT_EQ(1u, core->OAuth.AutomaticRefresh);
  EXPECT_EQ(0, Set("OAuthSSLEnabledProtocols=3072"));
  EXPECT_EQ("3072", Ask("OAuthSSLEnabledProtocols"));
  const char* answer = nullptr;
  ASSERT_EQ(0, core->OAuth.ConfigText("SSLEnabledProtocols", &answer));
  EXPECT_STREQ("3072", answer);
  EXPECT_NE("3072", Ask("SSLEnabledProtocols"));
  EXPECT_EQ(0, Set("LogLevel=3"));
  EXPECT_EQ(3, core->LogLevel);
  EXPECT_EQ(3, core->OAuth.LogLevel);
}

TEST_F(Core, QueryOnlyNamesFallThroughWhenSet) {
  Set("TransferredData=x");
  EXPECT_EQ("", Ask("TransferredData"));
  EXPECT_EQ(kResultUnknownConfig, Set("XText=x"));
  EXPECT_EQ(kResultUnknownConfig, Set("XSubTree=x"));
  EXPECT_EQ(kResultUnknownConfig, Set("ItemAttachmentSubject[0]=x"));
  EXPECT_EQ(kResultUnknownConfig, Set("AttachmentJSON[0]=x"));
}

TEST_F(Core, ItemAttachmentFieldsNeedAnItemAttachment) {
  Office365Attachment file;
  ASSERT_EQ(0, file.AttachmentType.AssignCStr(kFileAttachmentType));
  ASSERT_EQ(0, file.JSON.AssignCStr("{\"id\":\"A\"}"));
  Office365Attachment item;
  ASSERT_EQ(0, item.AttachmentType.AssignCStr(kItemAttachmentType));
  item.NestedMessage.reset(new Office365Message());
  ASSERT_EQ(0, item.NestedMessage->SetText("subject", "Inner"));
  ASSERT_EQ(0, item.NestedMessage->SetText("toRecipients", "a@x.example"));
  Office365Attachment bare;
  ASSERT_EQ(0, bare.AttachmentType.AssignCStr(kItemAttachmentType));
  ASSERT_EQ(0, core->Attachments.Add(&file));
  ASSERT_EQ(0, core->Attachments.Add(&item));
  ASSERT_EQ(0, core->Attachments.Add(&bare));
  EXPECT_EQ("<-1>", Ask("ItemAttachmentSubject[0]"));
  EXPECT_STREQ("Error: attachment type is #microsoft.graph.fileAttachment",
               core->LastErrorText.CStr());
  EXPECT_EQ("Inner", Ask("ItemAttachmentSubject[1]"));
  EXPECT_EQ("a@x.example", Ask("ItemAttachmentTo[1]"));
  EXPECT_EQ("", Ask("ItemAttachmentSubject[2]"));
  EXPECT_EQ("", Ask("ItemAttachmentSubject[3]"));
  EXPECT_EQ("{\"id\":\"A\"}", Ask("AttachmentJSON[0]"));
  EXPECT_EQ("", Ask("AttachmentJSON[7]"));
}

TEST_F(Core, XPathSettingsReadTheResponse) {
  core->ResponseReader.Document().BuildDOM = true;
  core->ResponseReader.Document().StringProcessingOptions = 3;
  ASSERT_EQ(
      0, core->ResponseReader.InputText.AssignCStr("{\"value\":[{\"id\":\"a\"},{\"id\":\"b\"}]}"));
  ASSERT_EQ(0, core->ResponseReader.Parse());
  EXPECT_EQ(0, Set("XPath=/json/value/[2]"));
  EXPECT_EQ("1", Ask("XChildCount"));
  EXPECT_EQ("id", Ask("XChildName[0]"));
  EXPECT_EQ("", Ask("XChildName[1]"));
  EXPECT_EQ("b", Ask("XChildXText[0]"));
  EXPECT_NE(0, Set("XPath=/json/nothing"));
  EXPECT_FALSE(core->LastErrorText.IsEmpty());
}

TEST_F(Core, ResetEmptiesOperationStateAndKeepsSettings) {
  EXPECT_EQ(0, Set("BaseURL=https://127.0.0.1:9/v1.0"));
  EXPECT_EQ(0, Set("UserId=u"));
  EXPECT_EQ(0, Set("MIMEMessage=m"));
  EXPECT_EQ(0, Set("MessagePageSize=7"));
  for (TextString* marker :
       {&core->ListMessagesMarker, &core->ListFoldersMarker, &core->ChangeMarker,
        &core->NextChangeMarker, &core->ListContactsMarker, &core->ListContactFoldersMarker,
        &core->ComposeSubject}) {
    ASSERT_EQ(0, marker->AssignCStr("x"));
  }
  ASSERT_EQ(0, core->SetAuthorization("Bearer t"));
  Office365Message m;
  ASSERT_EQ(0, core->Messages.Add(&m));
  ASSERT_EQ(0, core->OAuth.ResetEndpoints("https://a.example/x", "https://a.example/y", "s"));
  EXPECT_EQ(0, core->Reset());
  for (TextString* marker :
       {&core->ListMessagesMarker, &core->ListFoldersMarker, &core->ChangeMarker,
        &core->NextChangeMarker, &core->ListContactsMarker, &core->ListContactFoldersMarker,
        &core->ComposeSubject}) {
    EXPECT_TRUE(marker->IsEmpty());
  }
  EXPECT_TRUE(core->CoreAuthorization.IsEmpty());
  EXPECT_EQ(0, core->Messages.Count());
  EXPECT_EQ("https://127.0.0.1:9/v1.0", Ask("BaseURL"));
  EXPECT_EQ("u", Ask("UserId"));
  EXPECT_EQ("m", Ask("MIMEMessage"));
  EXPECT_EQ("7", Ask("MessagePageSize"));
  EXPECT_STREQ(kMicrosoftTokenURL, core->OAuth.Settings.ServerTokenURL.CStr());
}

TEST_F(Core, BuildURLAppliesThePagingOutcome) {
  ASSERT_EQ(0, core->ListMessagesMarker.AssignCStr(
                   "https://graph.microsoft.com/v1.0/me/mailFolders/A/messages?$skip=2"));
  Office365Message m;
  ASSERT_EQ(0, core->Messages.Add(&m));
  ASSERT_EQ(0, core->BuildURL(kListFolderMessages, "A"));
  EXPECT_STREQ("https://graph.microsoft.com/v1.0/me/mailFolders/A/messages?$skip=2",
               core->URL.CStr());
  EXPECT_EQ(1, core->Messages.Count());
  ASSERT_EQ(0, core->BuildURL(kListFolderMessages, "B"));
  EXPECT_STREQ("https://graph.microsoft.com/v1.0/me/mailFolders/B/messages?$top=100",
               core->URL.CStr());
  EXPECT_EQ(0, core->Messages.Count());
  EXPECT_TRUE(core->ListMessagesMarker.IsEmpty());

  ASSERT_EQ(0,
            core->ListFoldersMarker.AssignCStr("https://evil.example/v1.0/me/mailFolders?$skip=2"));
  Office365Folder f;
  ASSERT_EQ(0, core->Folders.Add(&f));
  EXPECT_EQ(kResultGraphRefused, core->BuildURL(kListFolders));
  EXPECT_STREQ(kTextForeignPagingLink, core->LastErrorText.CStr());
  EXPECT_STREQ("https://graph.microsoft.com/v1.0/me/mailFolders/B/messages?$top=100",
               core->URL.CStr());
  EXPECT_EQ(1, core->Folders.Count());
  EXPECT_FALSE(core->ListFoldersMarker.IsEmpty());
}

TEST_F(Core, SetAuthorizationReachesTheClient) {
  ASSERT_EQ(0, core->SetAuthorization("Bearer abc"));
  EXPECT_STREQ("Bearer abc", core->CoreAuthorization.CStr());
  EXPECT_STREQ("Bearer abc", core->Authorization.CStr());
  ASSERT_EQ(0, core->SetAuthorization(""));
  EXPECT_TRUE(core->Authorization.IsEmpty());
}

class RecordingSink : public Office365CoreSink {
 public:
  int MessageList(const char** id, const char** subject, const char**, const char**, const char**,
                  int32_t*, const char**, const char**, const char**) override {
    seen += std::string(*id) + ":" + *subject + ";";
    return 0;
  }
  int Status(const char**, int32_t*, const char**) override {
    seen += "status;";
    return 0;
  }
  std::string seen;
};

TEST_F(Core, OnlyTheComponentsEventsReachTheSink) {
  Office365Message m;
  ASSERT_EQ(0, m.SetText("id", "M1"));
  ASSERT_EQ(0, m.SetText("subject", "Hi"));
  EXPECT_EQ(0, core->MessageList(m));  // without a sink nothing fires
  RecordingSink sink;
  core->Sink = &sink;
  EXPECT_EQ(0, core->MessageList(m));
  EXPECT_EQ(0, core->FireStatus("HTTP/1.1", 200, "OK"));
  EXPECT_EQ("M1:Hi;", sink.seen);
  core->Sink = nullptr;
}

}  // namespace
}  // namespace tavrel
