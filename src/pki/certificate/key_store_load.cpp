// The automatic loader of the key store: a file or a blob, PEM blocks first, else (base64
// decoded when it is base64) a PFX or a DER certificate.
#include <cstdio>
#include <cstring>

#include "core/codec/base64.h"
#include "core/file_names.h"
#include "pki/certificate/key_store.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs12.h"

namespace tavrel {
namespace {

constexpr int32_t kMaxFileNameLength = 1024;
constexpr int kResultFIPS = 9999;

void Log(ByteString* log, const char* text) {
  if (log) log->AppendCStr(text);
}

void LogBlock(ByteString* log, const char* format, const char* label) {
  if (!log) return;
  char line[256];
  std::snprintf(line, sizeof line, format, label);
  log->AppendCStr(line);
}

void SetText(ByteString* errorText, const char* text) {
  if (errorText) errorText->AssignCStr(text);
}

// The key of a PFX that belongs to one certificate: the key the PFX names for it, and only when
// its public half is the certificate's.
int KeyForCertificate(PFXContent& pfx, int32_t index, const X509Certificate& certificate,
                      KeyHolder*& out) {
  out = nullptr;
  KeyEntry* entry = pfx.GetKey(index);
  if (!entry) return 0;
  if (!HasPublicKeyOf(entry->holder, certificate)) return 0;
  out = CopyingTraits<KeyHolder>::Clone(entry->holder);
  return out ? 0 : 200;
}

// A PEM key block by its label; 1 for a label that is not a key label.
int ReadKeyBlock(const char* label, const ByteString& der, const char* password, KeyHolder& key) {
  if (!std::strcmp(label, "PRIVATE KEY") || !std::strcmp(label, "ENCRYPTED PRIVATE KEY")) {
    return LoadPKCS8Key(key, der.CStr(), der.Length(), false,
                        !std::strcmp(label, "ENCRYPTED PRIVATE KEY"), password);
  }
  if (!std::strcmp(label, "PUBLIC KEY")) return LoadPublicKeyInfo(key, der.CStr(), der.Length());
  if (!std::strcmp(label, "RSA PRIVATE KEY")) {
    if (DecodeRSAPrivateKey(der.CStr(), der.Length(), key.rsaParts) == 0) {
      key.keyType = kKeyRSA;
      return key.CompletePublicPart();
    }
    return LoadPKCS8Key(key, der.CStr(), der.Length(), false, password && *password, password);
  }
  if (!std::strcmp(label, "EC PRIVATE KEY")) {
    if (int result = DecodeECPrivateKey(der.CStr(), der.Length(), key.ecParts)) return result;
    key.keyType = kKeyEC;
    return key.CompletePublicPart();
  }
  if (!std::strcmp(label, "DSA PRIVATE KEY")) {
    if (int result = DecodeDSAPrivateKey(der.CStr(), der.Length(), key.dsaParts)) return result;
    key.keyType = kKeyDSA;
    return key.CompletePublicPart();
  }
  return 1;
}

bool IsPrivateKeyLabel(const char* label) {
  return std::strstr(label, "PRIVATE KEY") != nullptr;
}

// The body of a block with a "DEK-Info" header, decrypted by the PEM reader of the block
// written out again.
int DecryptBlock(const char* label, const char* headers, const ByteString& body,
                 const char* password, ByteString& out, ByteString& errorText) {
  ByteString armour;
  armour.AppendCStr("-----BEGIN ");
  armour.AppendCStr(label);
  armour.AppendCStr("-----\n");
  armour.AppendCStr(headers);
  armour.AppendCStr("\n\n");
  int result = Base64Encode(armour, body.CStr(), body.Length(), true, 64, false);
  if (result) return result;
  armour.AppendCStr("\n-----END ");
  armour.AppendCStr(label);
  armour.AppendCStr("-----\n");
  return DecodePEM(armour.CStr(), label, out, password ? password : "", &errorText);
}

}  // namespace

int KeyStore::Append(KeyStoreItem* item) {
  if (!item) return 200;
  const int32_t n = items.Count();
  if (int result = items.SetCount(n + 1)) {
    delete item;
    return result;
  }
  return items.Store(n, item);
}

int KeyStore::AddCertificate(const X509Certificate& certificate) {
  X509Certificate* copy = CopyingTraits<X509Certificate>::Clone(certificate);
  if (!copy) return 200;
  KeyStoreItem* item = new (std::nothrow) KeyStoreItem();
  if (!item) {
    delete copy;
    return 200;
  }
  item->SetCertificate(copy);
  return Append(item);
}

int KeyStore::AddKey(const KeyHolder& key) {
  KeyHolder* copy = CopyingTraits<KeyHolder>::Clone(key);
  if (!copy) return 200;
  KeyStoreItem* item = new (std::nothrow) KeyStoreItem();
  if (!item) {
    delete copy;
    return 200;
  }
  item->SetKey(copy);
  return Append(item);
}

int KeyStore::AddPFXBytes(const ByteString& der, const char* password, ByteString* errorText) {
  PFXContent pfx;
  ByteString parseText;
  int result = pfx.Parse(der.CStr(), der.Length(), password ? password : "", parseText);
  if (result == kResultPFXIntegrity) {
    SetText(errorText, kTextStoreWrongPassword);
    return kResultStoreNotOpened;
  }
  if (result == kResultFIPS) {
    SetText(errorText, kTextStoreFIPS);
    return kResultFIPS;
  }
  if (result) return result;
  if (pfx.certificates.Count() == 0 && pfx.keys.Count() == 0) return 446;
  PFXItem* item = new (std::nothrow) PFXItem();
  if (!item) return 200;
  for (int32_t i = 0; i < pfx.certificates.Count() && !result; ++i) {
    PFXEntry* entry = new (std::nothrow) PFXEntry();
    if (!entry) {
      result = 200;
      break;
    }
    result = DecodeCertificateFull(pfx.certificates.Item(i), pfx.certificates.ItemLength(i),
                                   entry->certificate);
    if (!result) result = KeyForCertificate(pfx, i, entry->certificate, entry->key);
    if (!result) result = item->entries.SetCount(i + 1);
    if (result) {
      delete entry;
    } else {
      item->entries.Store(i, entry);
    }
  }
  if (!result && pfx.certificates.Count() == 0) {
    delete item;
    // Keys alone: each one an item of its own.
    for (int32_t i = 0; i < pfx.keys.Count() && !result; ++i) result = AddKey(pfx.keys[i]->holder);
    return result;
  }
  if (result) {
    delete item;
    return result;
  }
  KeyStoreItem* holder = new (std::nothrow) KeyStoreItem();
  if (!holder) {
    delete item;
    return 200;
  }
  holder->SetPFX(item);
  return Append(holder);
}

int KeyStore::LoadBinary(ByteString& data, const char* storePassword, ByteString* errorText,
                         ByteString* log, bool fileRead, int32_t& detected) {
  int firstError = 0;
  if (data.Length() % 4 == 0 && LooksLikeBase64(data.CStr(), data.Length())) {
    if (Base64Decode(data, false, false, true) != 0) data.Clear();
  }
  int result = AddPFXBytes(data, storePassword, errorText);
  if (result == 0) {
    detected = fileRead ? 2 : 3;
    Log(log, "Successfully parsed binary ASN.1 input data as PFX certificate.\r\n");
    return 0;
  }
  if (result == kResultStoreNotOpened || result == kResultFIPS) return result;
  firstError = result;
  Log(log, "Failed to parse binary ASN.1 input data as PFX certificate.\r\n");
  X509Certificate certificate;
  result = DecodeCertificateFull(data.CStr(), data.Length(), certificate);
  if (result == 0) {
    if ((result = AddCertificate(certificate)) != 0) return result;
    detected = fileRead ? 6 : 7;
    Log(log, "Successfully parsed binary ASN.1 input data as X509 certificate.\r\n");
    return 0;
  }
  Log(log, "Failed to parse binary ASN.1 input data as X509 certificate.\r\n");
  if (firstError == kResultFIPS) {
    SetText(errorText, kTextStoreFIPS);
    return kResultFIPS;
  }
  if (firstError == kResultUnknownPBECipher) {
    SetText(errorText, kTextStoreUnsupportedAlgorithm);
    return kResultUnknownPBECipher;
  }
  SetText(errorText, kTextStoreUnrecognised);
  return kResultStoreNotOpened;
}

int KeyStore::LoadPEM(const ByteString& data, const char* storePassword, ByteString* errorText,
                      ByteString* log, bool fileRead, int32_t& detected, int32_t /*blocks*/) {
  StringList labels, headers, bodies;
  ByteString readText;
  PEMReader::ReadBlocks(data.CStr(), data.Length(), labels, headers, bodies, readText);
  int firstError = 0;
  int32_t firstCertificate = -1, firstPrivateKey = -1;
  const int32_t kindFound = fileRead ? 6 : 7;
  for (int32_t i = 0; i < labels.Count(); ++i) {
    const char* label = labels.Item(i);
    LogBlock(log, "PEM tag: %s\r\n", label);
    ByteString body(bodies.Item(i), bodies.ItemLength(i));
    if (!std::strcmp(label, "CERTIFICATE")) {
      X509Certificate certificate;
      int result = DecodeCertificateFull(body.CStr(), body.Length(), certificate);
      if (result == 0) {
        if ((result = AddCertificate(certificate)) != 0) return result;
        if (firstCertificate < 0) firstCertificate = items.Count() - 1;
        detected = kindFound;
        Log(log, "Successfully parsed PEM(CERTIFICATE) as X509 certificate.\r\n");
      } else {
        if (!firstError) firstError = result;
        Log(log, "Failed to parse PEM(CERTIFICATE) as X509 certificate.\r\n");
      }
      continue;
    }
    const bool keyLabel =
        !std::strcmp(label, "PRIVATE KEY") || !std::strcmp(label, "ENCRYPTED PRIVATE KEY") ||
        !std::strcmp(label, "PUBLIC KEY") || !std::strcmp(label, "RSA PRIVATE KEY") ||
        !std::strcmp(label, "DSA PRIVATE KEY") || !std::strcmp(label, "EC PRIVATE KEY");
    const bool dekLabel = !std::strcmp(label, "RSA PRIVATE KEY") ||
                          !std::strcmp(label, "DSA PRIVATE KEY") ||
                          !std::strcmp(label, "EC PRIVATE KEY");
    if (dekLabel && std::strstr(headers.Item(i), "DEK-Info")) {
      ByteString plain, decryptText;
      int result = DecryptBlock(label, headers.Item(i), body, storePassword, plain, decryptText);
      if (result == kResultUnknownPBECipher) {
        SetText(errorText, kTextStoreUnsupportedAlgorithm);
        return kResultStoreNotOpened;
      }
      if (result == kResultFIPS) {
        SetText(errorText, kTextStoreFIPS);
        return kResultFIPS;
      }
      if (result) {
        Log(log, "Failed to decrypt PEM data.\r\n");
        if (!firstError) firstError = result;
        continue;
      }
      body.AssignString(plain);
    }
    if (!keyLabel) {
      LogBlock(log, "Unknown PEM tag (%s) was ignored.\r\n", label);
      continue;
    }
    const char* shown = !std::strcmp(label, "ENCRYPTED PRIVATE KEY") ? "PRIVATE KEY" : label;
    KeyHolder key;
    int result = ReadKeyBlock(label, body, storePassword, key);
    if (result == 0) {
      if ((result = AddKey(key)) != 0) return result;
      if (firstPrivateKey < 0 && IsPrivateKeyLabel(label)) firstPrivateKey = items.Count() - 1;
      detected = kindFound;
      LogBlock(log, "Successfully parsed PEM(%s) as KeyStore.\r\n", shown);
    } else {
      if (!firstError) firstError = result;
      LogBlock(log, "Failed to parse PEM(%s) as KeyStore.\r\n", shown);
    }
  }
  if (labels.Count() == 2 && items.Count() == 2 && firstCertificate >= 0 && firstPrivateKey >= 0) {
    // A certificate and its key: one PFX-like item whose certificate carries the key.
    KeyHolder* key = items[firstPrivateKey]->GetKey();
    X509Certificate* certificate = items[firstCertificate]->GetCertificate();
    PFXItem* pfx = new (std::nothrow) PFXItem();
    PFXEntry* entry = new (std::nothrow) PFXEntry();
    int result = pfx && entry ? entry->certificate.Copy(*certificate) : 200;
    if (!result && HasPublicKeyOf(*key, *certificate)) {
      entry->key = CopyingTraits<KeyHolder>::Clone(*key);
      if (!entry->key) result = 200;
    }
    if (!result) result = pfx->entries.SetCount(1);
    if (result) {
      delete entry;
      delete pfx;
      return result;
    }
    pfx->entries.Store(0, entry);
    KeyStoreItem* item = new (std::nothrow) KeyStoreItem();
    if (!item) {
      delete pfx;
      return 200;
    }
    item->SetPFX(pfx);
    items.Clear();
    detected = kindFound;
    return Append(item);
  }
  if (firstCertificate >= 0 && firstPrivateKey >= 0) {
    bool formed = false;
    if (int result = PairKeysWithCertificates(formed)) return result;
    if (formed) detected = kindFound;
  }
  if (items.Count() > 0 || firstError == 0) return 0;
  if (firstError == kResultFIPS) {
    SetText(errorText, kTextStoreFIPS);
    return kResultFIPS;
  }
  if (firstError == kResultUnknownPBECipher) {
    SetText(errorText, kTextStoreUnsupportedAlgorithm);
    return kResultStoreNotOpened;
  }
  return firstError;
}

int KeyStore::AutoLoad(const void* input, int32_t length, bool mayBeFile, const char* storePassword,
                       ByteString* errorText, ByteString* log, bool& fileRead, int32_t& detected) {
  items.Clear();
  currentIndex = -1;
  fileRead = false;
  detected = 0;
  const char* bytes = static_cast<const char*>(input);
  if (!bytes) bytes = "";
  if (length < 0) length = static_cast<int32_t>(std::strlen(bytes));
  ByteString data;
  if (mayBeFile && length > 0 && length < kMaxFileNameLength &&
      !std::memchr(bytes, 0, static_cast<size_t>(length))) {
    ByteString name(bytes, length);
    if (FileExistsNamed(name.CStr())) {
      if (int result = ReadFileToBytes(name.CStr(), data)) return result;
      LogBlock(log, "Input data is a file: %s\r\n", name.CStr());
      fileRead = true;
    }
  }
  if (!fileRead && data.Assign(bytes, length) != 0) return 200;
  StringList labels, headers, bodies;
  ByteString readText;
  if (PEMReader::ReadBlocks(data.CStr(), data.Length(), labels, headers, bodies, readText) == 0) {
    Log(log, "Parsed PEM input data successfully.\r\n");
    return LoadPEM(data, storePassword, errorText, log, fileRead, detected, labels.Count());
  }
  return LoadBinary(data, storePassword, errorText, log, fileRead, detected);
}

int KeyStore::Load(const void* input, int32_t length, bool mayBeFile, const char* storePassword,
                   ByteString* errorText, ByteString* log) {
  bool fileRead = false;
  int32_t detected = 0;
  int result =
      AutoLoad(input, length, mayBeFile, storePassword, errorText, log, fileRead, detected);
  if (result) return result;
  const char* bytes = static_cast<const char*>(input);
  if (!bytes) bytes = "";
  if (length < 0) length = static_cast<int32_t>(std::strlen(bytes));
  content.Clear();
  fileName.Clear();
  if (fileRead) {
    fileName.Assign(bytes, length);
    result = ReadFileToBytes(fileName.CStr(), content);
  } else {
    result = content.Assign(bytes, length);
  }
  DetectedStoreType = detected;
  if (!result) result = password.AssignCStr(storePassword ? storePassword : "");
  return result;
}

}  // namespace tavrel
