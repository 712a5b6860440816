// PKCS11Session: a session with a PKCS#11 module (smart card or USB token) for the client
// certificates whose keys never leave their token. It loads the module, lists the slots, logs
// in, finds the key objects of a "SECURITY KEY" description, checks that the inserted token is
// the described one and signs on the token. Each signature of SignWithToken loads and unloads
// the module.
//
// Results: 0; -1 when the module cannot be loaded; 202 for a missing entry point or a request
// the session cannot serve; 900 for a failing module call (the text names the call and the
// module's result); 9998 for a hash or key type the token road does not sign with.
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"
#include "pki/certificate/certificate.h"
#include "pki/x509/x509_records.h"
#include "platform/pkcs11_module.h"

namespace tavrel {

constexpr int kResultPKCS11Request = 202;
constexpr int kResultPKCS11Call = 900;
constexpr int kResultTokenCannotSign = 9998;

// Attribute names of a token key (the values of a "SECURITY KEY" description).
constexpr char kPKCS11DllPath[] = "PKCS11_DLL_PATH";
constexpr char kPKCS11SlotId[] = "PKCS11_SLOT_ID";
constexpr char kPKCS11SlotDescription[] = "PKCS11_SLOT_DESC";
constexpr char kPKCS11ManufacturerId[] = "PKCS11_MANUFACTURER_ID";
constexpr char kPKCS11HardwareVersion[] = "PKCS11_HARDWARE_VERSION";
constexpr char kPKCS11FirmwareVersion[] = "PKCS11_FIRMWARE_VERSION";
constexpr char kPKCS11TokenLabel[] = "PKCS11_TOKEN_LABEL";
constexpr char kPKCS11TokenManufacturerId[] = "PKCS11_TOKEN_MANUFACTURER_ID";
constexpr char kPKCS11TokenModel[] = "PKCS11_TOKEN_MODEL";
constexpr char kPKCS11SerialNumber[] = "PKCS11_SERIAL_NUMBER";
constexpr char kPKCS11PublicKeyPEM[] = "PKCS11_PUBLIC_KEY_PEM";
constexpr char kPKCS11KeyId[] = "PKCS11_KEY_ID";
constexpr char kPKCS11CertName[] = "PKCS11_CERT_NAME";
constexpr char kPKCS11PrivateKeyHandle[] = "PKCS11_PRIVATE_KEY_HANDLE";
constexpr char kPKCS11PublicKeyHandle[] = "PKCS11_PUBLIC_KEY_HANDLE";
constexpr char kPKCS11CertSubject[] = "PKCS11_CERT_SUBJECT";

class PKCS11SlotInfo {
 public:
  int Copy(const PKCS11SlotInfo& other);

  plat::CK_SLOT_ID slotId = 0;
  TextString slotDescription;
  TextString manufacturerId;
  bool removable = false;
  TextString tokenLabel;
  TextString tokenModel;
  TextString tokenSerialNumber;
  uint32_t tokenFlags = 0;
};

using PKCS11SlotList = PtrArray<PKCS11SlotInfo, Deletion::kDestroyThenFree>;
using PKCS11Handles = std::vector<plat::CK_OBJECT_HANDLE>;

// One attribute of a search template; the value bytes are the template's own.
struct PKCS11Attribute {
  plat::CK_ULONG type;
  ByteString value;
};

class PKCS11Session : public EngineBase {
 public:
  PKCS11Session();
  ~PKCS11Session() override;

  int Config(ConfigSetting& setting, const char** answer) override;
  // Notification hooks; each does nothing and answers 0.
  virtual int OnSessionEvent() { return 0; }
  virtual int OnSlot(const PKCS11SlotInfo& /*slot*/) { return 0; }
  virtual int OnObject() { return 0; }
  virtual int OnKey() { return 0; }

  int SetDllPath(const char* path);
  int LoadLibrary();
  void Reset();
  void SetSlotId(int64_t slotId);
  int ListSlots();
  int Login(const char* pin);
  int Logout();
  // The values of the attribute types of one object, in order (an absent one stays empty).
  int GetAttributes(plat::CK_OBJECT_HANDLE object, const plat::CK_ULONG* types, int32_t count,
                    StringList& values);
  int FindObjects(const std::vector<PKCS11Attribute>& search, PKCS11Handles& out);
  int FindCertificateById(const ByteString& id, ByteString& pem);
  int FindKeyById(const ByteString& id, bool privateKey, plat::CK_OBJECT_HANDLE& handle);
  int FindKeyPair(const ByteString& id, const ByteString& subject, const ByteString& label,
                  plat::CK_OBJECT_HANDLE& publicKey, plat::CK_OBJECT_HANDLE& privateKey);
  // keyType -1 reads CKA_KEY_TYPE first; RSA and EC keys give "PUBLIC KEY" PEM, others none.
  int ReadPublicKeyPEM(plat::CK_OBJECT_HANDLE object, int64_t keyType, ByteString& pem);
  int ReadObjectPEM(const ByteString& id, ByteString& pem);
  int GetPrivateKeyHandle(int32_t index, plat::CK_OBJECT_HANDLE& handle);
  int GetPublicKeyHandle(int32_t index, plat::CK_OBJECT_HANDLE& handle);
  int Sign();
  int OpenStoredKey(const StringList& names, const StringList& values, const char* pin);
  int OpenCertificate(Certificate& certificate);
  // The attributes that describe the key with this CKA_ID on the slot logged in to (module,
  // slot and token fields as the token reports them, its certificate or public key PEM, the
  // label to look for), ready for OpenStoredKey and WriteSecurityKey; handles "0".
  int DescribeTokenKey(const ByteString& id, const char* label, StringList& names,
                       StringList& values);
  // Result of a module call: 0, or 900 with the text naming the call and the result.
  int Check(plat::CK_RV result, const char* entryName);

  PtrArray<Certificate, Deletion::kVirtualDestroy> certificates;
  PKCS11SlotList slots;
  TextString DllPath;
  WipingString pin;
  bool loggedIn = false;
  plat::CK_SESSION_HANDLE session = 0;
  // The slot ids are the module's own unsigned values; slotSet says whether one was given.
  plat::CK_SLOT_ID slotId = 0;
  bool slotSet = false;
  plat::CK_ULONG userType = 1;
  plat::CK_ULONG mechanism = 0;
  ByteString mechanismParameter;
  ByteString input;
  ByteString output;
  int32_t currentCertificate = -1;
  ByteString KeyId;
  int32_t KeyLength = 0;
  ByteString AlgorithmParameter;

 private:
  int NeedModule();
  int KeyHandle(int32_t index, const char* name, const char* missingText,
                plat::CK_OBJECT_HANDLE& handle);
  template <class F>
  F Entry(plat::PKCS11Entry entry) const {
    return reinterpret_cast<F>(entries_[entry]);
  }

  void* module_ = nullptr;
  bool initializedHere_ = false;
  void* entries_[plat::kPKCS11EntryCount] = {};
};

// "Failed to call function NAME: " with the result's name; 0 for CKR_OK, else 900.
int PKCS11CheckResult(plat::CK_RV result, const char* entryName, TextString& errorText);
// The name and value text of a module result, "CKR_PIN_INCORRECT(0x000000A0)".
int PKCS11ResultText(plat::CK_RV result, ByteString& out);

// The "SECURITY KEY" text of a token key's attributes; 202 for a missing name.
int WriteSecurityKey(const StringList& names, const StringList& values, ByteString& out);
// A "SECURITY KEY" text into a token certificate: its attributes, its certificate when the
// description holds one, its public key. 202 for a text that is not one.
int ReadSecurityKey(const char* text, int32_t length, CertificateWithKey& out);
// The value of a named token attribute; 202 when the name is missing.
int TokenAttribute(const KeyHolder& key, const char* name, ByteString& value);

// A signature with the token key of a certificate whose current item is a token certificate:
// RSA PKCS#1 v1.5 or PSS over the data with the hash on the token, EC over the digest made here
// (DER when asked).
int SignWithToken(Certificate& certificate, const uint8_t* data, int32_t length,
                  const char* hashName, bool pss, bool der, ByteString& out);

}  // namespace tavrel
