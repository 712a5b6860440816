#include "components/office365/portable/graph_url.h"

#include <cstring>

#include "core/codec/url_coding.h"
#include "net/http/portable/url_resolve.h"

namespace tavrel {

const char kTextForeignPagingLink[] = "Error: The paging link does not point to the service.";

namespace {

const char* OrEmpty(const char* text) {
  return text ? text : "";
}

bool IsPathSpecial(uint8_t byte) {
  return byte <= 0x20 || byte == 0x7F || byte == '?' || byte == '#';
}

// One operation's URL being built: the texts it was given and the pieces it appends.
class GraphURLWriter {
 public:
  GraphURLWriter(const char* id, const char* text2, const char* text3, TextString& url)
      : id_(OrEmpty(id)), text2_(OrEmpty(text2)), text3_(OrEmpty(text3)), url_(url) {}

  GraphURLWriter& Text(const char* text) {
    if (!result_) result_ = url_.AppendCStr(text);
    return *this;
  }
  GraphURLWriter& Segment(const char* text) {
    if (!result_) result_ = AppendGraphPathText(url_, text);
    return *this;
  }
  GraphURLWriter& Id() { return Segment(id_); }
  GraphURLWriter& Number(int32_t value) {
    if (!result_) result_ = url_.AppendInt(value);
    return *this;
  }
  // name then the encoded value, only when the value is not empty.
  GraphURLWriter& Option(const char* name, const char* value) {
    if (*value) Text(name).Encoded(value);
    return *this;
  }
  GraphURLWriter& Encoded(const char* value) {
    if (!result_) result_ = URLEncodeUnreserved(url_, value);
    return *this;
  }
  // "&" when the URL already holds a query, else "?".
  GraphURLWriter& Joiner() { return Text(url_.FindChar('?', 0) >= 0 ? "&" : "?"); }

  const char* id_;
  const char* text2_;
  const char* text3_;
  TextString& url_;
  int result_ = 0;
};

// The path and query options of operation (its first page, for the paged listings).
int AppendOperationPath(int32_t op, const GraphURLSettings& s, GraphURLWriter& w) {
  const char* select = w.text2_;
  switch (op) {
    case kListMessages:
    case kListFolderMessages:
      if (op == kListMessages) {
        w.Text("/messages");
      } else {
        w.Text("/mailFolders/").Id().Text("/messages");
      }
      w.Text("?$top=").Number(s.messagePageSize);
      w.Option("&$select=", w.text2_).Option("&$filter=", w.text3_);
      break;
    case kListMessageChanges:
      w.Text("/mailFolders/").Id().Text("/messages/delta?$top=").Number(s.messagePageSize);
      w.Option("&$select=", select);
      break;
    case kCreateDraft:
      w.Text("/messages");
      break;
    case kCreateForwardDraft:
      w.Text("/messages/").Id().Text("/createForward");
      break;
    case kCreateReplyDraft:
      w.Text("/messages/").Id().Text("/createReply");
      break;
    case kCreateReplyAllDraft:
      w.Text("/messages/").Id().Text("/createReplyAll");
      break;
    case kRetrieveMessage:
      w.Text("/messages/").Id().Option("?$select=", select);
      break;
    case kUpdateMessage:
    case kDeleteMessage:
      w.Text("/messages/").Id();
      break;
    case kCopyMessage:
      w.Text("/messages/").Id().Text("/copy");
      break;
    case kMoveMessage:
      w.Text("/messages/").Id().Text("/move");
      break;
    case kSendDraft:
      w.Text("/messages/").Id().Text("/send");
      break;
    case kListAttachments:
      w.Text("/messages/").Id().Text("/attachments");
      if (s.listItemAttachments) w.Text("?$expand=microsoft.graph.itemattachment/item");
      if (*select) w.Joiner().Text("$select=").Encoded(select);
      break;
    case kAddAttachment:
      w.Text("/messages/").Id().Text("/attachments");
      break;
    case kRetrieveAttachment:
      w.Text("/messages/").Id().Text("/attachments/").Segment(w.text2_);
      if (s.requestNestedItemAttachments) w.Text("?$expand=microsoft.graph.itemattachment/item");
      break;
    case kDeleteAttachment:
      w.Text("/messages/").Id().Text("/attachments/").Segment(w.text2_);
      break;
    case kListCategories:
    case kCreateCategory:
      w.Text("/outlook/masterCategories");
      break;
    case kGetCategory:
    case kUpdateCategory:
    case kDeleteCategory:
      w.Text("/outlook/masterCategories/").Id();
      break;
    case kListFolders:
      w.Text("/mailFolders?$expand=childFolders&$top=").Number(s.folderPageSize);
      break;
    case kListChildFolders:
      w.Text("/mailFolders/").Id().Text("/childFolders?$expand=childFolders&$top=");
      w.Number(s.folderPageSize);
      break;
    case kListFolderChanges:
      // Encoded like every other option, so a list with spaces still forms one option.
      w.Text("/mailFolders/delta").Option("?$select=", select);
      break;
    case kCreateFolder:
      w.Text("/mailFolders");
      break;
    case kCreateChildFolder:
      w.Text("/mailFolders/").Id().Text("/childFolders");
      break;
    case kGetFolder:
    case kRenameFolder:
    case kDeleteFolder:
      w.Text("/mailFolders/").Id();
      break;
    case kCopyFolder:
      w.Text("/mailFolders/").Id().Text("/copy");
      break;
    case kMoveFolder:
      w.Text("/mailFolders/").Id().Text("/move");
      break;
    case kSendMail:
    case kSendMimeMail:
      w.Text("/sendMail");
      break;
    case kForward:
      w.Text("/messages/").Id().Text("/forward");
      break;
    case kReply:
      w.Text("/messages/").Id().Text("/reply");
      break;
    case kReplyAll:
      w.Text("/messages/").Id().Text("/replyAll");
      break;
    case kSearchMessages:
      w.Text("/messages?$top=").Number(s.messagePageSize);
      w.Option("&$search=", w.text2_).Option("&$select=", w.text3_);
      break;
    case kCustomRequest:
      break;
    case kRetrieveMessageRaw:
      w.Text("/messages/").Id().Text("/$value");
      break;
    case kUploadLargeAttachment:
      w.Text("/messages/").Id().Text("/attachments/createUploadSession");
      break;
    case kListContactFolders:
      w.Text("/contactFolders?$top=").Number(s.contactFoldersPageSize);
      break;
    case kListChildContactFolders:
      w.Text("/contactFolders/").Id().Text("/childFolders?$top=").Number(s.contactFoldersPageSize);
      break;
    case kListContacts:
      w.Text("/contacts?$top=").Number(s.contactsPageSize);
      break;
    case kListFolderContacts:
      w.Text("/contactFolders/").Id().Text("/contacts?$top=").Number(s.contactsPageSize);
      break;
    case kDeleteContact:
    case kGetContact:
      w.Text("/contacts/").Id();
      break;
    case kCreateContact:
      if (*w.id_) {
        w.Text("/contactFolders/").Id().Text("/contacts");
      } else {
        w.Text("/contacts");
      }
      break;
    case kUpdateContact:
      if (*w.text2_) {
        w.Text("/contactFolders/").Segment(w.text2_).Text("/contacts/").Id();
      } else {
        w.Text("/contacts/").Id();
      }
      break;
    default:
      break;
  }
  return w.result_;
}

struct PagingRule {
  GraphMarker marker;
  GraphList list;
  // What the marker must contain besides a filled list: nothing, the id, or the encoded text2.
  enum Needs : uint8_t { kListOnly, kId, kEncodedText2 } needs;
};

bool PagingRuleOf(int32_t op, PagingRule& rule) {
  switch (op) {
    case kListMessages:
      rule = {GraphMarker::kListMessages, GraphList::kMessages, PagingRule::kListOnly};
      return true;
    case kListFolderMessages:
      rule = {GraphMarker::kListMessages, GraphList::kMessages, PagingRule::kId};
      return true;
    case kSearchMessages:
      rule = {GraphMarker::kListMessages, GraphList::kMessages, PagingRule::kEncodedText2};
      return true;
    case kListMessageChanges:
      rule = {GraphMarker::kChange, GraphList::kMessages, PagingRule::kId};
      return true;
    case kListFolders:
      rule = {GraphMarker::kListFolders, GraphList::kFolders, PagingRule::kListOnly};
      return true;
    case kListFolderChanges:
      rule = {GraphMarker::kChange, GraphList::kFolders, PagingRule::kListOnly};
      return true;
    case kListChildFolders:
      rule = {GraphMarker::kListFolders, GraphList::kFolders, PagingRule::kId};
      return true;
    case kListContactFolders:
    case kListChildContactFolders:
      rule = {GraphMarker::kListContactFolders, GraphList::kContactFolders, PagingRule::kListOnly};
      return true;
    case kListContacts:
      rule = {GraphMarker::kListContacts, GraphList::kContacts, PagingRule::kListOnly};
      return true;
    case kListFolderContacts:
      rule = {GraphMarker::kListContacts, GraphList::kContacts, PagingRule::kId};
      return true;
    default:
      return false;
  }
}

const TextString* MarkerText(const GraphPaging& p, GraphMarker m) {
  switch (m) {
    case GraphMarker::kListMessages:
      return p.listMessages;
    case GraphMarker::kListFolders:
      return p.listFolders;
    case GraphMarker::kChange:
      return p.change;
    case GraphMarker::kListContacts:
      return p.listContacts;
    case GraphMarker::kListContactFolders:
      return p.listContactFolders;
    default:
      return nullptr;
  }
}

int32_t ListCount(const GraphPaging& p, GraphList list) {
  switch (list) {
    case GraphList::kMessages:
      return p.messageCount;
    case GraphList::kFolders:
      return p.folderCount;
    case GraphList::kContactFolders:
      return p.contactFolderCount;
    case GraphList::kContacts:
      return p.contactCount;
    default:
      return 0;
  }
}

// Whether the query of url (after its first "?") already names a parameter, compared without
// regard to case after percent-decoding: Graph refuses an option given twice.
bool QueryHoldsName(const TextString& url, const char* hostName) {
  int32_t at = url.FindChar('?', 0);
  if (at < 0) return false;
  TextString name;
  if (name.AssignCStr(hostName) || URLDecode(name, true)) return false;
  const char* p = url.CStr() + at + 1;
  while (*p) {
    const char* end = p;
    while (*end && *end != '&') ++end;
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    TextString held;
    if (held.Assign(p, static_cast<int32_t>((eq ? eq : end) - p)) || URLDecode(held, true)) {
      return false;
    }
    if (held.EqualsNoCase(name.CStr())) return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace

int AppendGraphPathText(TextString& url, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = OrEmpty(text); *p; ++p) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (!IsPathSpecial(byte)) {
      if (int r = url.AppendByte(byte)) return r;
      continue;
    }
    const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
    if (int r = url.Append(escaped, 3)) return r;
  }
  return 0;
}

bool IsSameGraphOrigin(const char* link, const char* base) {
  URLParts a, b;
  const URLEncoding plain;
  const char* l = OrEmpty(link);
  const char* r = OrEmpty(base);
  if (ResolveURL(l, static_cast<int32_t>(std::strlen(l)), false, plain, a) ||
      ResolveURL(r, static_cast<int32_t>(std::strlen(r)), false, plain, b)) {
    return false;
  }
  if (!a.hasScheme || !a.hasAuthority || !b.hasAuthority) return false;
  return a.scheme.EqualsNoCase(b.scheme.CStr()) && a.host.EqualsNoCase(b.host.CStr()) &&
         a.port == b.port && !a.hasUserInfo;
}

int BuildGraphURL(int32_t op, const char* id, const char* text2, const char* text3,
                  const GraphURLSettings& s, const GraphPaging& paging, GraphURLPlan& plan) {
  plan = GraphURLPlan();
  const char* base = *OrEmpty(s.baseURL) ? s.baseURL : kGraphRoot;
  GraphURLWriter w(id, text2, text3, plan.url);

  PagingRule rule{};
  bool continued = false;
  if (op >= 0 && op <= kGraphLastOperation && PagingRuleOf(op, rule)) {
    const TextString* marker = MarkerText(paging, rule.marker);
    if (marker && !marker->IsEmpty()) {
      bool usable = ListCount(paging, rule.list) > 0;
      if (usable && rule.needs == PagingRule::kId) usable = marker->Contains(w.id_);
      if (usable && rule.needs == PagingRule::kEncodedText2) {
        TextString encoded;
        if (int r = URLEncodeUnreserved(encoded, w.text2_)) return r;
        usable = marker->Contains(encoded.CStr());
      }
      if (usable) {
        if (!IsSameGraphOrigin(marker->CStr(), base)) return kResultGraphRefused;
        if (int r = plan.url.AssignString(*marker)) return r;
        plan.usedMarker = rule.marker;
        continued = true;
      } else {
        plan.emptyMarker = rule.marker;
      }
    }
    if (!continued) plan.emptyList = rule.list;
  }

  if (!continued) {
    w.Text(base);
    if (*OrEmpty(s.userId)) {
      w.Text("/users/").Segment(s.userId);
    } else {
      w.Text("/me");
    }
    if (op >= 0 && op <= kGraphLastOperation) AppendOperationPath(op, s, w);
    if (w.result_) return w.result_;
  }

  const int32_t n = s.queryNames ? s.queryNames->Count() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const char* name = s.queryNames->Item(i);
    const char* value = s.queryValues ? s.queryValues->Item(i) : "";
    if (continued && QueryHoldsName(plan.url, name)) continue;
    w.Joiner().Segment(name).Text("=").Encoded(OrEmpty(value));
    if (w.result_) return w.result_;
  }
  return 0;
}

}  // namespace tavrel
