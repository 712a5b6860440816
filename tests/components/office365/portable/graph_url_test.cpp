/*
 * Checks BuildGraphURL, which turns an operation, up to three texts, settings and stored paging
 * links into a request URL. Besides the URL, the plan tells the caller whether a stored link, here
 * called a marker, was followed, or which list and marker to empty because the listing starts
 * over. Tables cover the operations with default settings, the effect of single settings, and the
 * choice between first page and marker. URLs are compared whole, so the order of the query options
 * counts too. The last test fixes which links are refused because they lead away from the
 * configured base.
 */
#include "components/office365/portable/graph_url.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

// Start of the URL when neither a user id nor another base is set; tests that set one of them
// build their own prefix.
const std::string kMe = std::string(kGraphRoot) + "/me";

// The meaning of the texts depends on the operation. For kListMessages text2 is the select list
// and text3 the filter, for kSearchMessages they are the search text and the select list, and for
// kRetrieveAttachment text2 is the attachment's id. For kCreateContact the id names a folder, and
// an empty one gives the path without a folder.
struct PathCase {
  int32_t op;
  const char* id;
  const char* text2;
  const char* text3;
  const char* path;  // after the base and "/me"
};

// Every operation's first-page URL with the default settings.
const PathCase kPaths[] = {
    {kListMessages, "", "", "", "/messages?$top=100"},
    {kListMessages, "", "subject,from", "isRead eq false",
     "/messages?$top=100&$select=subject%2Cfrom&$filter=isRead%20eq%20false"},
    {kListFolderMessages, "F1", "", "", "/mailFolders/F1/messages?$top=100"},
    {kListFolderMessages, "F1", "", "a b", "/mailFolders/F1/messages?$top=100&$filter=a%20b"},
    {kListMessageChanges, "inbox", "subject", "",
     "/mailFolders/inbox/messages/delta?$top=100&$select=subject"},
    {kCreateDraft, "", "", "", "/messages"},
    {kCreateForwardDraft, "M", "", "", "/messages/M/createForward"},
    {kCreateReplyDraft, "M", "", "", "/messages/M/createReply"},
    {kCreateReplyAllDraft, "M", "", "", "/messages/M/createReplyAll"},
    {kRetrieveMessage, "M", "", "", "/messages/M"},
    {kRetrieveMessage, "M", "subject", "", "/messages/M?$select=subject"},
    {kUpdateMessage, "M", "", "", "/messages/M"},
    {kDeleteMessage, "M", "", "", "/messages/M"},
    {kCopyMessage, "M", "", "", "/messages/M/copy"},
    {kMoveMessage, "M", "", "", "/messages/M/move"},
    {kSendDraft, "M", "", "", "/messages/M/send"},
    {kListAttachments, "M", "", "",
     "/messages/M/attachments?$expand=microsoft.graph.itemattachment/item"},
    {kListAttachments, "M", "name,size", "",
     "/messages/M/attachments?$expand=microsoft.graph.itemattachment/item&$select=name%2Csize"},
    {kAddAttachment, "M", "", "", "/messages/M/attachments"},
    {kRetrieveAttachment, "M", "A", "", "/messages/M/attachments/A"},
    {kDeleteAttachment, "M", "A", "", "/messages/M/attachments/A"},
    {kListCategories, "", "", "", "/outlook/masterCategories"},
    {kCreateCategory, "", "", "", "/outlook/masterCategories"},
    {kGetCategory, "C", "", "", "/outlook/masterCategories/C"},
    {kUpdateCategory, "C", "", "", "/outlook/masterCategories/C"},
    {kDeleteCategory, "C", "", "", "/outlook/masterCategories/C"},
    {kListFolders, "", "", "", "/mailFolders?$expand=childFolders&$top=100"},
    {kListChildFolders, "F", "", "", "/mailFolders/F/childFolders?$expand=childFolders&$top=100"},
    {kListFolderChanges, "", "", "", "/mailFolders/delta"},
    {kListFolderChanges, "", "displayName,id", "", "/mailFolders/delta?$select=displayName%2Cid"},
    {kCreateFolder, "", "", "", "/mailFolders"},
    {kCreateChildFolder, "F", "", "", "/mailFolders/F/childFolders"},
    {kGetFolder, "F", "", "", "/mailFolders/F"},
    {kRenameFolder, "F", "", "", "/mailFolders/F"},
    {kDeleteFolder, "F", "", "", "/mailFolders/F"},
    {kCopyFolder, "F", "", "", "/mailFolders/F/copy"},
    {kMoveFolder, "F", "", "", "/mailFolders/F/move"},
    {kSendMail, "", "", "", "/sendMail"},
    {kForward, "M", "", "", "/messages/M/forward"},
    {kReply, "M", "", "", "/messages/M/reply"},
    {kReplyAll, "M", "", "", "/messages/M/replyAll"},
    {kSearchMessages, "", "\"budget report\"", "subject",
     "/messages?$top=100&$search=%22budget%20report%22&$select=subject"},
    {kCustomRequest, "", "", "", ""},
    {kRetrieveMessageRaw, "M", "", "", "/messages/M/$value"},
    {kUploadLargeAttachment, "M", "", "", "/messages/M/attachments/createUploadSession"},
    {kSendMimeMail, "", "", "", "/sendMail"},
    {kListContactFolders, "", "", "", "/contactFolders?$top=100"},
    {kListChildContactFolders, "CF", "", "", "/contactFolders/CF/childFolders?$top=100"},
    {kListContacts, "", "", "", "/contacts?$top=100"},
    {kListFolderContacts, "CF", "", "", "/contactFolders/CF/contacts?$top=100"},
    {kDeleteContact, "K", "", "", "/contacts/K"},
    {kGetContact, "K", "", "", "/contacts/K"},
    {kCreateContact, "", "", "", "/contacts"},
    {kCreateContact, "CF", "", "", "/contactFolders/CF/contacts"},
    {kUpdateContact, "K", "", "", "/contacts/K"},
    {kUpdateContact, "K", "CF", "", "/contactFolders/CF/contacts/K"},
    {49, "M", "x", "y", ""},
    {-1, "M", "x", "y", ""},
};

// Option values are percent-encoded: the comma in "subject,from" becomes %2C, a space %20 and a
// quote %22. The "$" of the option names and the slash in the $expand value stay as they are. The
// rows for 49 and -1 have no path of their own, and the call still returns 0 with just the base
// and "/me".
TEST(GraphURL, EveryOperationHasItsPathAndOptions) {
  // One slot more than the last operation's number, since that number is itself an index.
  int seen[kGraphLastOperation + 1] = {};
  for (const PathCase& c : kPaths) {
    GraphURLPlan plan;
    ASSERT_EQ(0, BuildGraphURL(c.op, c.id, c.text2, c.text3, {}, {}, plan)) << c.op;
    EXPECT_EQ(kMe + c.path, plan.url.CStr()) << c.op;
    // The range check keeps the -1 row from indexing in front of the array.
    if (c.op >= 0 && c.op <= kGraphLastOperation) ++seen[c.op];
  }
  // Raising kGraphLastOperation without adding a row to kPaths fails here, with the operation's
  // number in the message.
  for (int op = 0; op <= kGraphLastOperation; ++op) EXPECT_GT(seen[op], 0) << op;
}

// The third text is passed as empty for all of these cases, so it has no member here.
struct SettingsCase {
  const char* name;
  GraphURLSettings settings;
  int32_t op;
  const char* id;
  const char* text2;
  const char* expected;
};

TEST(GraphURL, SettingsShapeTheURL) {
  GraphURLSettings noItems;
  // Drops the default $expand from attachment listings. If no select list is given either, the URL
  // must end without a "?".
  noItems.listItemAttachments = false;
  GraphURLSettings nested;
  // Retrieving a single attachment has no $expand by default; this setting adds the same one that
  // listings use.
  nested.requestNestedItemAttachments = true;
  GraphURLSettings sized;
  // Four different sizes, so that an operation reading the wrong setting shows up in $top.
  sized.messagePageSize = 2;
  sized.folderPageSize = 3;
  sized.contactFoldersPageSize = 4;
  sized.contactsPageSize = 5;
  GraphURLSettings user;
  // A user id replaces "/me" with "/users/" and the id. Both "+" and "@" are kept unescaped in the
  // path.
  user.userId = "a+b@x.example";
  user.baseURL = "https://127.0.0.1:8443/v1.0";
  GraphURLSettings oddUser;
  // The space, "?" and "#" would break the segment and are escaped, while the existing %41 passes
  // through and is not escaped a second time.
  oddUser.userId = "a b?c#d%41";
  // The last case shows the same rule for a message id: "/" and "=" stay, while "?", "#" and the
  // control character 1 become %3F, %23 and %01.
  const SettingsCase cases[] = {
      {"select without expand", noItems, kListAttachments, "M", "name",
       "/me/messages/M/attachments?$select=name"},
      {"no expand, no select", noItems, kListAttachments, "M", "", "/me/messages/M/attachments"},
      {"nested retrieval", nested, kRetrieveAttachment, "M", "A",
       "/me/messages/M/attachments/A?$expand=microsoft.graph.itemattachment/item"},
      {"message page size", sized, kListMessages, "", "", "/me/messages?$top=2"},
      {"folder page size", sized, kListChildFolders, "F", "",
       "/me/mailFolders/F/childFolders?$expand=childFolders&$top=3"},
      {"contact folder page size", sized, kListContactFolders, "", "", "/me/contactFolders?$top=4"},
      {"contact page size", sized, kListFolderContacts, "C", "",
       "/me/contactFolders/C/contacts?$top=5"},
      {"user id verbatim", user, kGetFolder, "F", "", "/users/a+b@x.example/mailFolders/F"},
      {"user id with segment breakers", oddUser, kGetFolder, "F", "",
       "/users/a%20b%3Fc%23d%41/mailFolders/F"},
      {"id with segment breakers",
       {},
       kRetrieveMessage,
       "AA/b=?#\x01",
       "",
       "/me/messages/AA/b=%3F%23%01"},
  };
  for (const SettingsCase& c : cases) {
    GraphURLPlan plan;
    ASSERT_EQ(0, BuildGraphURL(c.op, c.id, c.text2, "", c.settings, {}, plan)) << c.name;
    // An empty base URL in the settings stands for kGraphRoot, so the expected text needs the same
    // fallback.
    const std::string base = *c.settings.baseURL ? c.settings.baseURL : kGraphRoot;
    EXPECT_EQ(base + c.expected, plan.url.CStr()) << c.name;
  }
}

TEST(GraphURL, ExtraParametersJoinTheQuery) {
  // Names and values are parallel lists matched by position, so each name needs a value appended
  // in the same turn.
  StringList names, values;
  ASSERT_EQ(0, names.AppendCStr("$orderby"));
  ASSERT_EQ(0, values.AppendCStr("receivedDateTime desc"));
  ASSERT_EQ(0, names.AppendCStr("x y"));
  // The "&" has to become %26, or the value would end there and "b" would start another parameter.
  ASSERT_EQ(0, values.AppendCStr("a&b"));
  GraphURLSettings s;
  s.queryNames = &names;
  s.queryValues = &values;
  GraphURLPlan plan;
  ASSERT_EQ(0, BuildGraphURL(kListMessages, "", "", "", s, {}, plan));
  EXPECT_EQ(kMe + "/messages?$top=100&$orderby=receivedDateTime%20desc&x%20y=a%26b",
            plan.url.CStr());
  // Without options of its own the URL takes the first extra parameter after "?", whereas the
  // listing above, which already has $top, joins it with "&".
  ASSERT_EQ(0, BuildGraphURL(kGetFolder, "F", "", "", s, {}, plan));
  EXPECT_EQ(kMe + "/mailFolders/F?$orderby=receivedDateTime%20desc&x%20y=a%26b", plan.url.CStr());
  // A number without a path still gets the extra parameters, straight after "/me".
  ASSERT_EQ(0, BuildGraphURL(60, "", "", "", s, {}, plan));
  EXPECT_EQ(kMe + "?$orderby=receivedDateTime%20desc&x%20y=a%26b", plan.url.CStr());
}

struct MarkerCase {
  const char* name;
  int32_t op;
  const char* id;
  const char* text2;
  int32_t count;  // of the list the operation fills
  const char* marker;
  bool used;
};

// A stored link is followed only while its list still holds items. Operations on messages or
// changes of a folder, child folders and contacts of a folder also need a link that carries their
// own id: the F1 link serves "F1" but not "F2", "F3", "P" or "Z".
TEST(GraphURL, MarkersContinueOnlyTheirOwnListing) {
  const std::string next = kMe + "/mailFolders/F1/messages?$top=100&$skip=2";
  // The link holds the search text encoded, as %22a%20b%22, while the operation gets it as plain
  // "a b" in quotes, so the two forms have to be matched across the encoding.
  const std::string search = kMe + "/messages?$top=100&$search=%22a%20b%22&$skiptoken=Q";
  const MarkerCase cases[] = {
      {"messages continue", kListMessages, "", "", 2, next.c_str(), true},
      {"empty list starts over", kListMessages, "", "", 0, next.c_str(), false},
      {"same folder continues", kListFolderMessages, "F1", "", 2, next.c_str(), true},
      {"other folder starts over", kListFolderMessages, "F2", "", 2, next.c_str(), false},
      {"same search continues", kSearchMessages, "", "\"a b\"", 2, search.c_str(), true},
      {"other search starts over", kSearchMessages, "", "\"c\"", 2, search.c_str(), false},
      {"change of the folder", kListMessageChanges, "F1", "", 1, next.c_str(), true},
      {"change of another folder", kListMessageChanges, "F3", "", 1, next.c_str(), false},
      {"folders", kListFolders, "", "", 1, next.c_str(), true},
      {"folder changes", kListFolderChanges, "", "", 1, next.c_str(), true},
      {"child folders need the id", kListChildFolders, "P", "", 1, next.c_str(), false},
      {"contact folders", kListContactFolders, "", "", 1, next.c_str(), true},
      {"child contact folders", kListChildContactFolders, "X", "", 1, next.c_str(), true},
      {"contacts", kListContacts, "", "", 1, next.c_str(), true},
      {"folder contacts need the id", kListFolderContacts, "Z", "", 1, next.c_str(), false},
  };
  for (const MarkerCase& c : cases) {
    TextString marker;
    ASSERT_EQ(0, marker.AssignCStr(c.marker));
    GraphPaging paging;
    // All markers share one string and all counts one number, so a case need not say which pair
    // its operation looks at. Paging holds only a pointer, so the string must outlive the call.
    paging.listMessages = paging.listFolders = paging.change = paging.listContacts =
        paging.listContactFolders = &marker;
    paging.messageCount = paging.folderCount = paging.contactFolderCount = paging.contactCount =
        c.count;
    GraphURLPlan plan;
    ASSERT_EQ(0, BuildGraphURL(c.op, c.id, c.text2, "", {}, paging, plan)) << c.name;
    // Following a link uses it unchanged and empties nothing, so the next page can join the items
    // already held. Starting over must name both the list and the marker to empty, or old items
    // and an old link would remain.
    if (c.used) {
      EXPECT_EQ(c.marker, std::string(plan.url.CStr())) << c.name;
      EXPECT_EQ(GraphList::kNone, plan.emptyList) << c.name;
      EXPECT_EQ(GraphMarker::kNone, plan.emptyMarker) << c.name;
      EXPECT_NE(GraphMarker::kNone, plan.usedMarker) << c.name;
    } else {
      EXPECT_NE(c.marker, std::string(plan.url.CStr())) << c.name;
      EXPECT_NE(GraphList::kNone, plan.emptyList) << c.name;
      EXPECT_NE(GraphMarker::kNone, plan.emptyMarker) << c.name;
    }
  }
}

// The stored link belongs to folder A while B is asked for, so the plan gives B's first page and
// names the message list and its marker.
TEST(GraphURL, FirstPageNamesItsListAndMarker) {
  TextString marker;
  ASSERT_EQ(0, marker.AssignCStr((kMe + "/mailFolders/A/messages?$skip=2").c_str()));
  GraphPaging paging;
  paging.listMessages = &marker;
  paging.messageCount = 3;
  GraphURLPlan plan;
  ASSERT_EQ(0, BuildGraphURL(kListFolderMessages, "B", "", "", {}, paging, plan));
  EXPECT_EQ(kMe + "/mailFolders/B/messages?$top=100", plan.url.CStr());
  EXPECT_EQ(GraphList::kMessages, plan.emptyList);
  EXPECT_EQ(GraphMarker::kListMessages, plan.emptyMarker);
  // With no marker supplied there is none to empty, but the list is still named.
  ASSERT_EQ(0, BuildGraphURL(kListContacts, "", "", "", {}, {}, plan));
  EXPECT_EQ(GraphList::kContacts, plan.emptyList);
  EXPECT_EQ(GraphMarker::kNone, plan.emptyMarker);
  // The plan is reused on purpose: fetching a single message must reset the kContacts left by the
  // call before.
  ASSERT_EQ(0, BuildGraphURL(kRetrieveMessage, "M", "", "", {}, paging, plan));
  EXPECT_EQ(GraphList::kNone, plan.emptyList);
}

// Extra parameters join a followed link only if it lacks them. "$TOP" matches the link's $top
// regardless of case, and "%24skip" matches $skip once decoded, so both are dropped and the link's
// 100 and 2 stand. Only $orderby is appended.
TEST(GraphURL, UsedMarkerTakesOnlyOptionsItLacks) {
  StringList names, values;
  for (const char* n : {"$TOP", "$orderby", "%24skip"}) ASSERT_EQ(0, names.AppendCStr(n));
  for (const char* v : {"5", "subject", "9"}) ASSERT_EQ(0, values.AppendCStr(v));
  GraphURLSettings s;
  s.queryNames = &names;
  s.queryValues = &values;
  TextString marker;
  ASSERT_EQ(0, marker.AssignCStr((kMe + "/messages?$top=100&$skip=2").c_str()));
  GraphPaging paging;
  paging.listMessages = &marker;
  paging.messageCount = 2;
  GraphURLPlan plan;
  ASSERT_EQ(0, BuildGraphURL(kListMessages, "", "", "", s, paging, plan));
  EXPECT_EQ(kMe + "/messages?$top=100&$skip=2&$orderby=subject", plan.url.CStr());
}

// The link must agree with the base in scheme, host and port, must be absolute and may carry no
// user part. Host case is ignored, and an explicit 443 equals the https default. The permitted
// origin follows the setting: with a base on port 8443, a link to 8443 passes and one to 8444 is
// refused.
TEST(GraphURL, ForeignPagingLinkIsRefused) {
  struct Case {
    const char* base;
    const char* marker;
    bool refused;
  };
  const Case cases[] = {
      {"", "https://graph.microsoft.com/v1.0/me/messages?$skip=2", false},
      {"", "https://GRAPH.microsoft.com:443/v1.0/me/messages?$skip=2", false},
      {"", "https://evil.example/v1.0/me/messages?$skip=2", true},
      {"", "http://graph.microsoft.com/v1.0/me/messages?$skip=2", true},
      {"", "https://graph.microsoft.com:8443/v1.0/me/messages?$skip=2", true},
      {"", "https://user@graph.microsoft.com/v1.0/me/messages?$skip=2", true},
      {"", "/v1.0/me/messages?$skip=2", true},
      {"https://127.0.0.1:8443/v1.0", "https://127.0.0.1:8443/v1.0/me/messages?$skip=2", false},
      {"https://127.0.0.1:8443/v1.0", "https://127.0.0.1:8444/v1.0/me/messages?$skip=2", true},
  };
  for (const Case& c : cases) {
    TextString marker;
    ASSERT_EQ(0, marker.AssignCStr(c.marker));
    GraphURLSettings s;
    s.baseURL = c.base;
    GraphPaging paging;
    paging.listMessages = &marker;
    // The count must be above zero, since with an empty list the listing starts over without
    // following the link.
    paging.messageCount = 1;
    GraphURLPlan plan;
    EXPECT_EQ(c.refused ? kResultGraphRefused : 0,
              BuildGraphURL(kListMessages, "", "", "", s, paging, plan))
        << c.marker;
  }
}

}  // namespace
}  // namespace tavrel
