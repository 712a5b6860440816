#include "auth/kerberos/kerberos_session.h"

#include <cstdio>
#include <cstring>

#include "auth/kerberos/kerberos_primitives.h"
#include "core/file_by_name.h"
#include "core/file_names.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr int kResultBadSetting = 202;
constexpr uint8_t kDefaultTypes[] = {kEtypeDesCbcMd5, kEtypeRc4Hmac, kEtypeAes128Sha1};

}  // namespace

KerberosSession::KerberosSession() {
  EncryptionTypes.Assign(kDefaultTypes, sizeof kDefaultTypes);
}

int KerberosSession::SetUserPrincipal(const char* text) {
  if (!text) text = "";
  if (const char* at = std::strchr(text, '@')) {
    int rc = UserName.Assign(text, static_cast<int32_t>(at - text));
    return rc ? rc : Realm.AssignCStr(at + 1);
  }
  if (const char* slash = std::strchr(text, '/')) {
    int rc = Realm.Assign(text, static_cast<int32_t>(slash - text));
    return rc ? rc : UserName.AssignCStr(slash + 1);
  }
  Realm.Clear();
  return UserName.AssignCStr(text);
}

int KerberosSession::SetEncryptionTypes(const char* text) {
  EncryptionTypes.Clear();
  if (!text) text = "";
  if (plat::lstrcmpiA(text, "*") == 0)
    return EncryptionTypes.Assign(kDefaultTypes, sizeof kDefaultTypes);
  const char* piece = text;
  for (;;) {
    // A piece that begins with "," stands for the whole remaining text, which then fails.
    const char* comma = *piece == ',' ? nullptr : std::strchr(piece, ',');
    const int32_t length =
        comma ? static_cast<int32_t>(comma - piece) : static_cast<int32_t>(std::strlen(piece));
    TextString name;
    if (int rc = name.Assign(piece, length)) return rc;
    const int32_t type = EncryptionTypeFromName(name.CStr());
    if (type < 0) {
      TextString message("Invalid encryption type: ");
      message.AppendString(name);
      SetErrorText(message.CStr());
      return kResultKerberosUnsupportedType;
    }
    if (int rc = EncryptionTypes.AppendByte(static_cast<uint8_t>(type))) return rc;
    if (!comma) return 0;
    piece = comma + 1;
  }
}

int KerberosSession::GetEncryptionTypes(TextString& out) const {
  out.Clear();
  for (int32_t i = 0; i < EncryptionTypes.Length(); ++i) {
    if (i && out.AppendCStr(",")) return 200;
    if (out.AppendCStr(EncryptionTypeName(EncryptionTypes.Bytes()[i]))) return 200;
  }
  return 0;
}

int KerberosSession::Log(int32_t level, const char* text, const char* tag) {
  if (level > LogLevel) return 0;
  return LogSink(level, text, tag);
}

int KerberosSession::LoadKeytab(const char* fileName) {
  KeytabFile.Reset();
  if (int rc = KeytabFile.FileName.AssignCStr(fileName ? fileName : "")) return rc;
  if (KeytabFile.FileName.IsEmpty()) return 0;
  return ReadKeytabFile(KeytabFile, FileCodePage());
}

int KerberosSession::LoadCredentialsCacheFile(const char* fileName) {
  TextString line("load credential cache file: ");
  line.AppendCStr(fileName ? fileName : "");
  Log(2, line.CStr(), "Info");
  CCacheCredentialList credentials;
  TextString error;
  if (int rc = ReadCredentialsCacheFile(fileName, FileCodePage(), credentials, error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  if (credentials.Count() == 0) {
    SetErrorText("No valid credential entries fount in the kerberos cache file");
    return kResultBadSetting;
  }
  int32_t index = FindCredential(credentials, UserName.CStr(), Realm.CStr());
  if (index < 0) index = 0;
  const CCacheCredential* c = credentials.GetAt(index);
  int rc = SetUserPrincipal(c->Client.CStr());
  if (!rc) rc = Ticket.AssignString(c->Ticket);
  if (!rc) rc = SessionKey.AssignString(c->Key);
  if (!rc) CurrentEncryptionType = c->KeyType;
  return rc;
}

int KerberosSession::LoadCredentialsCache(const char* name) {
  if (!name) name = "";
  if (std::strncmp(name, "DIR:", 4) != 0) return LoadCredentialsCacheFile(name);
  TextString line("load credential file from DIR cache: ");
  line.AppendCStr(name);
  Log(2, line.CStr(), "Info");
  const TextString directory(name + 4);
  if (UserName.IsEmpty()) {
    TextString primary(directory);
    primary.AppendCStr("/primary");
    ByteString content;
    if (ReadFileToBytesInCodePage(primary.CStr(), FileCodePage(), content)) {
      SetErrorText("No primary file is founded in the specified credential cache directory");
      return kResultBadSetting;
    }
    while (content.Length() && (content.CStr()[content.Length() - 1] == '\n' ||
                                content.CStr()[content.Length() - 1] == '\r'))
      content.DropLast();
    while (content.Length() && (content.CStr()[0] == '\n' || content.CStr()[0] == '\r'))
      content.DeleteLeft(1);
    TextString trace("The primary credential cache name is:: ");
    trace.AppendString(content);
    Log(2, trace.CStr(), "Info");
    TextString file(directory);
    file.AppendCStr("/");
    file.AppendString(content);
    return LoadCredentialsCacheFile(file.CStr());
  }
  StringList names;
  TextString pattern(directory);
  pattern.AppendCStr("/");
  if (int rc = FindFilesByPattern(pattern.CStr(), names, FileCodePage())) return rc;
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (plat::lstrcmpiA(names.Item(i), "primary") == 0) continue;
    TextString file(directory);
    file.AppendCStr("/");
    file.AppendCStr(names.Item(i));
    CCacheCredentialList credentials;
    TextString error;
    if (ReadCredentialsCacheFile(file.CStr(), FileCodePage(), credentials, error)) continue;
    if (FindCredential(credentials, UserName.CStr(), Realm.CStr()) < 0) continue;
    return LoadCredentialsCacheFile(file.CStr());
  }
  return 0;
}

}  // namespace tavrel
