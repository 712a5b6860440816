// The attachment operations of the Office365 core: listing and fetching with the attachments
// nested in item attachments, adding in one request or through an upload session, deleting.
#include <cstring>
#include <memory>

#include "components/office365/office365_core.h"
#include "core/codec/encoder_sizes.h"
#include "core/codec_stream.h"
#include "core/file_by_name.h"
#include "core/file_handle.h"

namespace tavrel {

const char kTextNoMessageId[] = "Error: The message id cannot be null.";
const char kTextNoAttachmentSource[] = "Error: The local file and attachment is null.";
const char kTextInputFileMissing[] = "Error: The input file is not exist.";
const char kTextInputFileTooLarge[] =
    "Error: The input file is too large, the max file size is 150M.";
const char kTextNoUploadSession[] = "Create upload session failed.";
const char kTextUploadStalled[] = "Error: The upload session did not advance.";
const char kTextStreamEndedEarly[] = "Error: The input stream ended before the attachment size.";

namespace {

constexpr int32_t kString = 2;
constexpr int32_t kRaw = 9;
constexpr int kUploadRepeatsAllowed = 3;

// The id of a Location value that names an attachment: the text after "Attachments('" of a
// value ending in "')"; empty for anything else.
int AttachmentIdOfLocation(const char* value, TextString& id) {
  const char* at = std::strstr(value, "Attachments('");
  const size_t n = std::strlen(value);
  if (!at || n < 2 || std::strcmp(value + n - 2, "')") != 0) return 0;
  const char* start = at + 13;
  const char* end = value + n - 2;
  return end > start ? id.Assign(start, static_cast<int32_t>(end - start)) : 0;
}

// The leading number of a range text ("2097152-"), or -1.
int64_t RangeStart(const char* text) {
  if (*text < '0' || *text > '9') return -1;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9' && v < (int64_t{1} << 40); ++text) v = v * 10 + (*text - '0');
  return v;
}

}  // namespace

int Office365Core::WalkAttachments(bool list) {
  const JSONNode* root = nullptr;
  int r = ParseResponse();
  if (!r) r = SelectNode(list ? "/json/value" : "/json", root);
  if (r) return r;
  AttachmentQueue queue;
  if (list) {
    int32_t i = 0;
    for (const JSONNode* n = root->FirstChild(); n; n = n->NextSibling()) {
      TextString label;
      if ((r = label.AppendInt(++i)) != 0) return CheckOutOfMemory(r);
      queue.nodes.push_back(n);
      queue.labels.push_back(std::move(label));
    }
  } else {
    TextString label;
    if ((r = label.AssignCStr("1")) != 0) return CheckOutOfMemory(r);
    queue.nodes.push_back(root);
    queue.labels.push_back(std::move(label));
  }
  // Everything is read before the list changes: a failure leaves it as it was.
  RecordList<Office365Attachment> read;
  while (!queue.nodes.empty()) {
    const JSONNode* node = queue.nodes.front();
    TextString label = std::move(queue.labels.front());
    queue.nodes.erase(queue.nodes.begin());
    queue.labels.erase(queue.labels.begin());
    Office365Attachment a;
    r = ReadAttachment(node, Input(), AddressFormat, RequestNestedItemAttachments != 0, &queue,
                       label.CStr(), a);
    if (!r) r = a.ParentIndex.AssignString(label);
    if (!r) r = read.Add(&a);
    if (r) return CheckOutOfMemory(r);
  }
  if (list || RequestNestedItemAttachments) Attachments.Clear();
  for (int32_t i = 0; i < read.Count(); ++i) {
    const Office365Attachment* a = read.GetAt(i);
    RemoveAttachmentById(a->Id.CStr());
    const bool front = !list && a->ParentIndex.EqualsBytes("1", 1);
    if ((r = Attachments.InsertCopy(front ? 0 : Attachments.Count(), a)) != 0) {
      return CheckOutOfMemory(r);
    }
    if (list) AttachmentList(*a);
  }
  return 0;
}

int Office365Core::PostAttachment(Office365Attachment& a) {
  RequestWriter.Reset();
  ByteString body;
  int r = 0;
  if (std::strcmp(a.AttachmentType.CStr(), kItemAttachmentType) != 0) {
    ByteString content;
    TextString error;
    if (a.SourceKind == kSourceHostStream || a.SourceKind == kSourceDataBytes) {
      r = a.SourceKind == kSourceDataBytes ? content.AssignString(a.DataBytes) : 0;
      if (!r && a.SourceKind == kSourceHostStream && a.HostStream) {
        r = ReadOutgoingContent(a, WriterSettings(), content, error);
      }
    } else {
      FileHandle file;
      r = file.OpenForRead(a.FileName.CStr(), 0, static_cast<uint32_t>(CodePage));
      const int64_t size = r ? 0 : file.Size();
      if (!r && (size < 0 || size > kMaxAttachmentSize)) r = 200;
      if (!r) r = content.SetLength(static_cast<int32_t>(size));
      if (!r && size > 0) r = file.ReadExact(content.Data(), static_cast<uint32_t>(size));
    }
    if (r) {
      if (!error.IsEmpty()) SetLastErrorText(error.CStr());
      return CheckOutOfMemory(r);
    }
    TextString encoded;
    r = AppendContentBytes(encoded, content.CStr(), content.Length());
    if (!r) r = RequestWriter.StartObject();
    if (!r) r = RequestWriter.WriteProperty("@odata.type", kFileAttachmentType, kString);
    if (!r) r = RequestWriter.WriteStringIfNotEmpty("name", a.Name.CStr());
    if (!r) r = RequestWriter.WriteProperty("contentBytes", encoded.CStr(), kString);
    if (!r) r = RequestWriter.WriteStringIfNotEmpty("contentType", a.ContentTypeText());
    if (!r) r = RequestWriter.WriteStringIfNotEmpty("contentId", a.ContentId.CStr());
    if (!r && a.IsInline) r = RequestWriter.WriteBoolProperty("isInline", true);
    if (!r) r = RequestWriter.EndObject();
    if (!r) r = RequestWriter.TakeOutput(false, body);
  } else if (a.ItemMessageId.IsEmpty() && !a.ItemJSON.IsEmpty()) {
    r = body.AssignString(a.ItemJSON);
  } else {
    const Office365Message* first = Messages.GetAt(0);
    TextString item;
    r = item.AppendCStr("{\"@odata.type\":\"microsoft.graph.message\",");
    if (!r && first) {
      const int32_t from = first->JSON.Find("\"id\"", 0);
      const int32_t to = first->JSON.ReverseFindChar('}', first->JSON.Length() - 1);
      if (from >= 0 && to > from) r = item.Append(first->JSON.CStr() + from, to - from);
    }
    if (!r && !a.ItemJSON.IsEmpty()) {
      r = item.AppendByte(',');
      if (!r) r = item.AppendString(a.ItemJSON);
    }
    if (!r && IncludeNestedItemAttachments) {
      const JSONNode* nested = nullptr;
      if ((r = SelectNode("/json/value", nested)) != 0) return r;
      r = item.AppendCStr(",\"attachments\":");
      if (!r) r = AppendRawJSON(nested, Input(), item);
    }
    if (!r) r = item.AppendByte('}');
    if (!r) r = RequestWriter.StartObject();
    if (!r) r = RequestWriter.WriteStringIfNotEmpty("@odata.type", a.AttachmentType.CStr());
    if (!r && first) r = RequestWriter.WriteStringIfNotEmpty("name", first->Subject.CStr());
    if (!r) r = RequestWriter.WriteProperty("item", item.CStr(), kRaw);
    if (!r) r = RequestWriter.EndObject();
    if (!r) r = RequestWriter.TakeOutput(false, body);
  }
  if (!r) r = SetBody(body);
  if (r) return CheckOutOfMemory(r);
  if ((r = Send(kPost)) != 0) return r;
  const JSONNode* node = nullptr;
  r = ParseResponse();
  if (!r) r = SelectNode("/json", node);
  if (!r) r = ReadAttachment(node, Input(), AddressFormat, false, nullptr, "", a);
  if (r) return CheckOutOfMemory(r);
  RemoveAttachmentById(a.Id.CStr());
  return CheckOutOfMemory(Attachments.InsertCopy(0, &a));
}

int Office365Core::UploadLargeAttachment(Office365Attachment& a) {
  RequestWriter.Reset();
  int r = RequestWriter.StartObject();
  if (!r) r = RequestWriter.WritePropertyName("AttachmentItem");
  if (!r) r = RequestWriter.StartObject();
  if (!r) r = RequestWriter.WriteProperty("attachmentType", "file", kString);
  if (!r) r = RequestWriter.WriteStringIfNotEmpty("name", a.Name.CStr());
  if (!r) r = RequestWriter.WriteIntProperty("size", a.Size);
  if (!r) r = RequestWriter.WriteStringIfNotEmpty("contentType", a.ContentTypeText());
  if (!r) r = RequestWriter.WriteStringIfNotEmpty("contentId", a.ContentId.CStr());
  if (!r && a.IsInline) r = RequestWriter.WriteBoolProperty("isInline", true);
  if (!r) r = RequestWriter.EndObject();
  if (!r) r = RequestWriter.EndObject();
  ByteString body;
  if (!r) r = RequestWriter.TakeOutput(false, body);
  if (!r) r = SetBody(body);
  if (r) return CheckOutOfMemory(r);
  if ((r = Send(kPost)) != 0) return r;
  if ((r = ParseResponse()) != 0) return r;
  TextString uploadURL;
  if ((r = uploadURL.AssignCStr(MemberText("uploadUrl"))) != 0) return CheckOutOfMemory(r);
  if (uploadURL.IsEmpty()) {
    SetLastErrorText(kTextNoUploadSession);
    return kResultGraphRefused;
  }
  // The upload origin is another server: the Graph connection is not carried over to it.
  Disconnect();
  if ((r = SetURL(uploadURL.CStr(), false)) != 0) return r;
  const int32_t fragment = AttachmentFragmentSize > 0 ? AttachmentFragmentSize : 2097152;
  ByteString buffer;
  if ((r = buffer.SetLength(fragment)) != 0) return CheckOutOfMemory(r);
  FileHandle file;
  if (a.SourceKind == kSourceLocalFile) {
    if ((r = file.OpenForRead(a.FileName.CStr(), 0, static_cast<uint32_t>(CodePage))) != 0) {
      return r;
    }
  }
  // The bearer token is the service's: the upload URL never receives it.
  WipingString bearer;
  if ((r = bearer.AssignString(Authorization)) != 0) return CheckOutOfMemory(r);
  int64_t start = 0;
  int64_t bufferStart = -1;  // the source bytes in the buffer: bufferStart, bufferCount
  int32_t bufferCount = 0;
  int repeats = 0;
  const int64_t size = a.Size;
  while (size > 0 && start < size) {
    const int32_t count =
        static_cast<int32_t>(start + fragment >= size ? size - start : int64_t{fragment});
    const char* data = buffer.CStr();
    if (a.SourceKind == kSourceDataBytes) {
      if (start + count > a.DataBytes.Length()) {
        SetLastErrorText(kTextStreamEndedEarly);
        return kResultGraphRefused;
      }
      data = a.DataBytes.CStr() + start;
    } else if (start != bufferStart || count != bufferCount) {
      // A stream or file is read on, never back: only the next range or the last one again.
      if (start != (bufferStart < 0 ? 0 : bufferStart + bufferCount)) {
        SetLastErrorText(kTextUploadStalled);
        return kResultGraphRefused;
      }
      int32_t filled = 0;
      while (filled < count) {
        int32_t n = 0;
        if (a.SourceKind == kSourceHostStream) {
          n = a.HostStream ? a.HostStream->Read(buffer.Data() + filled, count - filled) : 0;
        } else {
          uint32_t got = 0;
          if ((r = file.ReadSome(buffer.Data() + filled, static_cast<uint32_t>(count - filled),
                                 &got)) != 0) {
            return r;
          }
          n = static_cast<int32_t>(got);
        }
        if (n < 0) {
          SetLastErrorText(EncoderErrorText(kCodecReadFailed));
          return kCodecReadFailed;
        }
        if (n == 0) {
          SetLastErrorText(kTextStreamEndedEarly);
          return kResultGraphRefused;
        }
        filled += n;
      }
      bufferStart = start;
      bufferCount = count;
    }
    TextString range;
    r = range.AppendCStr("Content-Range:bytes ");
    if (!r) r = range.AppendInt64(start);
    if (!r) r = range.AppendByte('-');
    if (!r) r = range.AppendInt64(start + count - 1);
    if (!r) r = range.AppendByte('/');
    if (!r) r = range.AppendInt64(size);
    if (!r) r = PostData.Assign(data, count);
    if (!r) r = OtherHeaders.AssignString(range);
    if (!r) r = ContentType.AssignCStr("application/octet-stream");
    if (!r) r = HTTPClient::SetAuthorization("");
    if (!r) r = Send(kPut);
    HTTPClient::SetAuthorization(bearer.CStr());
    ContentType.AssignCStr("application/json");
    OtherHeaders.Clear();
    if (r) return r;
    if (StatusCode == 201) break;  // the session has ended: the attachment is complete
    if ((r = ParseResponse()) != 0) return r;
    int64_t next = start + count;
    const JSONNode* ranges = nullptr;
    if (ResponseReader.SetXPath("/json/nextExpectedRanges/[1]") == 0) {
      ranges = ResponseReader.Document().Cursor();
      if (ranges) {
        const int64_t leading = RangeStart(ranges->value.CStr());
        if (leading >= 0) next = leading;
      }
    }
    if (next <= start) {
      if (++repeats > kUploadRepeatsAllowed) {
        SetLastErrorText(kTextUploadStalled);
        return kResultGraphRefused;
      }
    } else {
      repeats = 0;
    }
    start = next;
  }
  if (CloseStreamAfterTransfer && a.SourceKind == kSourceHostStream && a.HostStream) {
    a.HostStream->Close();
  }
  Disconnect();
  ByteString location;
  if (GetResponseHeader("Location", location) != 0 || location.IsEmpty()) return 0;
  TextString id;
  if ((r = AttachmentIdOfLocation(location.CStr(), id)) != 0) return CheckOutOfMemory(r);
  if (id.IsEmpty()) return 0;
  if ((r = a.Id.TakeString(id)) != 0) return CheckOutOfMemory(r);
  return CheckOutOfMemory(Attachments.InsertCopy(0, &a));
}

int Office365Core::AttachmentOperation(int32_t op, intptr_t a1, intptr_t a2) {
  (void)a2;
  Office365Attachment* a = reinterpret_cast<Office365Attachment*>(a1);
  switch (op) {
    case kListAttachments:
    case kRetrieveAttachment: {
      if (int r = Send(kGet)) return r;
      return WalkAttachments(op == kListAttachments);
    }
    case kAddAttachment:
      return a ? PostAttachment(*a) : 1;
    case kUploadLargeAttachment:
      return a ? UploadLargeAttachment(*a) : 1;
    case kDeleteAttachment:
      return Send(kDelete);
    default:
      return 0;
  }
}

int Office365Core::AddAttachment(const char* messageId, const char* name, const char* localFile) {
  if (!messageId || !*messageId) {
    SetLastErrorText(kTextNoMessageId);
    return kResultGraphRefused;
  }
  const uint32_t cp = static_cast<uint32_t>(CodePage);
  std::unique_ptr<Office365Attachment> fresh;
  Office365Attachment* a = nullptr;
  int64_t size = 0;
  int r = 0;
  if (localFile && *localFile) {
    fresh.reset(new (std::nothrow) Office365Attachment());
    if (!fresh) return CheckOutOfMemory(200);
    a = fresh.get();
    r = a->AttachmentType.AssignCStr(kFileAttachmentType);
    if (!r) r = a->FileName.AssignCStr(localFile);
    if (!r) r = a->Name.AssignCStr(name ? name : "");
    if (r) return CheckOutOfMemory(r);
    a->SourceKind = kSourceLocalFile;
    size = PathExistsW(localFile, cp) ? FileSizeByName(localFile, cp) : 0;
  } else {
    a = OutgoingAttachments.GetAt(0);
    if (!a) {
      SetLastErrorText(kTextNoAttachmentSource);
      return kResultGraphRefused;
    }
    const int64_t streamSize = a->HostStream ? a->HostStream->Size() : 0;
    const int64_t fileSize = !a->FileName.IsEmpty() && PathExistsW(a->FileName.CStr(), cp)
                                 ? FileSizeByName(a->FileName.CStr(), cp)
                                 : 0;
    if (streamSize > 0) {
      a->SourceKind = kSourceHostStream;
      size = streamSize;
    } else if (fileSize > 0) {
      a->SourceKind = kSourceLocalFile;
      size = fileSize;
    } else if (a->DataBytes.Length() > 0) {
      a->SourceKind = kSourceDataBytes;
      size = a->DataBytes.Length();
    }
  }
  if (a->SourceKind == kSourceLocalFile && !PathExistsW(a->FileName.CStr(), cp)) {
    SetLastErrorText(kTextInputFileMissing);
    return kResultGraphRefused;
  }
  if (size > kMaxAttachmentSize) {
    SetLastErrorText(kTextInputFileTooLarge);
    return kResultGraphRefused;
  }
  a->Size = static_cast<int32_t>(size);
  if ((r = a->SetContentTypeFromName(a->FileName.CStr())) != 0) return CheckOutOfMemory(r);
  const bool simple = size <= int64_t{AttachmentSimpleUploadLimit};
  const int32_t op = simple ? kAddAttachment : kUploadLargeAttachment;
  if ((r = BuildURL(op, messageId)) != 0) return r;
  return DoOperation(op, reinterpret_cast<intptr_t>(a));
}

int Office365Core::AddItemAttachment(const char* messageId, const char* itemMessageId,
                                     const char* itemJSON) {
  if (!messageId || !*messageId) {
    SetLastErrorText(kTextNoMessageId);
    return kResultGraphRefused;
  }
  int r = 0;
  if (itemMessageId && *itemMessageId) {
    if ((r = BuildURL(kRetrieveMessage, itemMessageId)) != 0 ||
        (r = DoOperation(kRetrieveMessage)) != 0) {
      return r;
    }
    if (IncludeNestedItemAttachments) {
      if ((r = BuildURL(kListAttachments, itemMessageId)) != 0 ||
          (r = DoOperation(kListAttachments)) != 0) {
        return r;
      }
    }
  }
  Office365Attachment a;
  r = a.AttachmentType.AssignCStr(kItemAttachmentType);
  if (!r) r = a.ItemJSON.AssignCStr(itemJSON ? itemJSON : "");
  if (!r) r = a.ItemMessageId.AssignCStr(itemMessageId ? itemMessageId : "");
  if (r) return CheckOutOfMemory(r);
  if ((r = BuildURL(kAddAttachment, messageId)) != 0) return r;
  return DoOperation(kAddAttachment, reinterpret_cast<intptr_t>(&a));
}

}  // namespace tavrel
