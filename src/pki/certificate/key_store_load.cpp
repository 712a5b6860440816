// The automatic loader of the key store: a file or a blob, PEM blocks first, else (base64
// decoded when it is base64) a PFX, a DER certificate, a P7B, an XML key document, a PuTTY key,
// a JWK or OpenSSH public key lines, in that order.
#include <cstdio>
#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "core/file_names.h"
#include "docs/xml/xml_engine.h"
#include "pki/asn1/asn1_results.h"
#include "pki/certificate/key_store.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs12.h"
#include "pki/formats/ssh_keys.h"
#include "pki/formats/xml_keys.h"
#include "pki/pkcs11/pkcs11_session.h"

namespace tavrel {
namespace {

// Turns caller input into KeyStoreItem entries of a KeyStore. Load calls AutoLoad, which empties
// the store, settles whether the input is a file name or the data itself, and hands the bytes to
// LoadPEM or LoadBinary. Both parse into local records and pass them to the Add methods, which
// append copies to items. Results are 0 or an error code, while errorText and log are optional and
// may be null. LoadPEM can call AutoLoad again on a PFX it has just written, so AutoLoad must not
// rely on being entered once per load.
constexpr int32_t kMaxFileNameLength = 1024;
// From the PFX parser, the PPK reader or the decryption of a PEM body this result ends the load at
// once. From a key block's reader it is only remembered in firstError.
constexpr int kResultFIPS = 9999;
// The PEM pair goes into its PFX under aes256-cbc, key and certificate alike.
constexpr char kPairCipherOid[] = "2.16.840.1.101.3.4.1.42";

void Log(ByteString* log, const char* text) {
  if (log) log->AppendCStr(text);
}

// The format must hold exactly one %s. The line is cut at 255 characters, so a long label or file
// name cannot overrun the buffer, but it loses its tail and the line ending.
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
  // A certificate without a key, or with one whose public half differs, is no error: the result is
  // 0 and out stays null, so the certificate is still loaded.
  if (!entry) return 0;
  if (!HasPublicKeyOf(entry->holder, certificate)) return 0;
  // The entry belongs to the PFXContent, which is a local of AddPFXBytes, so the PFXEntry needs a
  // copy that it can delete itself.
  out = CopyingTraits<KeyHolder>::Clone(entry->holder);
  return out ? 0 : 200;
}

// Several labels may share one kind. LoadPEM treats kUnknown, kSecurityKey, kPKCS7 and
// kCertificate itself and sends the rest to ReadKeyBlock, so a new key kind needs a case there and
// a row in kLabelRows.
enum class BlockKind {
  kPKCS7,
  kCertificate,
  kSSH2PrivateKey,
  kSSH2PublicKey,
  kOpenSSHPrivateKey,
  kEncryptedPKCS8,
  kPKCS8,
  kPublicKeyInfo,
  kRSAPrivateKey,
  kDSAPrivateKey,
  kECPrivateKey,
  kRSAPublicKey,
  kDSAPublicKey,
  kSecurityKey,
  kUnknown,
};

constexpr char kAsKeyStore[] = "Successfully parsed PEM(%s) as KeyStore.\r\n";
constexpr char kNotKeyStore[] = "Failed to parse PEM(%s) as KeyStore.\r\n";
constexpr char kAsP7B[] = "Successfully parsed PEM(%s) as P7B certificate.\r\n";
constexpr char kNotP7B[] = "Failed to parse PEM(%s) as P7B certificate.\r\n";

// How a PEM label is read: the name its log lines show, whether a "DEK-Info" header is honoured
// and whether the block counts as the private key to pair with a certificate.
struct LabelRow {
  const char* label;
  BlockKind kind;
  // May differ from the label: "ENCRYPTED PRIVATE KEY" is logged as "PRIVATE KEY", and "PKCS #7
  // SIGNED DATA" as "PKCS7".
  const char* shown;
  // Null, like failure, for SECURITY KEY and unknown labels. Their cases in LoadPEM continue with
  // the next block before either format is used.
  const char* success;
  const char* failure;
  bool dekInfo;
  // False for the OPENSSH and SSH2 private keys: they are loaded as items but do not by themselves
  // start the pairing at the end of LoadPEM.
  bool privateKey;
};

constexpr LabelRow kLabelRows[] = {
    {"PKCS7", BlockKind::kPKCS7, "PKCS7", kAsP7B, kNotP7B, false, false},
    {"PKCS #7 SIGNED DATA", BlockKind::kPKCS7, "PKCS7", kAsP7B, kNotP7B, false, false},
    {"CERTIFICATE", BlockKind::kCertificate, "CERTIFICATE",
     "Successfully parsed PEM(%s) as X509 certificate.\r\n",
     "Failed to parse PEM(%s) as X509 certificate.\r\n", false, false},
    {"SSH2 ENCRYPTED PRIVATE KEY", BlockKind::kSSH2PrivateKey, "SSH2 ENCRYPTED PRIVATE KEY",
     kAsKeyStore, kNotKeyStore, false, false},
    {"SSH2 PUBLIC KEY", BlockKind::kSSH2PublicKey, "SSH2 PUBLIC KEY", kAsKeyStore, kNotKeyStore,
     false, false},
    {"OPENSSH PRIVATE KEY", BlockKind::kOpenSSHPrivateKey, "OPENSSH PRIVATE KEY", kAsKeyStore,
     kNotKeyStore, false, false},
    {"ENCRYPTED PRIVATE KEY", BlockKind::kEncryptedPKCS8, "PRIVATE KEY", kAsKeyStore, kNotKeyStore,
     false, true},
    {"PRIVATE KEY", BlockKind::kPKCS8, "PRIVATE KEY", kAsKeyStore, kNotKeyStore, false, true},
    {"PUBLIC KEY", BlockKind::kPublicKeyInfo, "PUBLIC KEY", kAsKeyStore, kNotKeyStore, false,
     false},
    {"RSA PRIVATE KEY", BlockKind::kRSAPrivateKey, "RSA PRIVATE KEY", kAsKeyStore, kNotKeyStore,
     true, true},
    {"DSA PRIVATE KEY", BlockKind::kDSAPrivateKey, "DSA PRIVATE KEY", kAsKeyStore, kNotKeyStore,
     true, true},
    {"EC PRIVATE KEY", BlockKind::kECPrivateKey, "EC PRIVATE KEY", kAsKeyStore, kNotKeyStore, true,
     true},
    {"RSA PUBLIC KEY", BlockKind::kRSAPublicKey, "RSA PUBLIC KEY", kAsKeyStore, kNotKeyStore, true,
     false},
    {"DSA PUBLIC KEY", BlockKind::kDSAPublicKey, "DSA PUBLIC KEY", kAsKeyStore, kNotKeyStore, true,
     false},
    {"SECURITY KEY", BlockKind::kSecurityKey, "SECURITY KEY", nullptr, nullptr, true, false},
};

// With dekInfo true, a body under an unknown label still goes through DecryptDEKInfo before the
// block is ignored, so a cipher that is not supported ends the load here too.
constexpr LabelRow kUnknownLabel = {"", BlockKind::kUnknown, "", nullptr, nullptr, true, false};

// The match is exact and case-sensitive. The returned reference points to a constant, so it stays
// valid after the call.
const LabelRow& RowOf(const char* label) {
  for (const LabelRow& row : kLabelRows) {
    if (!std::strcmp(row.label, label)) return row;
  }
  return kUnknownLabel;
}

// The key blocks, each by its reader.
int ReadKeyBlock(BlockKind kind, const ByteString& der, const char* password, KeyHolder& key) {
  switch (kind) {
    case BlockKind::kPKCS8:
    case BlockKind::kEncryptedPKCS8:
      // Both PKCS#8 labels share this reader, and the label alone, not the presence of a password,
      // decides the flag for an encrypted body.
      return LoadPKCS8Key(key, der.CStr(), der.Length(), false, kind == BlockKind::kEncryptedPKCS8,
                          password);
    case BlockKind::kPublicKeyInfo:
      return LoadPublicKeyInfo(key, der.CStr(), der.Length());
    case BlockKind::kSSH2PrivateKey:
      return ReadSSH2PrivateKey(key, der.CStr(), der.Length(), password ? password : "");
    case BlockKind::kSSH2PublicKey:
      return ParseSSHPublicKey(der.CStr(), der.Length(), key);
    case BlockKind::kOpenSSHPrivateKey:
      return ReadOpenSSHPrivateKey(key, der.CStr(), der.Length(), password ? password : "");
    case BlockKind::kRSAPrivateKey:
      // The body is tried as a plain RSA private key first. If that fails, the same bytes go to
      // the PKCS#8 reader, with the encrypted flag set only for a non-empty password: "abc" gives
      // true, null or "" gives false.
      if (DecodeRSAPrivateKey(der.CStr(), der.Length(), key.rsaParts) == 0) {
        key.keyType = kKeyRSA;
        return key.CompletePublicPart();
      }
      return LoadPKCS8Key(key, der.CStr(), der.Length(), false, password && *password, password);
    case BlockKind::kECPrivateKey:
      if (int result = DecodeECPrivateKey(der.CStr(), der.Length(), key.ecParts)) return result;
      // The decoder sees only ecParts, so the key type has to be set here, and before
      // CompletePublicPart is called on the holder. The RSA and DSA cases follow the same order.
      key.keyType = kKeyEC;
      return key.CompletePublicPart();
    case BlockKind::kDSAPrivateKey:
      if (int result = DecodeDSAPrivateKey(der.CStr(), der.Length(), key.dsaParts)) return result;
      key.keyType = kKeyDSA;
      return key.CompletePublicPart();
    case BlockKind::kRSAPublicKey:
      if (int result = DecodeRSAPublicKey(der.CStr(), der.Length(), key.rsaParts)) return result;
      key.keyType = kKeyRSA;
      return 0;
    case BlockKind::kDSAPublicKey:
      if (int result = DecodeDSAPublicKey(der.CStr(), der.Length(), key.dsaParts)) return result;
      key.keyType = kKeyDSA;
      return 0;
    default:
      // Reached only by kinds that LoadPEM is meant to handle before it calls this function.
      return kAsn1Malformed;
  }
}

// A body under a header named exactly "DEK-Info": its value is the cipher name, a comma and the
// IV in hex. Without such a header the body stays as it is.
int DecryptDEKInfo(const char* headerText, const char* password, ByteString& body) {
  StringList pairs;
  if (int result = PEMReader::ParseHeaders(headerText, pairs)) return result;
  // Names and values alternate in the list, hence the step of two. The test on i + 1 keeps a last
  // name without a value from being read past the end.
  for (int32_t i = 0; i + 1 < pairs.Count(); i += 2) {
    if (std::strcmp(pairs.Item(i), "DEK-Info") != 0) continue;
    const char* value = pairs.Item(i + 1);
    const char* comma = std::strchr(value, ',');
    ByteString cipherName, iv;
    // For the value "AES-128-CBC,00FF" the comma is at offset 11, so the name is the first 11
    // characters and "00FF" is decoded as the IV. Without a comma the whole value is the name and
    // the IV stays empty.
    int result = cipherName.Assign(value, comma ? static_cast<int32_t>(comma - value)
                                                : static_cast<int32_t>(std::strlen(value)));
    if (!result && comma) result = HexDecode(iv, comma + 1);
    if (result) return result;
    // The body is decrypted in place. Only the first DEK-Info header counts, since the function
    // returns here.
    return DecryptPEMBody(cipherName.CStr(), iv, password ? password : "", body);
  }
  return 0;
}

// A P7B ready for the store: its certificates decoded for verification and ordered from the end
// entity up.
int ReadCertificateList(const ByteString& der, PKCS7CertificateList& out) {
  int result = LoadP7B(der.CStr(), der.Length(), out);
  if (result) return result;
  CertificateChoiceList& certificates = out.signedData->certificates;
  for (int32_t i = 0; i < certificates.Count(); ++i) {
    X509Certificate& certificate = certificates[i]->certificate;
    // An entry without encoded bytes has nothing to decode, so it is passed over instead of
    // failing the list.
    if (certificate.encoding.IsEmpty()) continue;
    // One certificate that cannot be decoded rejects the whole list, so the store does not receive
    // part of a P7B.
    if ((result = certificate.DecodeCertificateForVerify()) != 0) return result;
  }
  return OrderCertificateList(certificates);
}

// Whether the text is one complete XML document: markup first, and the parser reaching the end
// with every element closed.
bool IsWellFormedXML(const ByteString& text) {
  int32_t start = 0;
  while (start < text.Length() && IsBase64Space(text.CStr()[start])) ++start;
  // Empty or all-blank text is turned down here, before the parser is set up.
  if (start == text.Length() || text.CStr()[start] != '<') return false;
  XMLEngine xml;
  // 65001 is the code page number of UTF-8.
  xml.CodePage = 65001;
  return xml.ParseBuffer(text.CStr(), text.Length()) == 0 && xml.CheckEndState(true) == 0;
}

// The description alone is read here; the PIN is used when a signature opens the token.
int ReadDescription(const char* text, int32_t length, const char* /*password*/,
                    CertificateWithKey& out) {
  return ReadSecurityKey(text, length, out);
}

// One reader shared by all key stores. It is a plain variable without a lock, so set it before
// loads run on other threads.
SecurityKeyReader securityKeyReader = ReadDescription;

}  // namespace

void SetSecurityKeyReader(SecurityKeyReader reader) {
  // Null restores the default, so the pointer is never null and LoadPEM can call it without a
  // test.
  securityKeyReader = reader ? reader : ReadDescription;
}

SecurityKeyReader GetSecurityKeyReader() {
  return securityKeyReader;
}

// Takes ownership of the item, also when the list cannot grow. A null item gives 200, the result
// used here for a failed allocation.
int KeyStore::Append(KeyStoreItem* item) {
  if (!item) return 200;
  const int32_t n = items.Count();
  // The list grows by one empty slot and the item goes into it: with 3 items, SetCount(4) and then
  // Store(3, item).
  if (int result = items.SetCount(n + 1)) {
    delete item;
    return result;
  }
  return items.Store(n, item);
}

// An item holding a copy of one part, appended.
template <class Part, class CopyPart, class SetPart>
int KeyStore::AppendCopy(const Part& part, CopyPart copy, SetPart set) {
  Part* duplicate = new (std::nothrow) Part();
  if (!duplicate) return 200;
  if (int result = copy(part, *duplicate)) {
    delete duplicate;
    return result;
  }
  // Until the setter runs, the duplicate belongs to this function and must be deleted on failure.
  // After that the item owns it, and Append owns the item.
  KeyStoreItem* item = new (std::nothrow) KeyStoreItem();
  if (!item) {
    delete duplicate;
    return 200;
  }
  (item->*set)(duplicate);
  return Append(item);
}

int KeyStore::AddCertificate(const X509Certificate& certificate) {
  return AppendCopy(
      certificate, [](const X509Certificate& a, X509Certificate& b) { return b.Copy(a); },
      &KeyStoreItem::SetCertificate);
}

int KeyStore::AddPFX(const PFXItem& pfx) {
  return AppendCopy(
      pfx, [](const PFXItem& a, PFXItem& b) { return b.Copy(a); }, &KeyStoreItem::SetPFX);
}

int KeyStore::AddKey(const KeyHolder& key) {
  return AppendCopy(
      key, [](const KeyHolder& a, KeyHolder& b) { return b.Copy(a); }, &KeyStoreItem::SetKey);
}

int KeyStore::AddPKCS7(const PKCS7CertificateList& list) {
  return AppendCopy(
      list, [](const PKCS7CertificateList& a, PKCS7CertificateList& b) { return b.Copy(a); },
      &KeyStoreItem::SetPKCS7);
}

int KeyStore::AddTokenCertificate(const CertificateWithKey& token) {
  return AppendCopy(
      token,
      [](const CertificateWithKey& a, CertificateWithKey& b) { return CopyTokenCertificate(a, b); },
      &KeyStoreItem::SetToken);
}

int KeyStore::AddJWK(const JWKRecord& jwk) {
  return AppendCopy(
      jwk, [](const JWKRecord& a, JWKRecord& b) { return CopyJWKRecord(a, b); },
      &KeyStoreItem::SetJWK);
}

// Adds one item for the whole PFX when it has certificates, or one item for each key when it has
// keys alone. LoadBinary reads the result to decide whether to try other formats.
int KeyStore::AddPFXBytes(const ByteString& der, const char* password, ByteString* errorText) {
  PFXContent pfx;
  ByteString parseText;
  int result = pfx.Parse(der.CStr(), der.Length(), password ? password : "", parseText);
  // A failed integrity check is reported as a wrong password. The separate result tells LoadBinary
  // to stop here and not take the input for another format.
  if (result == kResultPFXIntegrity) {
    SetText(errorText, kTextStoreWrongPassword);
    return kResultStoreNotOpened;
  }
  if (result == kResultFIPS) {
    SetText(errorText, kTextStoreFIPS);
    return kResultFIPS;
  }
  if (result) return result;
  // A PFX that parses but holds nothing counts as a failure, so LoadBinary goes on to the next
  // format.
  if (pfx.certificates.Count() == 0 && pfx.keys.Count() == 0) return 446;
  PFXItem* item = new (std::nothrow) PFXItem();
  if (!item) return 200;
  if ((result = item->der.AssignString(der)) != 0) {
    delete item;
    return result;
  }
  // With at least one certificate present, keys enter the item only through KeyForCertificate. A
  // key that matches no certificate is left out.
  for (int32_t i = 0; i < pfx.certificates.Count() && !result; ++i) {
    PFXEntry* entry = new (std::nothrow) PFXEntry();
    if (!entry) {
      result = 200;
      break;
    }
    result = DecodeCertificateFull(pfx.certificates.Item(i), pfx.certificates.ItemLength(i),
                                   entry->certificate);
    if (!result) result = KeyForCertificate(pfx, i, entry->certificate, entry->key);
    // The slot is made just before it is filled, after everything that can fail for this
    // certificate, so the list holds no empty slot when the loop stops early.
    if (!result) result = item->entries.SetCount(i + 1);
    // The entry belongs to this loop until Store takes it over. The entries stored earlier go with
    // the item, which is deleted below.
    if (result) {
      delete entry;
    } else {
      item->entries.Store(i, entry);
    }
  }
  // Entries are built one per certificate, so with none the PFX item would be empty. It is dropped
  // and the keys are stored singly.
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
  // From here the holder owns the PFX item, so neither may be deleted separately.
  holder->SetPFX(item);
  return Append(holder);
}

// Tries one reader after another on the same bytes, and the first success ends the search. The
// data may be replaced by its base64-decoded form. The value put in detected depends on the format
// and on whether the bytes came from a file.
int KeyStore::LoadBinary(ByteString& data, const char* storePassword, ByteString* errorText,
                         ByteString* log, bool fileRead, int32_t& detected) {
  int firstError = 0;
  // Only the first failure is kept, and since the PFX reader runs first, firstError is always its
  // result.
  auto fail = [&](int result, const char* line) {
    if (!firstError) firstError = result;
    Log(log, line);
  };
  // Base64 is considered only for a length divisible by 4: 1024 characters qualify, 1023 do not.
  // The decoded bytes go to all the readers below, so encoded XML or JWK text works as well. A
  // failed decode leaves them empty input.
  if (data.Length() % 4 == 0 && LooksLikeBase64(data.CStr(), data.Length())) {
    if (Base64Decode(data, false, false, true) != 0) data.Clear();
  }
  int result = AddPFXBytes(data, storePassword, errorText);
  if (result == 0) {
    detected = fileRead ? 2 : 3;
    Log(log, "Successfully parsed binary ASN.1 input data as PFX certificate.\r\n");
    return 0;
  }
  // The input was recognised as a PFX here. Trying the other readers would end in the
  // "unrecognised" text and hide the real reason.
  if (result == kResultStoreNotOpened || result == kResultFIPS) return result;
  fail(result, "Failed to parse binary ASN.1 input data as PFX certificate.\r\n");

  X509Certificate certificate;
  result = DecodeCertificateFull(data.CStr(), data.Length(), certificate);
  if (result == 0) {
    // The format is already settled, so a failure to add the item is returned at once and not
    // counted as a parse failure. The other formats below do the same.
    if ((result = AddCertificate(certificate)) != 0) return result;
    detected = fileRead ? 6 : 7;
    Log(log, "Successfully parsed binary ASN.1 input data as X509 certificate.\r\n");
    return 0;
  }
  fail(result, "Failed to parse binary ASN.1 input data as X509 certificate.\r\n");

  {
    PKCS7CertificateList list;
    result = ReadCertificateList(data, list);
    if (result == 0) {
      if ((result = AddPKCS7(list)) != 0) return result;
      detected = fileRead ? 11 : 12;
      Log(log, "Successfully parsed binary ASN.1 input data as P7B certificate.\r\n");
      return 0;
    }
    fail(result, "Failed to parse binary ASN.1 input data as P7B certificate.\r\n");
  }

  {
    X509CertificateList certificates;
    KeyHolderList keys;
    result = ParseXMLKeys(data.CStr(), data.Length(), certificates, keys);
    // A document that names none of the key elements holds nothing to load, and is still XML.
    if (result == kResultNoXMLKeys && IsWellFormedXML(data)) result = 0;
    // XML without key elements also succeeds, so a result of 0 does not promise that the store
    // holds an item.
    if (result == 0) {
      // Certificates and keys become separate items, certificates first. They are not paired here.
      for (int32_t i = 0; i < certificates.Count() && !result; ++i) {
        result = AddCertificate(*certificates[i]);
      }
      for (int32_t i = 0; i < keys.Count() && !result; ++i) result = AddKey(*keys[i]);
      if (result) return result;
      detected = fileRead ? 16 : 17;
      Log(log, "Successfully parsed ASCII input data as XML.\r\n");
      return 0;
    }
    fail(result, "Failed to parse ASCII input data as XML.\r\n");
  }

  {
    KeyHolder key;
    ByteString readerText;
    result = ReadPPK(key, data.CStr(), data.Length(), storePassword, &readerText);
    if (result == 0) {
      if ((result = AddKey(key)) != 0) return result;
      detected = fileRead ? 14 : 15;
      Log(log, "Successfully parsed ASCII input data as PPK.\r\n");
      return 0;
    }
    // A password problem is recognised by the reader's text, not by its result. It ends the search
    // with that text, while other PPK failures move on to JWK.
    if (result == kResultFIPS || readerText.Equals(ByteString(kPPKPasswordText))) {
      SetText(errorText, readerText.CStr());
      return result;
    }
    fail(result, "Failed to parse ASCII input data as PPK.\r\n");
  }

  {
    JWKRecord jwk;
    result = ParseJWK(data.CStr(), data.Length(), jwk);
    if (result == 0) {
      if ((result = AddJWK(jwk)) != 0) return result;
      detected = fileRead ? 18 : 19;
      Log(log, "Successfully parsed ASCII input data as JWK.\r\n");
      return 0;
    }
    fail(result, "Failed to parse ASCII input data as JWK.\r\n");
  }

  // LoadSSHPublicKeys returns 0 even when no line is a key, so this flag is what separates success
  // from unrecognised input.
  bool added = false;
  result = LoadSSHPublicKeys(data, log, fileRead, detected, added);
  if (result) return result;
  if (added) return 0;
  if (firstError == kResultFIPS) {
    SetText(errorText, kTextStoreFIPS);
    return kResultFIPS;
  }
  // This is the PFX attempt's failure. It is reported in preference to "unrecognised", although
  // the later readers failed for reasons of their own.
  if (firstError == kResultUnknownPBECipher) {
    SetText(errorText, kTextStoreUnsupportedAlgorithm);
    return kResultUnknownPBECipher;
  }
  SetText(errorText, kTextStoreUnrecognised);
  return kResultStoreNotOpened;
}

int KeyStore::LoadSSHPublicKeys(const ByteString& data, ByteString* log, bool fileRead,
                                int32_t& detected, bool& added) {
  added = false;
  ByteString text;
  if (int result = text.AssignString(data)) return result;
  StringList lines;
  // Only text that starts with "ssh-" and has a line break is split. Anything else goes to the
  // parser whole, as a single line.
  if (text.StartsWith("ssh-") && (text.FindChar('\n', 0) >= 0 || text.FindChar('\r', 0) >= 0)) {
    // CRLF is replaced before the lone CR, so each break becomes one LF. In the other order every
    // CRLF would leave an empty line.
    if (int result = text.ReplaceAllCStr("\r\n", "\n")) return result;
    if (int result = text.ReplaceAllCStr("\r", "\n")) return result;
    int32_t start = 0;
    while (start < text.Length()) {
      // "ssh-a\nssh-b" gives the line at 0 to 5, then start is 6. No further LF is found, so end
      // becomes the length, 11, and start becomes 12, which ends the loop.
      int32_t end = text.FindChar('\n', start);
      if (end < 0) end = text.Length();
      if (end > start) {
        if (int result = lines.Append(text.CStr() + start, end - start)) return result;
      }
      start = end + 1;
    }
  } else if (int result = lines.Append(text.CStr(), text.Length())) {
    return result;
  }
  for (int32_t i = 0; i < lines.Count(); ++i) {
    KeyHolder key;
    // A line that is no key is logged and passed over, so the other lines still load.
    if (ParseSSHPublicKey(lines.Item(i), lines.ItemLength(i), key) != 0) {
      Log(log, "Failed to parse ASCII input data as Openssh public key.\r\n");
      continue;
    }
    if (int result = AddKey(key)) return result;
    added = true;
    detected = fileRead ? 13 : 10;
    Log(log, "Successfully parsed ASCII input data as Openssh public key.\r\n");
  }
  return 0;
}

int KeyStore::LoadPEM(const ByteString& data, const char* storePassword, ByteString* errorText,
                      ByteString* log, bool fileRead, int32_t& detected) {
  StringList labels, headers, bodies;
  ByteString readText;
  // AutoLoad has already read these same bytes with success, so the result is not tested again.
  PEMReader::ReadBlocks(data.CStr(), data.Length(), labels, headers, bodies, readText);
  int firstError = 0;
  // Positions in items of the first certificate and the first key that may be paired, or -1 for
  // none.
  int32_t firstCertificate = -1, firstPrivateKey = -1;
  const int32_t kindFound = fileRead ? 6 : 7;
  for (int32_t i = 0; i < labels.Count(); ++i) {
    const char* label = labels.Item(i);
    LogBlock(log, "PEM tag: %s\r\n", label);
    const LabelRow& row = RowOf(label);
    ByteString body;
    // A copy of the block's body, because DecryptDEKInfo changes it in place.
    if (int result = body.Assign(bodies.Item(i), bodies.ItemLength(i))) return result;
    if (row.dekInfo) {
      int result = DecryptDEKInfo(headers.Item(i), storePassword, body);
      if (result == kResultUnknownPBECipher) {
        SetText(errorText, kTextStoreUnsupportedAlgorithm);
        return kResultStoreNotOpened;
      }
      if (result == kResultFIPS) {
        SetText(errorText, kTextStoreFIPS);
        return kResultFIPS;
      }
      // Any other failure costs only this block. The rest are still read, and the error is
      // returned only if nothing gets loaded.
      if (result) {
        Log(log, "Failed to decrypt PEM data.\r\n");
        if (!firstError) firstError = result;
        continue;
      }
    }
    int result = 0;
    switch (row.kind) {
      case BlockKind::kUnknown:
        // An unknown label is not an error and leaves firstError alone, so input with only such
        // blocks returns 0 with an empty store.
        LogBlock(log, "Unknown PEM tag (%s) was ignored.\r\n", label);
        continue;
      case BlockKind::kSecurityKey: {
        CertificateWithKey token;
        // The reader gets the whole input text, not this block's body. Unlike other blocks, a
        // failure here ends the load.
        result = GetSecurityKeyReader()(data.CStr(), data.Length(), storePassword, token);
        if (!result) result = AddTokenCertificate(token);
        if (result) return result;
        detected = 20;
        Log(log, "Successfully parsed PEM(SECURITY KEY) as PKCS#11 Certificate.\r\n");
        continue;
      }
      case BlockKind::kPKCS7: {
        PKCS7CertificateList list;
        result = ReadCertificateList(body, list);
        if (!result && (result = AddPKCS7(list)) != 0) return result;
        if (!result) detected = fileRead ? 11 : 12;
        break;
      }
      case BlockKind::kCertificate: {
        X509Certificate certificate;
        result = DecodeCertificateFull(body.CStr(), body.Length(), certificate);
        if (!result && (result = AddCertificate(certificate)) != 0) return result;
        if (!result) {
          // AddCertificate has just appended the item, so it is the last one: with 3 items the
          // position is 2.
          if (firstCertificate < 0) firstCertificate = items.Count() - 1;
          detected = kindFound;
        }
        break;
      }
      default: {
        KeyHolder key;
        result = ReadKeyBlock(row.kind, body, storePassword, key);
        if (!result && (result = AddKey(key)) != 0) return result;
        if (!result) {
          if (firstPrivateKey < 0 && row.privateKey) firstPrivateKey = items.Count() - 1;
          detected = kindFound;
        }
        break;
      }
    }
    if (result) {
      if (!firstError) firstError = result;
      LogBlock(log, row.failure, row.shown);
    } else {
      LogBlock(log, row.success, row.shown);
    }
  }
  // The count covers every block, unknown ones included. A certificate and a key alone take this
  // path, while a certificate, a key and an intermediate make 3 blocks and go to
  // PairKeysWithCertificates.
  if (labels.Count() == 2 && firstCertificate >= 0 && firstPrivateKey >= 0) {
    // A certificate and a key: written into one PFX under the store password and read back, so
    // that the pair also exists in the form the platform's stores import.
    ByteString pfx;
    int result =
        WritePFX(*items[firstCertificate]->GetCertificate(), storePassword ? storePassword : "",
                 *items[firstPrivateKey]->GetKey(), kPairCipherOid, kPairCipherOid, pfx);
    if (result) return result;
    bool unusedFileRead = false;
    int32_t unusedDetected = 0;
    // AutoLoad clears the store first, so the PFX item replaces the two separate ones. The input
    // is not tried as a file name, and the throwaway outputs keep this inner call from changing
    // fileRead and detected for the caller.
    result = AutoLoad(pfx.CStr(), pfx.Length(), false, storePassword, errorText, log,
                      unusedFileRead, unusedDetected);
    if (result) return result;
    detected = kindFound;
    return 0;
  }
  if (firstCertificate >= 0 && firstPrivateKey >= 0) {
    bool formed = false;
    if (int result = PairKeysWithCertificates(formed)) return result;
    if (formed) detected = kindFound;
  }
  // One loaded item is enough for success: a good certificate beside an unreadable key returns 0,
  // and the failure shows only in the log.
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
  // The old items go before the input is looked at, so a failed load does not bring them back.
  items.Clear();
  currentIndex = -1;
  fileRead = false;
  detected = 0;
  const char* bytes = static_cast<const char*>(input);
  if (!bytes) bytes = "";
  // A negative length means zero-terminated text. Binary input must come with its real length.
  if (length < 0) length = static_cast<int32_t>(std::strlen(bytes));
  ByteString data;
  // Only 1 to 1023 bytes without a zero byte can be a file name, and the file must also exist.
  // Otherwise the bytes are the data themselves.
  if (mayBeFile && length > 0 && length < kMaxFileNameLength &&
      !std::memchr(bytes, 0, static_cast<size_t>(length))) {
    ByteString name(bytes, length);
    if (FileExistsNamed(name.CStr())) {
      // Once the file exists, a failure to read it is final: its name is not parsed as data
      // instead.
      if (int result = ReadFileToBytes(name.CStr(), data)) return result;
      LogBlock(log, "Input data is a file: %s\r\n", name.CStr());
      fileRead = true;
    }
  }
  if (!fileRead && data.Assign(bytes, length) != 0) return 200;
  StringList labels, headers, bodies;
  ByteString readText;
  // The blocks read here only answer whether the input is PEM. LoadPEM reads them again for
  // itself.
  if (PEMReader::ReadBlocks(data.CStr(), data.Length(), labels, headers, bodies, readText) == 0) {
    Log(log, "Parsed PEM input data successfully.\r\n");
    return LoadPEM(data, storePassword, errorText, log, fileRead, detected);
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
  // AutoLoad received the length by value, so null input and a negative length have to be resolved
  // again here.
  const char* bytes = static_cast<const char*>(input);
  if (!bytes) bytes = "";
  if (length < 0) length = static_cast<int32_t>(std::strlen(bytes));
  // Content, file name and password are replaced only after a successful load, whereas the items
  // have been replaced already.
  content.Clear();
  fileName.Clear();
  if (fileRead) {
    fileName.Assign(bytes, length);
    // The file is read a second time because AutoLoad keeps its buffer to itself and may have
    // base64-decoded it. The content holds the bytes as they are on disk.
    result = ReadFileToBytes(fileName.CStr(), content);
  } else {
    result = content.Assign(bytes, length);
  }
  DetectedStoreType = detected;
  if (!result) result = password.AssignCStr(storePassword ? storePassword : "");
  return result;
}

}  // namespace tavrel
