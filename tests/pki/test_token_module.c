/* A PKCS#11 module for the token tests under Wine, in the Windows layout (CK_ULONG of 4 bytes,
   structures packed to 1, cdecl entry points). It serves one slot with one token whose fields
   and objects a configuration file describes (named by the environment variable
   TAVREL_TEST_TOKEN, read at each C_Initialize), signs RSA through NCrypt with the key blob the
   file gives, and writes what it was asked to a record file: the mechanism and its parameter
   bytes, each login's user type. The file's lines:
     slot_id=N  slot_description=T  manufacturer=T  token_label=T  token_manufacturer=T
     token_model=T  token_serial=T  pin=T  record=PATH  rsa_blob=HEX (BCRYPT_RSAPRIVATE_BLOB)
     initialize_result=N  login_result=N  context_login_result=N  sign_result=N
                                    (results given in place of the call's)
     object                         (starts an object; its attributes follow)
     attribute=TYPE HEX             (TYPE a number, the value's bytes)
   Built once with every entry point, once without C_WaitForSlotEvent. */
#include <windows.h>
/* After windows.h, whose types they use. */
#include <bcrypt.h>
#include <ncrypt.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* On Windows unsigned long stays 32 bits wide in 64-bit code too, so this one typedef serves both
   widths. */
typedef unsigned long CK_ULONG;
typedef CK_ULONG CK_RV;

#pragma pack(push, 1)
typedef struct {
  unsigned char major, minor;
} CK_VERSION;
/* The caller reads these bytes with its own declaration, so field order and sizes must not change.
   Packed, this is 64 + 32 + 4 + 2 + 2 = 104 bytes. */
typedef struct {
  unsigned char slotDescription[64];
  unsigned char manufacturerID[32];
  CK_ULONG flags;
  CK_VERSION hardwareVersion, firmwareVersion;
} CK_SLOT_INFO;
/* Packed, this comes to 160 bytes: 96 of text, eleven 4-byte numbers, two 2-byte versions and 16
   of time. */
typedef struct {
  unsigned char label[32], manufacturerID[32], model[16], serialNumber[16];
  CK_ULONG flags, maxSessionCount, sessionCount, maxRwSessionCount, rwSessionCount, maxPinLen,
      minPinLen, totalPublicMemory, freePublicMemory, totalPrivateMemory, freePrivateMemory;
  CK_VERSION hardwareVersion, firmwareVersion;
  unsigned char utcTime[16];
} CK_TOKEN_INFO;
/* The buffer behind value belongs to the caller. In 64-bit code the packed size is 4 + 8 + 4 = 16
   bytes; natural alignment would make it 24 and break the stepping through an array of attributes. */
typedef struct {
  CK_ULONG type;
  void* value;
  CK_ULONG valueLength;
} CK_ATTRIBUTE;
typedef struct {
  CK_ULONG mechanism;
  void* parameter;
  CK_ULONG parameterLength;
} CK_MECHANISM;
#pragma pack(pop)

/* The macro includes the return type, so a definition using it starts directly with the function's
   name. */
#define EXPORT __declspec(dllexport) CK_RV __cdecl

/* kText counts the ending null, so a text setting keeps at most 259 characters. */
enum { kMaxObjects = 8, kMaxAttributes = 16, kMaxValue = 4096, kText = 260 };

/* Values are stored inline, so nothing has to be allocated or freed. The price is size: an object
   takes about 64 KB, which is why the objects sit in static storage and are passed by pointer. */
typedef struct {
  CK_ULONG type;
  CK_ULONG length;
  unsigned char value[kMaxValue];
} Attribute;

typedef struct {
  int count;
  Attribute attributes[kMaxAttributes];
} Object;

/* The one state behind all entry points, settings first and then the running search and signature.
   There is one search and one mechanism for the whole module, so two sessions used at once would
   overwrite each other's. */
static struct {
  CK_ULONG slotId;
  char slotDescription[kText], manufacturer[kText], tokenLabel[kText], tokenManufacturer[kText],
      tokenModel[kText], tokenSerial[kText], pin[kText], record[kText];
  unsigned char blob[kMaxValue];
  DWORD blobLength;
  CK_RV initializeResult, loginResult, contextLoginResult, signResult;
  int objectCount;
  Object objects[kMaxObjects];
  /* The session's state. */
  int found[kMaxObjects], foundCount, foundNext;
  CK_ULONG mechanism, saltLength, pssHash;
} g;

/* The file is opened and closed for each line, so a line is written out by the time the call
   returns and a test can read the record while the module is still loaded. Lines are appended, and
   binary mode keeps the line ends a bare newline. Without a record path this does nothing. */
static void Record(const char* format, ...) {
  if (!g.record[0]) return;
  FILE* out = fopen(g.record, "ab");
  if (!out) return;
  va_list arguments;
  va_start(arguments, format);
  vfprintf(out, format, arguments);
  va_end(arguments);
  fputc('\n', out);
  fclose(out);
}

/* Turns pairs of hex digits into bytes and returns their count; "010001" gives 3. It ends at the
   first text that is not hex, at the end of the string or when out is full. */
static DWORD Hex(const char* text, unsigned char* out, DWORD capacity) {
  DWORD n = 0;
  unsigned value = 0;
  while (n < capacity && sscanf(text, "%2x", &value) == 1) {
    out[n++] = (unsigned char)value;
    text += 2;
  }
  return n;
}

static void Text(char* field, const char* value) {
  strncpy(field, value, kText - 1);
  /* strncpy writes no ending null when the value fills the field, so the last byte is set by hand. */
  field[kText - 1] = 0;
}

/* Returns 1 after loading the file and 0 when there is no path or the file does not open. In the
   second case g keeps what it held before, because it is cleared only once the file is open. */
static int ReadConfiguration(void) {
  char path[kText];
  if (!GetEnvironmentVariableA("TAVREL_TEST_TOKEN", path, sizeof path)) return 0;
  FILE* in = fopen(path, "rb");
  if (!in) return 0;
  memset(&g, 0, sizeof g);
  /* A value of kMaxValue bytes takes 8192 hex digits, and the 12288 characters here leave room for
     the name and the type before them. It is static to keep it off the stack. */
  static char line[3 * kMaxValue];
  while (fgets(line, sizeof line, in)) {
    line[strcspn(line, "\r\n")] = 0;
    char* value = strchr(line, '=');
    /* This line has no equals sign, so it must be tested before lines without a value are dropped. */
    if (!strcmp(line, "object")) {
      if (g.objectCount < kMaxObjects) ++g.objectCount;
      continue;
    }
    if (!value) continue;
    *value++ = 0;
    /* Base 0 lets the file give numbers in decimal or with 0x. The equals sign has been
       overwritten with a null by now, so line holds just the name. */
    if (!strcmp(line, "slot_id")) g.slotId = strtoul(value, NULL, 0);
    if (!strcmp(line, "slot_description")) Text(g.slotDescription, value);
    if (!strcmp(line, "manufacturer")) Text(g.manufacturer, value);
    if (!strcmp(line, "token_label")) Text(g.tokenLabel, value);
    if (!strcmp(line, "token_manufacturer")) Text(g.tokenManufacturer, value);
    if (!strcmp(line, "token_model")) Text(g.tokenModel, value);
    if (!strcmp(line, "token_serial")) Text(g.tokenSerial, value);
    if (!strcmp(line, "pin")) Text(g.pin, value);
    if (!strcmp(line, "record")) Text(g.record, value);
    if (!strcmp(line, "rsa_blob")) g.blobLength = Hex(value, g.blob, sizeof g.blob);
    if (!strcmp(line, "initialize_result")) g.initializeResult = strtoul(value, NULL, 0);
    if (!strcmp(line, "login_result")) g.loginResult = strtoul(value, NULL, 0);
    if (!strcmp(line, "context_login_result")) g.contextLoginResult = strtoul(value, NULL, 0);
    if (!strcmp(line, "sign_result")) g.signResult = strtoul(value, NULL, 0);
    /* An attribute belongs to the object opened last; before the first object line there is
       nowhere to put it and it is ignored. */
    if (!strcmp(line, "attribute") && g.objectCount > 0) {
      Object* object = &g.objects[g.objectCount - 1];
      char* bytes = strchr(value, ' ');
      if (object->count < kMaxAttributes && bytes) {
        Attribute* attribute = &object->attributes[object->count++];
        /* strtoul stops at the space, and the bytes start right after it: "0x3 6162" gives type 3
           and the two bytes 61 62. An attribute without a space is dropped before this point. */
        attribute->type = strtoul(value, NULL, 0);
        attribute->length = Hex(bytes + 1, attribute->value, kMaxValue);
      }
    }
  }
  fclose(in);
  return 1;
}

/* PKCS#11 text fields are filled with blanks and carry no ending null. The label "abc" becomes
   those three letters and 29 spaces; longer text is cut at the field's size. */
static void Padded(unsigned char* field, size_t size, const char* text) {
  memset(field, ' ', size);
  size_t n = strlen(text);
  memcpy(field, text, n < size ? n : size);
}

/* Returns the first attribute of that type, or null; a repeated type later in the object is never
   seen. The pointer leads into g, so it holds only until the configuration is next read. */
static const Attribute* Find(const Object* object, CK_ULONG type) {
  for (int i = 0; i < object->count; ++i)
    if (object->attributes[i].type == type) return &object->attributes[i];
  return NULL;
}

EXPORT C_Initialize(void* arguments) {
  (void)arguments;
  /* The settings must be read before recording, since the record path comes from them. Reading on
     each call lets a test change the token by rewriting the file and initialising again. */
  ReadConfiguration();
  Record("initialize");
  return g.initializeResult;
}

/* The settings and objects stay in g; it is the next C_Initialize that replaces them. */
EXPORT C_Finalize(void* reserved) {
  (void)reserved;
  return 0;
}

/* With a null list only the count is given, so the usual pair of calls works: ask for the size,
   then fetch. The tokenPresent filter makes no difference, as the only slot has its token in
   place. */
EXPORT C_GetSlotList(unsigned char tokenPresent, CK_ULONG* list, CK_ULONG* count) {
  (void)tokenPresent;
  if (list) {
    if (*count < 1) return 0x150; /* CKR_BUFFER_TOO_SMALL */
    list[0] = g.slotId;
  }
  *count = 1;
  return 0;
}

EXPORT C_GetSlotInfo(CK_ULONG slot, CK_SLOT_INFO* info) {
  if (slot != g.slotId) return 0x3; /* CKR_SLOT_ID_INVALID */
  memset(info, 0, sizeof *info);
  Padded(info->slotDescription, sizeof info->slotDescription, g.slotDescription);
  Padded(info->manufacturerID, sizeof info->manufacturerID, g.manufacturer);
  info->flags = 0x1 | 0x2; /* token present, removable */
  info->hardwareVersion.major = 1;
  info->firmwareVersion.major = 2;
  return 0;
}

EXPORT C_GetTokenInfo(CK_ULONG slot, CK_TOKEN_INFO* info) {
  if (slot != g.slotId) return 0x3;
  /* Session counts, memory sizes and the clock are left at zero; only the fields set below carry
     information. */
  memset(info, 0, sizeof *info);
  Padded(info->label, sizeof info->label, g.tokenLabel);
  Padded(info->manufacturerID, sizeof info->manufacturerID, g.tokenManufacturer);
  Padded(info->model, sizeof info->model, g.tokenModel);
  Padded(info->serialNumber, sizeof info->serialNumber, g.tokenSerial);
  info->flags = 0x4 | 0x8 | 0x400; /* login required, user PIN and token initialised */
  info->maxPinLen = 64;
  info->minPinLen = 4;
  return 0;
}

/* Every session gets the handle 1, and the other calls ignore the handle they are given. */
EXPORT C_OpenSession(CK_ULONG slot, CK_ULONG flags, void* application, void* notify,
                     CK_ULONG* session) {
  (void)flags, (void)application, (void)notify;
  if (slot != g.slotId) return 0x3;
  *session = 1;
  return 0;
}

EXPORT C_CloseSession(CK_ULONG session) {
  (void)session;
  return 0;
}

EXPORT C_Login(CK_ULONG session, CK_ULONG userType, const unsigned char* pin, CK_ULONG length) {
  (void)session;
  /* The attempt is recorded before the PIN is looked at, so refused logins show up in the record
     too. */
  Record("login user=%lu", userType);
  /* The PIN is counted, not null-terminated, so the length is compared first and memcmp runs only
     on equal lengths. 0xA0 is CKR_PIN_INCORRECT. */
  if (!pin || length != strlen(g.pin) || memcmp(pin, g.pin, length)) return 0xA0;
  /* The configured results come into play only after a correct PIN. Type 1 is the ordinary user
     login; any other type gets the context login's result. */
  return userType == 1 ? g.loginResult : g.contextLoginResult;
}

EXPORT C_Logout(CK_ULONG session) {
  (void)session;
  return 0;
}

/* The whole search is done here: the indexes of matching objects are stored in g, and
   C_FindObjects merely hands them out. Starting a new search drops the old one. */
EXPORT C_FindObjectsInit(CK_ULONG session, CK_ATTRIBUTE* search, CK_ULONG count) {
  (void)session;
  g.foundCount = g.foundNext = 0;
  for (int i = 0; i < g.objectCount; ++i) {
    /* An object matches until some attribute is missing or differs in length or bytes, so an empty
       search template finds every object. */
    int matches = 1;
    for (CK_ULONG k = 0; k < count && matches; ++k) {
      const Attribute* a = Find(&g.objects[i], search[k].type);
      matches =
          a && a->length == search[k].valueLength && !memcmp(a->value, search[k].value, a->length);
    }
    if (matches) g.found[g.foundCount++] = i;
  }
  /* Room for 64 bytes as hex and the ending null. Longer values are recorded by their first 64
     bytes only, though the match above used them whole. */
  char hex[2 * 64 + 1] = "";
  for (CK_ULONG k = 0; k < count; ++k) {
    const unsigned char* p = (const unsigned char*)search[k].value;
    /* Without this reset an empty or null value would be recorded with the digits of the attribute
       before it. */
    hex[0] = 0;
    for (CK_ULONG i = 0; p && i < search[k].valueLength && i < 64; ++i)
      sprintf(hex + 2 * i, "%02x", p[i]);
    Record("find 0x%lx=%s", search[k].type, hex);
  }
  Record("found %d", g.foundCount);
  return 0;
}

EXPORT C_FindObjects(CK_ULONG session, CK_ULONG* objects, CK_ULONG capacity, CK_ULONG* count) {
  (void)session;
  *count = 0;
  /* The position is kept in g between calls: three matches read with a capacity of 2 come out as
     2, then 1, then 0. Handles are the index plus 1, because PKCS#11 reserves handle 0 as invalid. */
  while (*count < capacity && g.foundNext < g.foundCount)
    objects[(*count)++] = (CK_ULONG)g.found[g.foundNext++] + 1;
  return 0;
}

EXPORT C_FindObjectsFinal(CK_ULONG session) {
  (void)session;
  return 0;
}

EXPORT C_GetAttributeValue(CK_ULONG session, CK_ULONG handle, CK_ATTRIBUTE* attributes,
                           CK_ULONG count) {
  (void)session;
  /* Valid handles run from 1 to objectCount, and the index is the handle minus 1, the reverse of
     what C_FindObjects did. */
  if (handle < 1 || handle > (CK_ULONG)g.objectCount) return 0x82; /* CKR_OBJECT_HANDLE_INVALID */
  CK_RV result = 0;
  /* Each attribute is answered even after an earlier one failed, and the code returned is that of
     the last failure. A null value asks for the length alone. A missing attribute or a short
     buffer gets the length -1, so the caller can tell which entries are usable. */
  for (CK_ULONG k = 0; k < count; ++k) {
    const Attribute* a = Find(&g.objects[handle - 1], attributes[k].type);
    if (!a) {
      attributes[k].valueLength = (CK_ULONG)-1;
      result = 0x12; /* CKR_ATTRIBUTE_TYPE_INVALID */
    } else if (!attributes[k].value) {
      attributes[k].valueLength = a->length;
    } else if (attributes[k].valueLength < a->length) {
      attributes[k].valueLength = (CK_ULONG)-1;
      result = 0x150;
    } else {
      memcpy(attributes[k].value, a->value, a->length);
      attributes[k].valueLength = a->length;
    }
  }
  return result;
}

/* Any mechanism and key handle is accepted and recorded; an unsupported mechanism is refused only
   in C_Sign. The handle does not choose a key, since signing uses the one configured blob. */
EXPORT C_SignInit(CK_ULONG session, CK_MECHANISM* mechanism, CK_ULONG key) {
  (void)session;
  char hex[2 * 64 + 1] = "";
  const unsigned char* p = (const unsigned char*)mechanism->parameter;
  for (CK_ULONG i = 0; p && i < mechanism->parameterLength && i < 64; ++i)
    sprintf(hex + 2 * i, "%02x", p[i]);
  Record("sign mechanism=0x%lx key=%lu parameter=%s", mechanism->mechanism, key, hex);
  g.mechanism = mechanism->mechanism;
  g.saltLength = g.pssHash = 0;
  /* PSS parameters are three CK_ULONGs, 12 bytes in this layout: hash, mask generation function
     and salt length. With a parameter of another size the salt length stays 0. */
  if (p && mechanism->parameterLength == 3 * sizeof(CK_ULONG)) {
    const CK_ULONG* values = (const CK_ULONG*)p;
    g.pssHash = values[0];
    g.saltLength = values[2];
  }
  return 0;
}

/* The hash of a signing mechanism: its CNG name, or null. */
static const wchar_t* HashOf(CK_ULONG mechanism, int* pss) {
  *pss = 0;
  /* Each PSS mechanism sets the flag and falls into its PKCS#1 partner, so both share one hash.
     For example 0x43 gives SHA-256 with the flag set, and 0x40 gives SHA-256 with it clear. */
  switch (mechanism) {
    case 0x0E:
      *pss = 1; /* fall through */
    case 0x06:
      return BCRYPT_SHA1_ALGORITHM;
    case 0x47:
      *pss = 1; /* fall through */
    case 0x46:
      return L"SHA224";
    case 0x43:
      *pss = 1; /* fall through */
    case 0x40:
      return BCRYPT_SHA256_ALGORITHM;
    case 0x44:
      *pss = 1; /* fall through */
    case 0x41:
      return BCRYPT_SHA384_ALGORITHM;
    case 0x45:
      *pss = 1; /* fall through */
    case 0x42:
      return BCRYPT_SHA512_ALGORITHM;
    case 0x05:
      return BCRYPT_MD5_ALGORITHM;
    default:
      return NULL;
  }
}

/* Returns the digest's length, or 0 for a failure at any step. There is no size check on out, so
   it needs room for the longest digest, 64 bytes for SHA-512. */
static DWORD Digest(const wchar_t* name, const unsigned char* data, CK_ULONG length,
                    unsigned char* out) {
  BCRYPT_ALG_HANDLE algorithm = NULL;
  BCRYPT_HASH_HANDLE hash = NULL;
  DWORD size = 0, got = 0;
  if (BCryptOpenAlgorithmProvider(&algorithm, name, NULL, 0)) return 0;
  if (!BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, (PUCHAR)&size, sizeof size, &got, 0) &&
      !BCryptCreateHash(algorithm, &hash, NULL, 0, NULL, 0, 0)) {
    /* A failed hash is reported through size, not by returning, so that the hash and algorithm
       handles are still released. */
    if (BCryptHashData(hash, (PUCHAR)data, length, 0) || BCryptFinishHash(hash, out, size, 0))
      size = 0;
    BCryptDestroyHash(hash);
  } else {
    /* The length may already have been filled in when creating the hash fails, so it is set back
       to 0. */
    size = 0;
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return size;
}

EXPORT C_Sign(CK_ULONG session, const unsigned char* data, CK_ULONG length,
              unsigned char* signature, CK_ULONG* signatureLength) {
  (void)session;
  /* A configured result wins over everything else, including a call that only asks for the
     signature's size. */
  if (g.signResult) return g.signResult;
  int pss = 0;
  const wchar_t* hashName = HashOf(g.mechanism, &pss);
  if (!hashName) return 0x70; /* CKR_MECHANISM_INVALID */
  NCRYPT_PROV_HANDLE provider = 0;
  NCRYPT_KEY_HANDLE key = 0;
  if (NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0)) return 0x5;
  /* The result starts as the general error and changes only where a signature, its size or a short
     buffer is reported. Failures of the import, the digest or the signing therefore reach the
     releases below with the right code. */
  CK_RV result = 0x5; /* CKR_GENERAL_ERROR */
  /* The key is imported anew for each call and released at its end. An absent or malformed blob
     makes the import fail, which ends in the general error. */
  if (!NCryptImportKey(provider, 0, BCRYPT_RSAPRIVATE_BLOB, NULL, &key, g.blob, g.blobLength, 0)) {
    unsigned char digest[64];
    const DWORD digestLength = Digest(hashName, data, length, digest);
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {hashName};
    BCRYPT_PSS_PADDING_INFO pssInfo = {hashName, g.saltLength};
    /* Both padding structures are filled, but CNG reads only the one passed. The flag must agree
       with it, because the type is lost in the void pointer. */
    void* padding = pss ? (void*)&pssInfo : (void*)&pkcs1;
    const DWORD flags = pss ? BCRYPT_PAD_PSS : BCRYPT_PAD_PKCS1;
    DWORD size = 0;
    /* Called without an output buffer, NCryptSignHash gives just the signature's size, 256 bytes
       for a 2048-bit key. That size answers a length query and is checked against the caller's
       buffer before real signing. The mechanism stays in g, so the second C_Sign needs no new
       C_SignInit. */
    if (digestLength &&
        !NCryptSignHash(key, padding, digest, digestLength, NULL, 0, &size, flags)) {
      if (!signature) {
        *signatureLength = size;
        result = 0;
      } else if (*signatureLength < size) {
        *signatureLength = size;
        result = 0x150;
      } else if (!NCryptSignHash(key, padding, digest, digestLength, signature, *signatureLength,
                                 &size, flags)) {
        *signatureLength = size;
        result = 0;
      }
    }
    NCryptFreeObject(key);
  }
  NCryptFreeObject(provider);
  return result;
}

/* The rest of the interface: not served by this token. */
#define NOT_SUPPORTED(name)                       \
  EXPORT name(void) {                             \
    return 0x54; /* CKR_FUNCTION_NOT_SUPPORTED */ \
  }
/* These can be looked up by name but refuse every call. They declare no parameters although
   callers pass some; with cdecl the caller clears the stack, so this does no harm.
   C_WaitForSlotEvent is set apart so that a module can be built in which the lookup itself fails. */
NOT_SUPPORTED(C_GenerateKey)
NOT_SUPPORTED(C_GenerateKeyPair)
NOT_SUPPORTED(C_DestroyObject)
NOT_SUPPORTED(C_VerifyInit)
NOT_SUPPORTED(C_Verify)
NOT_SUPPORTED(C_EncryptInit)
NOT_SUPPORTED(C_Encrypt)
NOT_SUPPORTED(C_DecryptInit)
NOT_SUPPORTED(C_Decrypt)
NOT_SUPPORTED(C_SignEncryptUpdate)
NOT_SUPPORTED(C_DecryptVerifyUpdate)
NOT_SUPPORTED(C_WrapKey)
NOT_SUPPORTED(C_UnwrapKey)
#if !defined(TAVREL_TOKEN_WITHOUT_WAIT)
NOT_SUPPORTED(C_WaitForSlotEvent)
#endif
