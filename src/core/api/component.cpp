#include "core/api/component.h"

#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/system_error.h"
#include "platform/text.h"

namespace tavrel {

namespace {

const char16_t* WideArg(void* value) {
  return static_cast<const char16_t*>(value);
}

int32_t WideLength(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A high surrogate not followed by a low one, or a low one alone: such a text has no form in
// any code page, and the system's conversion would replace it silently.
bool HasLoneSurrogate(const char16_t* text) {
  for (int32_t i = 0; text && text[i]; ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// Takes the UTF-16 variant off an index: 1 for text, 2 for bytes (Get and Set only), else 0.
int SplitIndex(int32_t& index, bool bytesVariant) {
  if (bytesVariant && index > kIndexWideBytes) {
    index -= kIndexWideBytes;
    return 2;
  }
  if (index > kIndexWideText) {
    index -= kIndexWideText;
    return 1;
  }
  return 0;
}

}  // namespace

Component::Component(EngineBase& core, const ComponentTables& tables, HostCallback callback,
                     void* context, uint32_t flags)
    : core_(core),
      tables_(tables),
      events_(*this, core, callback, context, flags, tables.errorEventId) {}

int Component::Init() {
  core_.SetVersionTag(kComponentVersionTag);
  if (core_.ProductName.AssignCStr(kComponentProductName) != 0) return kResultOutOfMemory;
  int32_t highest = 0;
  for (int32_t i = 0; i < tables_.propertyCount; ++i)
    if (tables_.properties[i].index > highest) highest = tables_.properties[i].index;
  resultCount_ = highest + 1;
  results_ = new (std::nothrow) ResultBuffer[static_cast<size_t>(resultCount_)];
  if (!results_) return kResultOutOfMemory;
  return events_.Slots().Create(tables_.eventSlots);
}

Component::~Component() {
  streams_.Free();
  events_.Slots().Free();
  delete[] results_;
}

const PropertyInfo* Component::FindProperty(int32_t index) const {
  for (int32_t i = 0; i < tables_.propertyCount; ++i)
    if (tables_.properties[i].index == index) return &tables_.properties[i];
  return nullptr;
}

const MethodInfo* Component::FindMethod(int32_t index) const {
  for (int32_t i = 0; i < tables_.methodCount; ++i)
    if (tables_.methods[i].index == index) return &tables_.methods[i];
  return nullptr;
}

// Every result goes through the engine's mapping, so 301 and 200 always carry their texts
// whatever an earlier call left. A timed-out wait is the exception: its 301 keeps "Timeout.",
// the one thing that tells the host the deadline passed rather than an interrupt.
int Component::MapAndStore(int result) {
  const bool timedOut =
      result == kResultInterrupted && std::strcmp(core_.LastErrorText.CStr(), kTextTimeout) == 0;
  if (!timedOut) result = core_.MapResult(result);
  core_.LastErrorCode = result;
  return result;
}

void* Component::Get(int32_t index, int32_t arrayIndex, int32_t* length, int64_t* value64) {
  if (index == 0) return const_cast<char*>(kComponentVersionText);
  if (index == kIndexCodePage)
    return reinterpret_cast<void*>(static_cast<intptr_t>(core_.CodePage));
  const int variant = SplitIndex(index, true);
  OnCallStart();
  core_.LastErrorCode = 0;
  const PropertyInfo* property = FindProperty(index);
  if (!property) return nullptr;
  const bool text = property->kind == PropertyKind::kText;
  const bool bytes = property->kind == PropertyKind::kBytes;
  if (property->isArray && !IsArrayIndexValid(index, arrayIndex)) {
    if (!IsIndexErrorReported(index)) {
      // The property reads its zero itself and leaves the range check's text, with code 0.
      PropertyValue zero;
      ReadProperty(index, arrayIndex, zero);
      core_.LastErrorCode = 0;
      if (property->kind == PropertyKind::kInt64 && value64) *value64 = zero.number64;
      return reinterpret_cast<void*>(static_cast<intptr_t>(zero.number));
    }
    if (const char* error = ArrayIndexErrorText(index)) core_.SetLastErrorText(error);
    core_.LastErrorCode = kResultBadIndex;
    if (length && bytes) *length = 0;
    if (variant != 0 && (text || bytes)) return const_cast<char16_t*>(kEmptyWideText);
    return const_cast<char*>(kEmptyText);
  }
  PropertyValue value;
  int result = ReadProperty(index, arrayIndex, value);
  if (property->kind == PropertyKind::kInt64) {
    if (value64) *value64 = value.number64;
    return nullptr;
  }
  if (!text && !bytes) return reinterpret_cast<void*>(static_cast<intptr_t>(value.number));
  if (result != 0) {
    if (length) *length = result;
    return nullptr;
  }
  ResultBuffer& buffer = results_[index];
  const char* data = value.data ? value.data : kEmptyText;
  const bool counted = bytes || value.counted;
  int32_t size =
      value.data ? (counted ? value.length : static_cast<int32_t>(std::strlen(data))) : 0;
  if (buffer.Narrow.Assign(data, size) != 0) {
    core_.LastErrorCode = kResultOutOfMemory;
    if (length) *length = kResultOutOfMemory;
    return nullptr;
  }
  const uint32_t codePage = static_cast<uint32_t>(core_.CodePage);
  if (text && variant == 1) return const_cast<char16_t*>(buffer.ToUTF16(codePage));
  if (bytes && variant == 2) {
    int32_t units = 0;
    const char16_t* wide = buffer.ToUTF16(codePage, &units);
    if (length) *length = units;
    return const_cast<char16_t*>(wide);
  }
  if (counted && length) *length = size;
  return buffer.Narrow.Data();
}

int Component::Set(int32_t index, int32_t arrayIndex, void* value, int32_t length) {
  const int variant = SplitIndex(index, true);
  const PropertyInfo* property = FindProperty(index);
  if (!property || !property->writable) return -1;
  OnCallStart();
  if (property->isArray && !IsArrayIndexValid(index, arrayIndex)) {
    if (const char* error = ArrayIndexErrorText(index)) core_.SetLastErrorText(error);
    return kResultBadIndex;
  }
  PropertyValue in;
  ByteString converted;
  const uint32_t codePage = static_cast<uint32_t>(core_.CodePage);
  const bool text = property->kind == PropertyKind::kText;
  switch (property->kind) {
    case PropertyKind::kText:
    case PropertyKind::kBytes:
      if (value && variant == (text ? 1 : 2)) {
        // The UTF-16 value is stored in the code page, without its terminator.
        const char16_t* wide = WideArg(value);
        if (HasLoneSurrogate(wide)) return MapAndStore(kResultConversionFailed);
        int result = converted.AssignFromWideN(wide, WideLength(wide), codePage);
        if (result != 0) return MapAndStore(result);
        in.data = converted.CStr();
        in.length = converted.Length();
      } else {
        in.data = value ? static_cast<const char*>(value) : kEmptyText;
        in.length =
            text ? static_cast<int32_t>(std::strlen(in.data)) : (value && length > 0 ? length : 0);
      }
      break;
    case PropertyKind::kInt:
    case PropertyKind::kBool:
    case PropertyKind::kInt64:
      in.number = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
      if (property->kind == PropertyKind::kBool) in.number = in.number != 0;
      break;
  }
  return MapAndStore(WriteProperty(index, arrayIndex, in));
}

int Component::ApplyDefaults(const PropertyDefault* defaults, int32_t count) {
  int result = 0;
  for (int32_t i = 0; i < count; ++i) {
    PropertyValue v;
    v.number = defaults[i].number;
    v.data = defaults[i].text;
    int rc = WriteProperty(defaults[i].index, 0, v);
    if (rc && !result) result = rc;
  }
  return result;
}

int Component::CheckIndex(int32_t index, int32_t arrayIndex) {
  if (indexRules.checkIndexDecodes) SplitIndex(index, true);
  const PropertyInfo* property = FindProperty(index);
  if (property && property->isArray && !IsArrayIndexValid(index, arrayIndex))
    return kResultArrayIndexOutOfRange;
  return 0;
}

int Component::ConvertCodePageMethod(int32_t count, void* params[], int32_t lengths[]) {
  if (count != 2 || !params || !lengths) return -1;
  const char* text = static_cast<const char*>(params[0]);
  const uint32_t codePage = static_cast<uint32_t>(core_.CodePage);
  const int32_t textLength = lengths[0];
  const int32_t capacity = lengths[1];
  // The count goes to the third entry of the parameter array: the host supplies three.
  if (capacity > 0) {
    int n = plat::MultiByteToWideChar(codePage, 0, text, textLength,
                                      static_cast<char16_t*>(params[1]), capacity);
    params[2] = reinterpret_cast<void*>(static_cast<intptr_t>(n));
    if (n == 0) return static_cast<int>(plat::GetLastError());
  } else if (textLength > 0) {
    int n = plat::MultiByteToWideChar(codePage, 0, text, textLength, nullptr, 0);
    params[2] = reinterpret_cast<void*>(static_cast<intptr_t>(n));
  }
  return 0;
}

int Component::RunConfig(int32_t count, void* params[]) {
  const char* setting = count > 0 && params[0] ? static_cast<const char*>(params[0]) : kEmptyText;
  const char* answer = kEmptyText;
  int result = 0;
  if (plat::lstrcmpiA(setting, "BuildInfo") == 0 || plat::lstrcmpiA(setting, "MajorVersion") == 0) {
    const bool build = plat::lstrcmpiA(setting, "BuildInfo") == 0;
    result = configAnswer_.AssignCStr(build ? kComponentBuildInfo : kComponentMajorVersion);
    answer = configAnswer_.CStr();
  } else {
    result = core_.ConfigText(setting, &answer);
  }
  if (count > 1) params[1] = const_cast<char*>(answer ? answer : kEmptyText);
  return result;
}

int Component::Do(int32_t method, int32_t count, void* params[], int32_t lengths[]) {
  const bool wide = SplitIndex(method, false) == 1;
  if (method == kMethodConvertCodePage) return ConvertCodePageMethod(count, params, lengths);
  if (count < 0 || (count > 0 && !params)) count = 0;
  const MethodInfo* info = nullptr;
  if (method == tables_.configMethod) {
    static const MethodInfo kConfig = {0, 1u, 1};
    info = &kConfig;
  } else {
    info = FindMethod(method);
  }
  if (!info) return MapAndStore(0);
  OnCallStart();

  // The method works on a copy of the parameters, its texts in the code page.
  constexpr int32_t kMaxParams = 32;
  void* local[kMaxParams] = {};
  int32_t localLengths[kMaxParams] = {};
  ByteString narrow[kMaxParams];
  const int32_t n = count < kMaxParams ? count : kMaxParams;
  const uint32_t codePage = static_cast<uint32_t>(core_.CodePage);
  for (int32_t i = 0; i < n; ++i) {
    local[i] = params[i];
    localLengths[i] = lengths ? lengths[i] : 0;
    if (!(info->textInputs & (1u << i))) continue;
    if (wide) {
      if (HasLoneSurrogate(WideArg(params[i]))) return MapAndStore(kResultConversionFailed);
      int result = narrow[i].AssignFromWide(WideArg(params[i]), codePage);
      if (result != 0) return MapAndStore(result);
      narrow[i].DropLast();  // the converted terminator
      local[i] = narrow[i].Data();
    } else if (!params[i]) {
      local[i] = const_cast<char*>(kEmptyText);
    }
  }
  void* passed[kMaxParams];
  std::memcpy(passed, local, sizeof passed);

  int result = method == tables_.configMethod ? RunConfig(n, local)
                                              : RunMethod(method, n, local, localLengths);
  for (int32_t i = 0; i < n; ++i) {
    if (local[i] != passed[i]) params[i] = local[i];
    if (lengths && localLengths[i] != (lengths ? lengths[i] : 0)) lengths[i] = localLengths[i];
  }
  const int32_t out = info->textOutput;
  if (result == 0 && wide && out >= 0 && out < n && local[out] && local[out] != passed[out]) {
    result = ConvertOutParamToUTF16(methodWide_, static_cast<const char*>(local[out]), codePage);
    if (result == 0) params[out] = methodWide_.Data();
  }
  return MapAndStore(result);
}

}  // namespace tavrel

namespace tavrel {

int Component::InstallHostStream(int32_t method, int32_t index, int32_t flag) {
  int result = 0;
  InstallHostStreamIn(streams_, index, flag, static_cast<uint32_t>(method) & 0xffff, &result);
  return result;
}

HostStream* Component::InstallHostStreamIn(HostStreams& streams, int32_t index, int32_t flag,
                                           uint32_t tagLow, int* result) {
  *result = 0;
  if (index < 0 || index > 0xffff) {
    *result = kResultBadIndex;
    return nullptr;
  }
  if (flag != 1) {
    streams.Remove(index);
    return nullptr;
  }
  if (streams.Count() < index + 1) {
    *result = streams.Resize(index + 1);
    if (*result != 0) return nullptr;
  }
  HostStream* stream = streams.Ensure(index);
  if (!stream) {
    *result = kResultOutOfMemory;
    return nullptr;
  }
  stream->Bind(events_.Context(), events_.Callback(),
               (static_cast<uint32_t>(index) << 16) | tagLow);
  return stream;
}

}  // namespace tavrel
