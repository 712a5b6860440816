// PKCS#11 (Cryptoki) modules: the types of the interface in this platform's ABI, the 29 entry
// points a module must export, and loading a module by its path.
//
// The ABI is the platform's: on Windows CK_ULONG is 4 bytes, the structures are packed to 1 byte
// (CK_SLOT_INFO 104 bytes, CK_TOKEN_INFO 160) and the entry points are cdecl; on Linux x86-64
// CK_ULONG is 8 bytes and the structures keep their natural alignment.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define TAVREL_CK_CALL __cdecl
#else
#define TAVREL_CK_CALL
#endif

namespace plat {

using CK_ULONG = unsigned long;  // NOLINT: the interface's own width on each platform
using CK_RV = CK_ULONG;
using CK_SLOT_ID = CK_ULONG;
using CK_SESSION_HANDLE = CK_ULONG;
using CK_OBJECT_HANDLE = CK_ULONG;
using CK_FLAGS = CK_ULONG;

#if defined(_WIN32)
#pragma pack(push, 1)
#endif

struct CK_VERSION {
  uint8_t major;
  uint8_t minor;
};

struct CK_SLOT_INFO {
  uint8_t slotDescription[64];
  uint8_t manufacturerID[32];
  CK_FLAGS flags;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
};

struct CK_TOKEN_INFO {
  uint8_t label[32];
  uint8_t manufacturerID[32];
  uint8_t model[16];
  uint8_t serialNumber[16];
  CK_FLAGS flags;
  CK_ULONG maxSessionCount;
  CK_ULONG sessionCount;
  CK_ULONG maxRwSessionCount;
  CK_ULONG rwSessionCount;
  CK_ULONG maxPinLen;
  CK_ULONG minPinLen;
  CK_ULONG totalPublicMemory;
  CK_ULONG freePublicMemory;
  CK_ULONG totalPrivateMemory;
  CK_ULONG freePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
  uint8_t utcTime[16];
};

struct CK_ATTRIBUTE {
  CK_ULONG type;
  void* value;
  CK_ULONG valueLength;
};

struct CK_MECHANISM {
  CK_ULONG mechanism;
  void* parameter;
  CK_ULONG parameterLength;
};

#if defined(_WIN32)
#pragma pack(pop)
static_assert(sizeof(CK_SLOT_INFO) == 104, "the Windows CK_SLOT_INFO layout");
static_assert(sizeof(CK_TOKEN_INFO) == 160, "the Windows CK_TOKEN_INFO layout");
#endif

// The entry points in the order they are resolved; all must be present.
enum PKCS11Entry : int {
  kC_Initialize,
  kC_Finalize,
  kC_GetSlotList,
  kC_GetSlotInfo,
  kC_GetTokenInfo,
  kC_OpenSession,
  kC_CloseSession,
  kC_Login,
  kC_Logout,
  kC_FindObjectsInit,
  kC_FindObjects,
  kC_FindObjectsFinal,
  kC_GetAttributeValue,
  kC_GenerateKey,
  kC_GenerateKeyPair,
  kC_DestroyObject,
  kC_SignInit,
  kC_Sign,
  kC_VerifyInit,
  kC_Verify,
  kC_EncryptInit,
  kC_Encrypt,
  kC_DecryptInit,
  kC_Decrypt,
  kC_SignEncryptUpdate,
  kC_DecryptVerifyUpdate,
  kC_WrapKey,
  kC_UnwrapKey,
  kC_WaitForSlotEvent,
  kPKCS11EntryCount,
};

extern const char* const kPKCS11EntryNames[kPKCS11EntryCount];

// The calls of the signing road, in the interface's calling convention.
using CK_C_Initialize = CK_RV(TAVREL_CK_CALL*)(void* initArgs);
using CK_C_Finalize = CK_RV(TAVREL_CK_CALL*)(void* reserved);
using CK_C_GetSlotList = CK_RV(TAVREL_CK_CALL*)(uint8_t tokenPresent, CK_SLOT_ID* list,
                                                CK_ULONG* count);
using CK_C_GetSlotInfo = CK_RV(TAVREL_CK_CALL*)(CK_SLOT_ID slot, CK_SLOT_INFO* info);
using CK_C_GetTokenInfo = CK_RV(TAVREL_CK_CALL*)(CK_SLOT_ID slot, CK_TOKEN_INFO* info);
using CK_C_OpenSession = CK_RV(TAVREL_CK_CALL*)(CK_SLOT_ID slot, CK_FLAGS flags, void* application,
                                                void* notify, CK_SESSION_HANDLE* session);
using CK_C_CloseSession = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session);
using CK_C_Login = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session, CK_ULONG userType,
                                          const uint8_t* pin, CK_ULONG pinLength);
using CK_C_Logout = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session);
using CK_C_FindObjectsInit = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session,
                                                    CK_ATTRIBUTE* attributes, CK_ULONG count);
using CK_C_FindObjects = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session,
                                                CK_OBJECT_HANDLE* objects, CK_ULONG maxCount,
                                                CK_ULONG* count);
using CK_C_FindObjectsFinal = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session);
using CK_C_GetAttributeValue = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session,
                                                      CK_OBJECT_HANDLE object,
                                                      CK_ATTRIBUTE* attributes, CK_ULONG count);
using CK_C_SignInit = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism,
                                             CK_OBJECT_HANDLE key);
using CK_C_Sign = CK_RV(TAVREL_CK_CALL*)(CK_SESSION_HANDLE session, const uint8_t* data,
                                         CK_ULONG dataLength, uint8_t* signature,
                                         CK_ULONG* signatureLength);

// A module loaded by path; null when the system cannot load it (systemError then holds the
// system's code: GetLastError on Windows, 0 natively where dlerror has no number).
void* LoadPKCS11Module(const char* path, uint32_t& systemError);
// An exported entry point, or null.
void* PKCS11ModuleEntry(void* module, const char* name);
void UnloadPKCS11Module(void* module);

}  // namespace plat
