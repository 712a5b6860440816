// The PKCS#11 session: the module and its entry points, slots, login and the object searches.
#include "pki/pkcs11/pkcs11_session.h"

#include <cstdio>
#include <cstring>

#include "core/codec/hex.h"
#include "core/config_setting.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {
namespace {

using plat::CK_ATTRIBUTE;
using plat::CK_OBJECT_HANDLE;
using plat::CK_RV;
using plat::CK_SLOT_ID;
using plat::CK_ULONG;

constexpr CK_RV kAlreadyInitialized = 0x191;
constexpr CK_RV kUserAlreadyLoggedIn = 0x100;
constexpr CK_ULONG kLoginRequired = 0x4;
constexpr CK_ULONG kProtectedAuthenticationPath = 0x100;
constexpr CK_ULONG kSessionFlags = 6;  // read-write, serial
constexpr CK_ULONG kRemovableDevice = 0x2;

constexpr CK_ULONG kClass = 0x0;
constexpr CK_ULONG kToken = 0x1;
constexpr CK_ULONG kLabel = 0x3;
constexpr CK_ULONG kValue = 0x11;
constexpr CK_ULONG kKeyType = 0x100;
constexpr CK_ULONG kSubject = 0x101;
constexpr CK_ULONG kId = 0x102;
constexpr CK_ULONG kModulus = 0x120;
constexpr CK_ULONG kPublicExponent = 0x122;
constexpr CK_ULONG kECParams = 0x180;
constexpr CK_ULONG kECPoint = 0x181;
constexpr CK_ULONG kCertificateClass = 1;
constexpr CK_ULONG kPublicKeyClass = 2;
constexpr CK_ULONG kPrivateKeyClass = 3;

// Fixed-length fields lose their padding: bytes of 0x20 or below and of 0x80 or above at both
// ends.
int TrimmedField(const uint8_t* field, int32_t length, TextString& out) {
  auto padding = [](uint8_t c) { return c <= 0x20 || c >= 0x80; };
  int32_t start = 0, end = length;
  while (start < end && padding(field[start])) ++start;
  while (end > start && padding(field[end - 1])) --end;
  return out.Assign(field + start, end - start);
}

ByteString ULongBytes(CK_ULONG value) {
  return ByteString(reinterpret_cast<const char*>(&value), static_cast<int32_t>(sizeof value));
}

PKCS11Attribute Bool(CK_ULONG type) {
  return {type, ByteString("\x01", 1)};
}

// The search template of one class with one more attribute; an empty value leaves it out.
std::vector<PKCS11Attribute> ClassSearch(CK_ULONG objectClass, CK_ULONG type,
                                         const ByteString& value) {
  std::vector<PKCS11Attribute> search{{kClass, ULongBytes(objectClass)}, Bool(kToken)};
  search.push_back({type, ByteString()});
  search.back().value.AssignString(value);
  return search;
}

}  // namespace

int PKCS11SlotInfo::Copy(const PKCS11SlotInfo& other) {
  slotId = other.slotId;
  removable = other.removable;
  tokenFlags = other.tokenFlags;
  int result = slotDescription.AssignString(other.slotDescription);
  if (!result) result = manufacturerId.AssignString(other.manufacturerId);
  if (!result) result = tokenLabel.AssignString(other.tokenLabel);
  if (!result) result = tokenModel.AssignString(other.tokenModel);
  if (!result) result = tokenSerialNumber.AssignString(other.tokenSerialNumber);
  return result;
}

PKCS11Session::PKCS11Session() = default;

PKCS11Session::~PKCS11Session() {
  Reset();
}

int PKCS11Session::Config(ConfigSetting& setting, const char** answer) {
  const bool query = setting.IsQuery != 0;
  struct BytesKey {
    const char* key;
    ByteString* value;
  };
  const BytesKey bytesKeys[] = {{"KeyId", &KeyId}, {"AlgorithmParameter", &AlgorithmParameter}};
  for (const BytesKey& k : bytesKeys) {
    if (!setting.NameIs(k.key)) continue;
    if (query) {
      ByteString text;
      if (int result = HexEncode(text, k.value->CStr(), k.value->Length())) return result;
      return AnswerConfigText(text.CStr(), answer);
    }
    // Each setting appends its bytes to what is stored.
    return CheckOutOfMemory(HexDecode(*k.value, setting.Value.CStr()));
  }
  if (setting.NameIs("KeyLength")) {
    if (query) return AnswerConfigInt(KeyLength, answer);
    KeyLength = setting.ValueAsInt();
    return 0;
  }
  return EngineBase::Config(setting, answer);
}

int PKCS11Session::Check(CK_RV result, const char* entryName) {
  const int code = PKCS11CheckResult(result, entryName, LastErrorText);
  if (code) LastErrorCode = code;
  return code;
}

int PKCS11Session::NeedModule() {
  if (!DllPath.IsEmpty() && module_) return 0;
  SetLastErrorAndCode(kResultPKCS11Request, "Please set DllPath first.");
  return kResultPKCS11Request;
}

int PKCS11Session::SetDllPath(const char* path) {
  if (int result = DllPath.AssignCStr(path ? path : "")) return CheckOutOfMemory(result);
  return LoadLibrary();
}

void PKCS11Session::Reset() {
  if (module_) {
    if (session) Entry<plat::CK_C_CloseSession>(plat::kC_CloseSession)(session);
    // Only the initialisation made here is undone: a module another user of the process
    // initialised stays as that user needs it.
    if (initializedHere_) Entry<plat::CK_C_Finalize>(plat::kC_Finalize)(nullptr);
    plat::UnloadPKCS11Module(module_);
  }
  module_ = nullptr;
  initializedHere_ = false;
  std::memset(entries_, 0, sizeof entries_);
  session = 0;
  loggedIn = false;
  pin.Clear();
  slotId = 0;
  slotSet = false;
  userType = 1;
  mechanism = 0;
  mechanismParameter.Clear();
  input.Clear();
  output.Clear();
  certificates.Clear();
  slots.Clear();
  currentCertificate = -1;
}

int PKCS11Session::LoadLibrary() {
  Reset();
  if (DllPath.IsEmpty()) return 0;
  uint32_t systemError = 0;
  module_ = plat::LoadPKCS11Module(DllPath.CStr(), systemError);
  if (!module_) {
    SetErrorParts("Failed to load PKCS11 library (", DllPath.CStr(), ").");
    LastErrorCode = -1;
    return -1;
  }
  for (int i = 0; i < plat::kPKCS11EntryCount; ++i) {
    entries_[i] = plat::PKCS11ModuleEntry(module_, plat::kPKCS11EntryNames[i]);
    if (entries_[i]) continue;
    const char* name = i == plat::kC_UnwrapKey ? "C_UnWrapKey" : plat::kPKCS11EntryNames[i];
    SetErrorParts("Invalid library: Can't load ", name, " function.");
    LastErrorCode = kResultPKCS11Request;
    plat::UnloadPKCS11Module(module_);
    module_ = nullptr;
    std::memset(entries_, 0, sizeof entries_);
    return kResultPKCS11Request;
  }
  const CK_RV initialized = Entry<plat::CK_C_Initialize>(plat::kC_Initialize)(nullptr);
  if (initialized != 0 && initialized != kAlreadyInitialized) {
    SetErrorWithNumber("Failed to initialize the PKCS#11 library, ErrorCode: ",
                       static_cast<int32_t>(initialized), ".");
    LastErrorCode = kResultPKCS11Call;
    plat::UnloadPKCS11Module(module_);
    module_ = nullptr;
    return kResultPKCS11Call;
  }
  initializedHere_ = initialized == 0;
  return 0;
}

void PKCS11Session::SetSlotId(int64_t id) {
  slotSet = id >= 0;
  slotId = slotSet ? static_cast<CK_SLOT_ID>(id) : 0;
}

int PKCS11Session::ListSlots() {
  if (int result = NeedModule()) return result;
  slots.Clear();
  CK_ULONG count = 0;
  auto getSlotList = Entry<plat::CK_C_GetSlotList>(plat::kC_GetSlotList);
  if (int result = Check(getSlotList(1, nullptr, &count), "C_GetSlotList")) return result;
  std::vector<CK_SLOT_ID> ids(count);
  if (count > 0) {
    if (int result = Check(getSlotList(1, ids.data(), &count), "C_GetSlotList")) return result;
    ids.resize(count);
  }
  if (ids.empty()) {
    SetLastErrorAndCode(kResultPKCS11Call,
                        "Can't connect to token, make sure one USB Token has been inserted.");
    return kResultPKCS11Call;
  }
  for (CK_SLOT_ID id : ids) {
    plat::CK_SLOT_INFO slot = {};
    plat::CK_TOKEN_INFO token = {};
    if (int result =
            Check(Entry<plat::CK_C_GetSlotInfo>(plat::kC_GetSlotInfo)(id, &slot), "C_GetSlotInfo"))
      return result;
    const bool tokenRead = Entry<plat::CK_C_GetTokenInfo>(plat::kC_GetTokenInfo)(id, &token) == 0;
    const int32_t n = slots.Count();
    if (int result = slots.SetCount(n + 1)) return CheckOutOfMemory(result);
    PKCS11SlotInfo* info = slots.GetOrCreate(n);
    if (!info) return CheckOutOfMemory(200);
    info->slotId = id;
    info->removable = (slot.flags & kRemovableDevice) != 0;
    int result = TrimmedField(slot.slotDescription, 64, info->slotDescription);
    if (!result) result = TrimmedField(slot.manufacturerID, 32, info->manufacturerId);
    if (!result && tokenRead) {
      info->tokenFlags = static_cast<uint32_t>(token.flags);
      result = TrimmedField(token.label, 32, info->tokenLabel);
      if (!result) result = TrimmedField(token.model, 16, info->tokenModel);
      if (!result) result = TrimmedField(token.serialNumber, 16, info->tokenSerialNumber);
    }
    if (result) return CheckOutOfMemory(result);
    OnSlot(*info);
  }
  return 0;
}

int PKCS11Session::Login(const char* pinText) {
  if (!pinText) pinText = "";
  if (loggedIn) return 0;
  if (int result = NeedModule()) return result;
  if (!slotSet) {
    SetLastErrorAndCode(kResultPKCS11Request, "Please set the slot id first.");
    return kResultPKCS11Request;
  }
  if (slots.Count() == 0) {
    if (int result = ListSlots()) return result;
  }
  const PKCS11SlotInfo* slot = nullptr;
  for (int32_t i = 0; i < slots.Count() && !slot; ++i) {
    if (slots[i]->slotId == slotId) slot = slots[i];
  }
  if (!slot) {
    SetLastErrorAndCode(kResultPKCS11Request, "The specified slot id is not found.");
    return kResultPKCS11Request;
  }
  if (!session) {
    if (int result = Check(Entry<plat::CK_C_OpenSession>(plat::kC_OpenSession)(
                               slotId, kSessionFlags, nullptr, nullptr, &session),
                           "C_OpenSession"))
      return result;
  }
  auto login = Entry<plat::CK_C_Login>(plat::kC_Login);
  const size_t pinLength = std::strlen(pinText);
  CK_RV result = 0;
  if (pinLength > 0) {
    result = login(session, userType, reinterpret_cast<const uint8_t*>(pinText),
                   static_cast<CK_ULONG>(pinLength));
  } else if (slot->tokenFlags & kLoginRequired) {
    // A reader with its own PIN pad takes no PIN; others are given an empty one.
    result = login(session, userType, nullptr, 0);
    if (result != 0 && result != kUserAlreadyLoggedIn &&
        !(slot->tokenFlags & kProtectedAuthenticationPath)) {
      static const uint8_t kEmpty[1] = {0};
      result = login(session, userType, kEmpty, 0);
    }
  }
  if (result != 0 && result != kUserAlreadyLoggedIn) return Check(result, "C_Login");
  loggedIn = true;
  return CheckOutOfMemory(pin.AssignCStr(pinText));
}

int PKCS11Session::Logout() {
  if (!loggedIn || !module_) {
    SetLastErrorAndCode(kResultPKCS11Request, "Please login first.");
    return kResultPKCS11Request;
  }
  Entry<plat::CK_C_Logout>(plat::kC_Logout)(session);
  Entry<plat::CK_C_CloseSession>(plat::kC_CloseSession)(session);
  session = 0;
  loggedIn = false;
  return 0;
}

int PKCS11Session::GetAttributes(CK_OBJECT_HANDLE object, const CK_ULONG* types, int32_t count,
                                 StringList& values) {
  if (int result = NeedModule()) return result;
  std::vector<CK_ATTRIBUTE> attributes(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) attributes[static_cast<size_t>(i)] = {types[i], nullptr, 0};
  auto getValue = Entry<plat::CK_C_GetAttributeValue>(plat::kC_GetAttributeValue);
  // A type the object lacks answers an error with its length set to "unavailable"; the
  // others still carry their lengths.
  getValue(session, object, attributes.data(), static_cast<CK_ULONG>(count));
  std::vector<ByteString> buffers(static_cast<size_t>(count));
  for (size_t i = 0; i < attributes.size(); ++i) {
    const CK_ULONG length = attributes[i].valueLength;
    if (length == static_cast<CK_ULONG>(-1) || length > (1u << 24)) {
      attributes[i].valueLength = 0;
      continue;
    }
    if (int result = buffers[i].SetData(static_cast<int32_t>(length), nullptr))
      return CheckOutOfMemory(result);
    attributes[i].value = buffers[i].Data();
  }
  std::vector<CK_ATTRIBUTE> present;
  std::vector<size_t> at;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (attributes[i].value) {
      present.push_back(attributes[i]);
      at.push_back(i);
    }
  }
  if (!present.empty()) {
    if (int result =
            Check(getValue(session, object, present.data(), static_cast<CK_ULONG>(present.size())),
                  "C_GetAttributeValue"))
      return result;
  }
  values.Clear();
  for (size_t i = 0; i < attributes.size(); ++i) {
    int32_t length = 0;
    for (size_t j = 0; j < at.size(); ++j) {
      if (at[j] == i) length = static_cast<int32_t>(present[j].valueLength);
    }
    if (length > buffers[i].Length()) length = buffers[i].Length();
    if (int result = values.Append(buffers[i].CStr(), length)) return CheckOutOfMemory(result);
  }
  return 0;
}

int PKCS11Session::FindObjects(const std::vector<PKCS11Attribute>& search, PKCS11Handles& out) {
  if (int result = NeedModule()) return result;
  out.clear();
  std::vector<CK_ATTRIBUTE> attributes;
  for (const PKCS11Attribute& a : search) {
    attributes.push_back(
        {a.type, const_cast<char*>(a.value.CStr()), static_cast<CK_ULONG>(a.value.Length())});
  }
  if (int result = Check(Entry<plat::CK_C_FindObjectsInit>(plat::kC_FindObjectsInit)(
                             session, attributes.data(), static_cast<CK_ULONG>(attributes.size())),
                         "C_FindObjectsInit"))
    return result;
  auto find = Entry<plat::CK_C_FindObjects>(plat::kC_FindObjects);
  for (;;) {
    CK_OBJECT_HANDLE object = 0;
    CK_ULONG found = 0;
    if (find(session, &object, 1, &found) != 0 || found == 0) break;
    out.push_back(object);
  }
  return Check(Entry<plat::CK_C_FindObjectsFinal>(plat::kC_FindObjectsFinal)(session),
               "C_FindObjectsFinal");
}

int PKCS11Session::FindCertificateById(const ByteString& id, ByteString& pem) {
  pem.Clear();
  PKCS11Handles found;
  if (int result = FindObjects(ClassSearch(kCertificateClass, kId, id), found)) return result;
  if (found.empty()) return 0;
  StringList values;
  if (int result = GetAttributes(found[0], &kValue, 1, values)) return result;
  if (values.ItemLength(0) == 0) return 0;
  return PEMEncode(values.Item(0), values.ItemLength(0), "CERTIFICATE", pem);
}

int PKCS11Session::FindKeyById(const ByteString& id, bool privateKey, CK_OBJECT_HANDLE& handle) {
  handle = 0;
  PKCS11Handles found;
  int result =
      FindObjects(ClassSearch(privateKey ? kPrivateKeyClass : kPublicKeyClass, kId, id), found);
  if (!result && !found.empty()) handle = found[0];
  return result;
}

int PKCS11Session::FindKeyPair(const ByteString& id, const ByteString& subject,
                               const ByteString& label, CK_OBJECT_HANDLE& publicKey,
                               CK_OBJECT_HANDLE& privateKey) {
  CK_OBJECT_HANDLE* handles[] = {&publicKey, &privateKey};
  const CK_ULONG classes[] = {kPublicKeyClass, kPrivateKeyClass};
  for (int k = 0; k < 2; ++k) {
    *handles[k] = 0;
    // By id, else by subject, else by label: the first that finds a key.
    const struct {
      CK_ULONG type;
      const ByteString& value;
    } tries[] = {{kId, id}, {kSubject, subject}, {kLabel, label}};
    for (const auto& attempt : tries) {
      if (attempt.value.IsEmpty()) continue;
      PKCS11Handles found;
      if (int result = FindObjects(ClassSearch(classes[k], attempt.type, attempt.value), found))
        return result;
      if (!found.empty()) {
        *handles[k] = found[0];
        break;
      }
    }
  }
  return 0;
}

int PKCS11Session::ReadPublicKeyPEM(CK_OBJECT_HANDLE object, int64_t keyType, ByteString& pem) {
  pem.Clear();
  StringList values;
  if (keyType < 0) {
    if (int result = GetAttributes(object, &kKeyType, 1, values)) return result;
    CK_ULONG type = static_cast<CK_ULONG>(-1);
    if (values.ItemLength(0) == static_cast<int32_t>(sizeof type))
      std::memcpy(&type, values.Item(0), sizeof type);
    keyType = static_cast<int64_t>(type);
  }
  if (keyType == 0) {
    const CK_ULONG types[] = {kModulus, kPublicExponent};
    if (int result = GetAttributes(object, types, 2, values)) return result;
    RSAKeyParts rsa;
    int result = rsa.n.Assign(values.Item(0), values.ItemLength(0));
    if (!result) result = rsa.e.Assign(values.Item(1), values.ItemLength(1));
    if (!result && (rsa.n.IsEmpty() || rsa.e.IsEmpty())) return 0;
    return result ? result : EncodeRSAKeyInfo(rsa, true, pem);
  }
  if (keyType == 3) {
    const CK_ULONG types[] = {kECParams, kECPoint};
    if (int result = GetAttributes(object, types, 2, values)) return result;
    ECKeyParts ec;
    if (DecodeECParameters(values.Item(0), values.ItemLength(0), ec) != 0 || ec.curveId < 0)
      return 0;
    // The point comes wrapped in an OCTET STRING.
    DERBuffer point(values.Item(1), values.ItemLength(1));
    ByteString bytes;
    uint8_t tag = 0;
    if (point.GetElement(0, bytes, &tag) != 0 || tag != 0x04) return 0;
    if (ec.SetPublicPoint(bytes.Bytes(), bytes.Length()) != 0) return 0;
    return EncodeECKeyInfo(ec, true, pem, true);
  }
  return 0;
}

int PKCS11Session::ReadObjectPEM(const ByteString& id, ByteString& pem) {
  pem.Clear();
  if (id.IsEmpty()) return 0;
  if (int result = FindCertificateById(id, pem)) return result;
  if (!pem.IsEmpty()) return 0;
  CK_OBJECT_HANDLE key = 0;
  if (int result = FindKeyById(id, false, key)) return result;
  return key ? ReadPublicKeyPEM(key, -1, pem) : 0;
}

}  // namespace tavrel
