// The entry point names of a PKCS#11 module, in their resolving order.
#include "platform/pkcs11_module.h"

namespace plat {

const char* const kPKCS11EntryNames[kPKCS11EntryCount] = {
    "C_Initialize",
    "C_Finalize",
    "C_GetSlotList",
    "C_GetSlotInfo",
    "C_GetTokenInfo",
    "C_OpenSession",
    "C_CloseSession",
    "C_Login",
    "C_Logout",
    "C_FindObjectsInit",
    "C_FindObjects",
    "C_FindObjectsFinal",
    "C_GetAttributeValue",
    "C_GenerateKey",
    "C_GenerateKeyPair",
    "C_DestroyObject",
    "C_SignInit",
    "C_Sign",
    "C_VerifyInit",
    "C_Verify",
    "C_EncryptInit",
    "C_Encrypt",
    "C_DecryptInit",
    "C_Decrypt",
    "C_SignEncryptUpdate",
    "C_DecryptVerifyUpdate",
    "C_WrapKey",
    "C_UnwrapKey",
    "C_WaitForSlotEvent",
};

}  // namespace plat
