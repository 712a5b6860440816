#include "auth/kerberos/credentials_cache.h"

#include <cstdio>
#include <cstring>

#include "core/file_names.h"
#include "core/text/byte_buffer.h"

namespace tavrel {

namespace {

constexpr int kResultBadCache = 202;
constexpr char kInvalidCacheText[] = "Invalid Credentials Cache";
constexpr uint32_t kCacheVersion = 0x0504;

// Fails with 202 and its text; the caller returns the result.
int Fail(TextString& errorText, const char* text) {
  errorText.AssignCStr(text);
  return kResultBadCache;
}

// A 32-bit length and that many bytes, all there.
int ReadCounted32(ByteBuffer& in, ByteString& out) {
  return in.ReadString(out) == 0 ? 0 : kResultPastEnd;
}

// Name type, component count, the realm, then the components: "a/b@REALM".
int ReadPrincipal(ByteBuffer& in, TextString& out, TextString& errorText) {
  uint32_t nameType = 0, count = 0;
  if (in.ReadUInt32(&nameType) || in.ReadUInt32(&count)) return Fail(errorText, kInvalidCacheText);
  ByteString realm;
  if (ReadCounted32(in, realm)) return Fail(errorText, kInvalidCacheText);
  if (!IsValidRealmText(realm)) return Fail(errorText, "No realm or principal");
  if (count == 0) return Fail(errorText, "No principal name components");
  out.Clear();
  ByteString component;
  for (uint32_t i = 0; i < count; ++i) {
    if (ReadCounted32(in, component)) return Fail(errorText, kInvalidCacheText);
    if (i) out.AppendCStr("/");
    if (int rc = out.AppendString(component)) return rc;
  }
  int rc = out.AppendCStr("@");
  return rc ? rc : out.AppendString(realm);
}

// A count, then records of a 16-bit type and a 32-bit length with their bytes, each kept whole.
int ReadRecords(ByteBuffer& in, StringList& out, bool addresses, TextString& errorText) {
  uint32_t count = 0;
  if (in.ReadUInt32(&count)) return Fail(errorText, kInvalidCacheText);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t start = in.Cursor();
    uint32_t type = 0, length = 0;
    if (in.ReadUInt16(&type) || in.ReadUInt32(&length)) return Fail(errorText, kInvalidCacheText);
    if (addresses && length != 4 && length != 16) return Fail(errorText, "Invalid address length");
    if (length > 0x7FFFFFFF || in.CheckAvailable(static_cast<int32_t>(length)))
      return Fail(errorText, addresses ? kInvalidCacheText : "Invalid authorization data length");
    in.SetCursor(start + 6 + static_cast<int32_t>(length));
    if (int rc = out.Append(in.Data() + start, 6 + static_cast<int32_t>(length))) return rc;
  }
  return 0;
}

int ReadCredential(ByteBuffer& in, CCacheCredential& c, TextString& errorText) {
  if (int rc = ReadPrincipal(in, c.Client, errorText)) return rc;
  if (int rc = ReadPrincipal(in, c.Server, errorText)) return rc;
  uint32_t v = 0;
  if (in.ReadUInt16(&v)) return Fail(errorText, kInvalidCacheText);
  c.KeyType = static_cast<int32_t>(v);
  if (ReadCounted32(in, c.Key)) return Fail(errorText, kInvalidCacheText);
  if (in.ReadUInt32(&c.AuthTime) || in.ReadUInt32(&c.StartTime) || in.ReadUInt32(&c.EndTime) ||
      in.ReadUInt32(&c.RenewTill))
    return Fail(errorText, kInvalidCacheText);
  const int32_t isSessionKey = in.ReadByte();
  if (isSessionKey < 0 || in.ReadUInt32(&c.TicketFlags)) return Fail(errorText, kInvalidCacheText);
  c.IsSessionKey = isSessionKey != 0;
  if (int rc = ReadRecords(in, c.Addresses, true, errorText)) return rc;
  if (int rc = ReadRecords(in, c.AuthorizationData, false, errorText)) return rc;
  if (ReadCounted32(in, c.Ticket) || ReadCounted32(in, c.SecondTicket))
    return Fail(errorText, kInvalidCacheText);
  return 0;
}

bool IsUsable(const CCacheCredential& c) {
  return !c.Client.IsEmpty() && !c.Server.IsEmpty() && c.KeyType != 0 && !c.Key.IsEmpty() &&
         !c.Ticket.IsEmpty();
}

}  // namespace

bool IsValidRealmText(const ByteString& realm) {
  const int32_t n = realm.Length();
  if (n == 0) return false;
  const uint8_t* p = realm.Bytes();
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] >= 141) return false;
    if (p[i] == '@' && (i == 0 || p[i - 1] != '\\') && i == n - 1) return false;
  }
  return true;
}

int ReadCredentialsCache(const ByteString& image, CCacheCredentialList& out,
                         TextString& errorText) {
  out.Clear();
  ByteBuffer in = ByteBuffer::FromString(image);
  if (image.Length() > 0 && in.Size() == 0) return 200;
  uint32_t version = 0, headerLength = 0;
  if (in.ReadUInt16(&version)) return Fail(errorText, kInvalidCacheText);
  if (version != kCacheVersion) {
    char text[64];
    std::snprintf(text, sizeof text, "Unsupported Credential Cache version: %d",
                  static_cast<int>(version));
    return Fail(errorText, text);
  }
  if (in.ReadUInt16(&headerLength) || in.CheckAvailable(static_cast<int32_t>(headerLength)))
    return Fail(errorText, kInvalidCacheText);
  // Header fields (tag, length, bytes) are passed over by their lengths.
  const int32_t headerEnd = in.Cursor() + static_cast<int32_t>(headerLength);
  while (in.Cursor() < headerEnd) {
    uint32_t tag = 0, length = 0;
    if (in.ReadUInt16(&tag) || in.ReadUInt16(&length) ||
        in.Cursor() + static_cast<int32_t>(length) > headerEnd)
      return Fail(errorText, kInvalidCacheText);
    in.SetCursor(in.Cursor() + static_cast<int32_t>(length));
  }
  TextString defaultPrincipal;
  if (int rc = ReadPrincipal(in, defaultPrincipal, errorText)) return rc;
  while (in.Remaining() > 0) {
    if (int rc = out.SetCount(out.Count() + 1)) return rc;
    CCacheCredential* c = out.GetOrCreate(out.Count() - 1);
    const int rc = c ? ReadCredential(in, *c, errorText) : 200;
    if (rc || !IsUsable(*c)) out.RemoveAt(out.Count() - 1);
    if (rc) return rc;
  }
  return 0;
}

int ReadCredentialsCacheFile(const char* fileName, uint32_t codePage, CCacheCredentialList& out,
                             TextString& errorText) {
  out.Clear();
  ByteString image;
  if (ReadFileToBytesInCodePage(fileName ? fileName : "", codePage, image))
    return Fail(errorText, "Invalid credentials cache file name");
  return ReadCredentialsCache(image, out, errorText);
}

int32_t FindCredential(const CCacheCredentialList& list, const char* user, const char* realm) {
  const std::size_t userLength = std::strlen(user ? user : "");
  for (int32_t i = 0; i < list.Count(); ++i) {
    const CCacheCredential* c = list.GetAt(i);
    if (!c) continue;
    const char* client = c->Client.CStr();
    const char* at = std::strchr(client, '@');
    if (!at) continue;
    if (static_cast<std::size_t>(at - client) == userLength &&
        std::memcmp(client, user ? user : "", userLength) == 0 &&
        std::strcmp(at + 1, realm ? realm : "") == 0)
      return i;
  }
  return -1;
}

}  // namespace tavrel
