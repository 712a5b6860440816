#include "core/events/event_delivery.h"

#include <cstring>

#include "core/codec/code_page_convert.h"

namespace tavrel {

const char kUnhandledEventErrorFormat[] = "An unhandled error occurred in the %s event handler";

namespace {

void* IntSlot(int32_t v) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}
int32_t SlotInt(void* slot) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(slot));
}

const char* TextOf(const EventArg& arg) {
  const char* text = arg.value ? *static_cast<const char**>(arg.value) : nullptr;
  return text ? text : kEmptyText;
}

}  // namespace

int EventDelivery::Deliver(int32_t eventId, const char* name, EventArg* args, int32_t count) {
  if (!callback_) return 0;
  if (count < 0 || count > kMaxParams) return kResultBadIndex;
  void* params[kMaxParams] = {};
  int lengths[kMaxParams] = {};
  ByteString wideTexts[kMaxParams];
  const uint32_t codePage = static_cast<uint32_t>(core_.CodePage);

  for (int32_t i = 0; i < count; ++i) {
    EventArg& arg = args[i];
    switch (arg.kind) {
      case EventArgKind::kInt:
        params[i] = IntSlot(*static_cast<int32_t*>(arg.value));
        break;
      case EventArgKind::kBool:
        params[i] = IntSlot(*static_cast<bool*>(arg.value) ? 1 : 0);
        break;
      case EventArgKind::kInt64:
        params[i] = arg.value;
        break;
      case EventArgKind::kText:
        if (wide_) {
          int result = AssignUTF16FromCodePage(wideTexts[i], TextOf(arg), core_.CodePage);
          if (result != 0) return AfterHandler(eventId, name, result);
          params[i] = wideTexts[i].Data();
        } else {
          params[i] = const_cast<char*>(TextOf(arg));
          if (arg.length && *arg.length > 0) lengths[i] = *arg.length;
        }
        break;
      case EventArgKind::kWritableText: {
        EventText* record = slots_.Get(arg.slot, codePage);
        if (!record) return AfterHandler(eventId, name, kResultOutOfMemory);
        // Emptied first: a UTF-16 form made for an earlier event must not outlive its text.
        record->Clear();
        record->CodePage = codePage;
        record->SetNarrowRef(static_cast<ByteString*>(arg.value)->CStr());
        params[i] = record;
        break;
      }
      case EventArgKind::kBytes: {
        const char* data = arg.value ? *static_cast<const char**>(arg.value) : nullptr;
        int32_t length = arg.length ? *arg.length : 0;
        params[i] = const_cast<char*>(data && length > 0 ? data : kEmptyText);
        lengths[i] = data && length > 0 ? length : 0;
        break;
      }
    }
  }

  int code = callback_(context_, eventId, count, params, lengths);

  for (int32_t i = 0; i < count; ++i) {
    EventArg& arg = args[i];
    if (!arg.writable) continue;
    switch (arg.kind) {
      case EventArgKind::kInt:
        *static_cast<int32_t*>(arg.value) = SlotInt(params[i]);
        break;
      case EventArgKind::kBool:
        *static_cast<bool*>(arg.value) = SlotInt(params[i]) != 0;
        break;
      case EventArgKind::kWritableText: {
        EventText* record = slots_.Peek(arg.slot);
        const char* text = record ? record->GetNarrow() : nullptr;
        ByteString* target = static_cast<ByteString*>(arg.value);
        if (!text || text != target->CStr()) {
          // The record may borrow the target's own bytes: copy before assigning.
          ByteString copy(text ? text : kEmptyText);
          target->AssignString(copy);
        }
        // A borrowed text (the target's bytes, anywhere inside them, or the host's) is not
        // guaranteed past the handler: the record must not keep pointing at it.
        if (record && record->Narrow && !(record->Owns & EventText::kOwnsNarrow)) record->Clear();
        break;
      }
      default:  // 64-bit values were written through their address; texts are read-only
        break;
    }
  }
  return AfterHandler(eventId, name, code);
}

int EventDelivery::AfterHandler(int32_t eventId, const char* name, int code) {
  if (code == 0 || !core_.EventErrorText.IsEmpty()) return code;
  TextString text;
  text.AssignCStr(kUnhandledEventErrorFormat);
  text.ReplaceAllCStr("%s", name ? name : "");
  core_.SetEventErrorAndCode(code, text.CStr());
  if (eventId != errorEventId_) RaiseErrorEvent(code, text.CStr());
  return code;
}

void EventDelivery::DeliverError(int32_t code, const char* description) {
  EventArg args[] = {EventArg::Int(&code), EventArg::Text(&description)};
  Deliver(errorEventId_, "Error", args, 2);
}

int EventDelivery::DeliverPlatformRequest(int32_t request, void** values, int32_t* lengths,
                                          int32_t n) {
  if (!callback_) return 0;
  if (n < 0 || (n > 0 && (!values || !lengths))) n = 0;
  requestCopies_.Clear();
  const int32_t listBytes = n * static_cast<int32_t>(sizeof(int32_t));
  if (requestCopies_.Append(lengths, listBytes) != 0)
    return AfterHandler(kPlatformRequestEventId, "PlatformRequest", kResultOutOfMemory);
  void* params[3] = {IntSlot(request), values, lengths};
  int counts[3] = {0, n, n};
  const int code = callback_(context_, kPlatformRequestEventId, 3, params, counts);

  // The copies are all made before any pointer into the list is handed out: an append may
  // move the list's buffer.
  const char* entry = requestCopies_.Item(0);
  int32_t copied = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t before;
    std::memcpy(&before, entry + i * sizeof(int32_t), sizeof before);
    if (before != -1 || !values[i]) continue;
    const char* hostValue = static_cast<const char*>(values[i]);
    int32_t length = lengths[i];
    if (length < 1) length = static_cast<int32_t>(std::strlen(hostValue));
    if (requestCopies_.Append(hostValue, length) != 0) break;
    entry = requestCopies_.Item(0);
    ++copied;
  }
  for (int32_t i = 0, k = 1; i < n && k <= copied; ++i) {
    int32_t before;
    std::memcpy(&before, entry + i * sizeof(int32_t), sizeof before);
    if (before != -1 || !values[i]) continue;
    void* hostValue = values[i];
    values[i] = const_cast<char*>(requestCopies_.Item(k++));
    void* release[2] = {IntSlot(kPlatformRequestRelease), hostValue};
    callback_(context_, kPlatformRequestEventId, 2, release, nullptr);
  }
  return AfterHandler(kPlatformRequestEventId, "PlatformRequest", code);
}

}  // namespace tavrel
