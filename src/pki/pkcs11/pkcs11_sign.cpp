// Token keys: opening the key a "SECURITY KEY" description names, after checking that the
// inserted token is the described one, and signing with it on the token.
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/hash/hash_object.h"
#include "pki/certificate/key_store.h"
#include "pki/pkcs11/pkcs11_session.h"
#include "pubkey/keys/signature_formats.h"

namespace tavrel {
namespace {

using plat::CK_OBJECT_HANDLE;
using plat::CK_RV;
using plat::CK_ULONG;

constexpr CK_ULONG kAlwaysAuthenticate = 0x202;
constexpr CK_ULONG kContextSpecificUser = 2;
constexpr CK_RV kUserAlreadyLoggedIn = 0x100;
constexpr CK_ULONG kECDSA = 0x1041;

constexpr char kTextInvalidStore[] =
    "Failed to load certificate: Invalid PKCS#11 Certificate store";
constexpr char kTextSlotChanged[] = "Failed to load certificate: Slot is not consistent";
constexpr char kTextTokenChanged[] = "Failed to load certificate: Token is not consistent";
constexpr char kTextKeyChanged[] = "Failed to load certificate: Invalid PKCS#11 certificate store";
constexpr char kTextNoCertificate[] = "Failed to load certificate: No matched Certificate found";

struct RSAMechanism {
  const char* hash;
  CK_ULONG pkcs1;
  CK_ULONG pss;
  uint32_t pssHash;
  uint32_t mgf;
  uint32_t saltLength;
};

constexpr RSAMechanism kRSAMechanisms[] = {
    {"SHA1", 0x06, 0x0E, 0x220, 1, 20},   {"SHA224", 0x46, 0x47, 0x255, 5, 28},
    {"SHA256", 0x40, 0x43, 0x250, 2, 32}, {"SHA384", 0x41, 0x44, 0x260, 3, 48},
    {"SHA512", 0x42, 0x45, 0x270, 4, 64}, {"MD5", 0x05, 0, 0, 0, 0},
};

// One CK_ULONG of a mechanism parameter in the module's own layout: four bytes little-endian on
// Windows, eight natively on 64-bit Linux.
void AppendULong(ByteString& out, uint32_t value) {
  const CK_ULONG wide = value;
  out.Append(&wide, static_cast<int32_t>(sizeof wide));
}

int Lookup(const StringList& names, const StringList& values, const char* name, ByteString& out) {
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (!std::strcmp(names.Item(i), name)) return out.Assign(values.Item(i), values.ItemLength(i));
  }
  return kResultPKCS11Request;
}

int SetValue(const StringList& names, StringList& values, const char* name, const char* value) {
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (!std::strcmp(names.Item(i), name)) return values.SetItemCStr(i, value);
  }
  return kResultPKCS11Request;
}

}  // namespace

int PKCS11Session::KeyHandle(int32_t index, const char* name, const char* missingText,
                             CK_OBJECT_HANDLE& handle) {
  handle = 0;
  Certificate* certificate = certificates.GetAt(index);
  if (!certificate) {
    SetLastErrorAndCode(kResultPKCS11Request, "CurrentKey is out of the Certificate's boundary");
    return kResultPKCS11Request;
  }
  ByteString value;
  KeyHolder* key = certificate->keyStore.GetCurrentKey();
  if (key && TokenAttribute(*key, name, value) == 0) {
    handle = static_cast<CK_OBJECT_HANDLE>(std::strtoull(value.CStr(), nullptr, 10));
  }
  if (!handle) {
    SetLastErrorAndCode(kResultPKCS11Request, missingText);
    return kResultPKCS11Request;
  }
  return 0;
}

int PKCS11Session::GetPrivateKeyHandle(int32_t index, CK_OBJECT_HANDLE& handle) {
  return KeyHandle(index, kPKCS11PrivateKeyHandle,
                   "No private key is available for the current key", handle);
}

int PKCS11Session::GetPublicKeyHandle(int32_t index, CK_OBJECT_HANDLE& handle) {
  return KeyHandle(index, kPKCS11PublicKeyHandle, "No public key is available for the current key",
                   handle);
}

int PKCS11Session::Sign() {
  if (!loggedIn) {
    SetLastErrorAndCode(kResultPKCS11Request, "Please login first.");
    return kResultPKCS11Request;
  }
  if (currentCertificate < 0 || currentCertificate >= certificates.Count()) {
    SetLastErrorAndCode(kResultPKCS11Request, "No key is selected for sign operation");
    return kResultPKCS11Request;
  }
  output.Clear();
  CK_OBJECT_HANDLE key = 0;
  if (int result = GetPrivateKeyHandle(currentCertificate, key)) return result;
  plat::CK_MECHANISM chosen = {mechanism,
                               mechanismParameter.IsEmpty() ? nullptr : mechanismParameter.Data(),
                               static_cast<CK_ULONG>(mechanismParameter.Length())};
  if (int result =
          Check(Entry<plat::CK_C_SignInit>(plat::kC_SignInit)(session, &chosen, key), "C_SignInit"))
    return result;
  StringList always;
  if (GetAttributes(key, &kAlwaysAuthenticate, 1, always) == 0 && always.ItemLength(0) == 1 &&
      always.Item(0)[0] == 1) {
    // A key that asks for its PIN before every signature.
    const CK_RV login = Entry<plat::CK_C_Login>(plat::kC_Login)(
        session, kContextSpecificUser, reinterpret_cast<const uint8_t*>(pin.CStr()),
        static_cast<CK_ULONG>(pin.Length()));
    if (login != 0 && login != kUserAlreadyLoggedIn) return Check(login, "C_Login");
  }
  auto sign = Entry<plat::CK_C_Sign>(plat::kC_Sign);
  CK_ULONG length = 0;
  if (int result = Check(
          sign(session, input.Bytes(), static_cast<CK_ULONG>(input.Length()), nullptr, &length),
          "C_Sign"))
    return result;
  if (length > (1u << 16)) return Check(0x150, "C_Sign");
  if (int result = output.SetData(static_cast<int32_t>(length), nullptr))
    return CheckOutOfMemory(result);
  if (int result = Check(sign(session, input.Bytes(), static_cast<CK_ULONG>(input.Length()),
                              reinterpret_cast<uint8_t*>(output.Data()), &length),
                         "C_Sign"))
    return result;
  return output.SetLength(static_cast<int32_t>(length));
}

int PKCS11Session::OpenStoredKey(const StringList& names, const StringList& givenValues,
                                 const char* pinText) {
  StringList values;
  if (int result = values.Assign(givenValues)) return CheckOutOfMemory(result);
  ByteString path, slotText;
  if (Lookup(names, values, kPKCS11DllPath, path) != 0 ||
      Lookup(names, values, kPKCS11SlotId, slotText) != 0) {
    SetLastErrorAndCode(kResultPKCS11Request, kTextInvalidStore);
    return kResultPKCS11Request;
  }
  if (int result = SetDllPath(path.CStr())) return result;
  if (int result = NeedModule()) return result;
  char* end = nullptr;
  const long long slot = std::strtoll(slotText.CStr(), &end, 10);
  SetSlotId(end && end != slotText.CStr() ? slot : -1);
  if (int result = Login(pinText)) return result;
  plat::CK_SLOT_INFO slotInfo = {};
  plat::CK_TOKEN_INFO tokenInfo = {};
  if (int result = Check(Entry<plat::CK_C_GetSlotInfo>(plat::kC_GetSlotInfo)(slotId, &slotInfo),
                         "C_GetSlotInfo"))
    return result;
  Entry<plat::CK_C_GetTokenInfo>(plat::kC_GetTokenInfo)(slotId, &tokenInfo);
  const uint8_t hardware[2] = {slotInfo.hardwareVersion.major, slotInfo.hardwareVersion.minor};
  const uint8_t firmware[2] = {slotInfo.firmwareVersion.major, slotInfo.firmwareVersion.minor};
  struct Field {
    const char* name;
    const uint8_t* actual;
    int32_t length;
    bool slotField;
  };
  const Field fields[] = {
      {kPKCS11SlotDescription, slotInfo.slotDescription, 64, true},
      {kPKCS11ManufacturerId, slotInfo.manufacturerID, 32, true},
      {kPKCS11HardwareVersion, hardware, 2, true},
      {kPKCS11FirmwareVersion, firmware, 2, true},
      {kPKCS11TokenLabel, tokenInfo.label, 32, false},
      {kPKCS11TokenManufacturerId, tokenInfo.manufacturerID, 32, false},
      {kPKCS11TokenModel, tokenInfo.model, 16, false},
      {kPKCS11SerialNumber, tokenInfo.serialNumber, 16, false},
  };
  ByteString stored[std::size(fields)];
  for (size_t i = 0; i < std::size(fields); ++i) {
    if (Lookup(names, values, fields[i].name, stored[i]) != 0 ||
        stored[i].Length() != fields[i].length) {
      SetLastErrorAndCode(kResultPKCS11Request, kTextInvalidStore);
      return kResultPKCS11Request;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (fields[i].slotField != (pass == 0)) continue;
      if (!stored[i].EqualsBytes(fields[i].actual, fields[i].length)) {
        SetLastErrorAndCode(kResultPKCS11Request, pass == 0 ? kTextSlotChanged : kTextTokenChanged);
        return kResultPKCS11Request;
      }
    }
  }
  ByteString id, expected, actual, subject, label;
  Lookup(names, values, kPKCS11KeyId, id);
  Lookup(names, values, kPKCS11PublicKeyPEM, expected);
  Lookup(names, values, kPKCS11CertSubject, subject);
  Lookup(names, values, kPKCS11CertName, label);
  if (int result = ReadObjectPEM(id, actual)) return result;
  if (!actual.Equals(expected)) {
    SetLastErrorAndCode(kResultPKCS11Request, kTextKeyChanged);
    return kResultPKCS11Request;
  }
  CK_OBJECT_HANDLE publicKey = 0, privateKey = 0;
  if (int result = FindKeyPair(id, subject, label, publicKey, privateKey)) return result;
  if (publicKey) {
    certificates.Clear();
    const std::string privateText = std::to_string(privateKey);
    const std::string publicText = std::to_string(publicKey);
    ByteString text;
    int result = SetValue(names, values, kPKCS11PrivateKeyHandle, privateText.c_str());
    if (!result) result = SetValue(names, values, kPKCS11PublicKeyHandle, publicText.c_str());
    if (!result) result = WriteSecurityKey(names, values, text);
    if (result) return CheckOutOfMemory(result);
    const int32_t n = certificates.Count();
    if ((result = certificates.SetCount(n + 1)) != 0) return CheckOutOfMemory(result);
    Certificate* opened = certificates.GetOrCreate(n);
    if (!opened) return CheckOutOfMemory(200);
    result = opened->SetFromStore(text.CStr(), text.Length(), pin.CStr(), "*", 20);
    if (result) {
      SetLastErrorAndCode(result, opened->LastErrorText.CStr());
      return result;
    }
    currentCertificate = 0;
  }
  if (currentCertificate < 0) {
    SetLastErrorAndCode(kResultPKCS11Request, kTextNoCertificate);
    return kResultPKCS11Request;
  }
  return 0;
}

int PKCS11Session::DescribeTokenKey(const ByteString& id, const char* label, StringList& names,
                                    StringList& values) {
  if (!loggedIn) {
    SetLastErrorAndCode(kResultPKCS11Request, "Please login first.");
    return kResultPKCS11Request;
  }
  plat::CK_SLOT_INFO slotInfo = {};
  plat::CK_TOKEN_INFO tokenInfo = {};
  if (int result = Check(Entry<plat::CK_C_GetSlotInfo>(plat::kC_GetSlotInfo)(slotId, &slotInfo),
                         "C_GetSlotInfo"))
    return result;
  if (int result = Check(Entry<plat::CK_C_GetTokenInfo>(plat::kC_GetTokenInfo)(slotId, &tokenInfo),
                         "C_GetTokenInfo"))
    return result;
  ByteString pem;
  if (int result = ReadObjectPEM(id, pem)) return result;
  const uint8_t hardware[2] = {slotInfo.hardwareVersion.major, slotInfo.hardwareVersion.minor};
  const uint8_t firmware[2] = {slotInfo.firmwareVersion.major, slotInfo.firmwareVersion.minor};
  const std::string slotText = std::to_string(slotId);
  const struct {
    const char* name;
    const void* value;
    int32_t length;
  } rows[] = {
      {kPKCS11DllPath, DllPath.CStr(), DllPath.Length()},
      {kPKCS11SlotId, slotText.data(), static_cast<int32_t>(slotText.size())},
      {kPKCS11SlotDescription, slotInfo.slotDescription, 64},
      {kPKCS11ManufacturerId, slotInfo.manufacturerID, 32},
      {kPKCS11HardwareVersion, hardware, 2},
      {kPKCS11FirmwareVersion, firmware, 2},
      {kPKCS11TokenLabel, tokenInfo.label, 32},
      {kPKCS11TokenManufacturerId, tokenInfo.manufacturerID, 32},
      {kPKCS11TokenModel, tokenInfo.model, 16},
      {kPKCS11SerialNumber, tokenInfo.serialNumber, 16},
      {kPKCS11PublicKeyPEM, pem.CStr(), pem.Length()},
      {kPKCS11KeyId, id.CStr(), id.Length()},
      {kPKCS11CertName, label ? label : "", label ? static_cast<int32_t>(std::strlen(label)) : 0},
      {kPKCS11PrivateKeyHandle, "0", 1},
      {kPKCS11PublicKeyHandle, "0", 1},
  };
  names.Clear();
  values.Clear();
  for (const auto& row : rows) {
    int result = names.AppendCStr(row.name);
    if (!result) result = values.Append(row.value, row.length);
    if (result) return CheckOutOfMemory(result);
  }
  return 0;
}

int PKCS11Session::OpenCertificate(Certificate& certificate) {
  KeyStoreItem* item = certificate.keyStore.GetCurrentItem();
  CertificateWithKey* token = item ? item->GetToken() : nullptr;
  if (!token) {
    SetLastErrorAndCode(kResultPKCS11Request, "Cannot load a non-PKCS#11 certificate");
    return kResultPKCS11Request;
  }
  return OpenStoredKey(token->key.attributeNames, token->key.attributeValues,
                       certificate.StorePassword.CStr());
}

int SignWithToken(Certificate& certificate, const uint8_t* data, int32_t length,
                  const char* hashName, bool pss, bool der, ByteString& out) {
  if (!hashName) hashName = "";
  if (length < 0) length = 0;
  PKCS11Session session;
  int result = session.OpenCertificate(certificate);
  KeyHolder* key = certificate.keyStore.GetCurrentKey();
  if (!result && key && key->keyType == kKeyRSA) {
    const RSAMechanism* row = nullptr;
    for (const RSAMechanism& m : kRSAMechanisms) {
      if (!std::strcmp(m.hash, hashName)) row = &m;
    }
    if (!row || (pss && !row->pss)) {
      result = kResultTokenCannotSign;
    } else {
      session.mechanism = pss ? row->pss : row->pkcs1;
      if (pss) {
        // CK_RSA_PKCS_PSS_PARAMS: hashAlg, mgf and the salt length (the digest's).
        AppendULong(session.mechanismParameter, row->pssHash);
        AppendULong(session.mechanismParameter, row->mgf);
        AppendULong(session.mechanismParameter, row->saltLength);
      }
      result = session.input.Assign(data, length);
      if (!result) result = session.Sign();
      if (!result) result = out.AssignString(session.output);
    }
  } else if (!result && key && key->keyType == kKeyEC) {
    HashObject hash;
    result = hash.SetAlgorithmByName(hashName);
    if (!result) result = hash.HashData(data, static_cast<uint32_t>(length), session.input);
    if (result) {
      result = kResultTokenCannotSign;
    } else {
      session.mechanism = kECDSA;
      result = session.Sign();
      if (!result) {
        result = der ? ECDSASignatureRawToDER(session.output.Bytes(), session.output.Length(), out)
                     : out.AssignString(session.output);
      }
    }
  } else if (!result) {
    result = kResultTokenCannotSign;
  }
  if (result && !session.LastErrorText.IsEmpty())
    certificate.SetLastErrorAndCode(result, session.LastErrorText.CStr());
  if (session.loggedIn) session.Logout();
  session.Reset();
  return result;
}

}  // namespace tavrel
