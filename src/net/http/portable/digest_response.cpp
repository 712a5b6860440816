#include "net/http/portable/digest_response.h"

#include <cstdio>

#include "crypto/crypto_provider.h"

namespace tavrel {

namespace {

// A quoted-string: the value between double quotes, with quote and backslash escaped.
template <class Text>
int AppendQuotedValue(ByteString& out, const char* name, const Text& value) {
  int result = out.AppendCStr(name);
  if (!result) result = out.AppendByte('"');
  for (int32_t i = 0; !result && i < value.Length(); ++i) {
    const char c = value[i];
    if (c == '"' || c == '\\') result = out.AppendByte('\\');
    if (!result) result = out.AppendByte(static_cast<uint8_t>(c));
  }
  return result ? result : out.AppendByte('"');
}

struct DigestHash {
  const char* name;
  // Lower-case hexadecimal digest of the text into out.
  int Hex(const ByteString& text, ByteString& out) const {
    ByteString digest;
    out.Clear();
    int result = ComputeHashByName(name, text.Data(), text.Length(), digest);
    return result ? result : out.AppendHexBytes(digest.Data(), digest.Length());
  }
};

int Fail(DigestState& record, const char* text) {
  record.errorText.AssignCStr(text);
  return 1;
}

}  // namespace

int BuildDigestAuthorization(DigestState& record, ByteString& out, bool withAlgorithm) {
  out.Clear();
  if (record.nonce.IsEmpty() || record.user.IsEmpty()) return 0;
  bool session = false;
  DigestHash hash{nullptr};
  if (record.algorithm.EqualsNoCase("MD5") || record.algorithm.EqualsNoCase("MD5-sess")) {
    hash.name = "MD5";
    session = record.algorithm.EqualsNoCase("MD5-sess");
  } else if (record.algorithm.EqualsNoCase("SHA-256") ||
             record.algorithm.EqualsNoCase("SHA-256-sess")) {
    hash.name = "SHA256";
    session = record.algorithm.EqualsNoCase("SHA-256-sess");
  } else {
    return Fail(record, "Digest authentication error: unsupported algorithm.");
  }
  const bool hasQop = !record.qop.IsEmpty();
  const bool authInt = record.qop.EqualsBytes("auth-int", 8);
  if (hasQop && !authInt && !record.qop.EqualsBytes("auth", 4))
    return Fail(record, "Digest authentication error: unknown qop value.");

  int result = AppendQuotedValue(out, "Digest username=", record.user);
  if (!result) result = AppendQuotedValue(out, ", realm=", record.realm);
  if (!result) result = AppendQuotedValue(out, ", nonce=", record.nonce);
  if (!result) result = AppendQuotedValue(out, ", uri=", record.requestURI);
  if (!result && withAlgorithm) result = AppendQuotedValue(out, ", algorithm=", record.algorithm);
  char nc[12] = {};
  if (!result && hasQop) {
    ++record.nonceCount;
    std::snprintf(nc, sizeof nc, "%08x", record.nonceCount);
    result = AppendQuotedValue(out, ", qop=", record.qop);
    if (!result) result = out.AppendCStr(", nc=");
    if (!result) result = out.AppendCStr(nc);
    if (!result) result = AppendQuotedValue(out, ", cnonce=", record.cnonce);
  }

  ByteString a1, a2, h1, h2, text, response;
  if (!result) result = a1.AssignString(record.user);
  if (!result) result = a1.AppendByte(':');
  if (!result) result = a1.AppendString(record.realm);
  if (!result) result = a1.AppendByte(':');
  if (!result) result = a1.AppendString(record.password);
  if (!result && session) {
    result = hash.Hex(a1, h1);
    if (!result) result = a1.AssignString(h1);
    if (!result) result = a1.AppendByte(':');
    if (!result) result = a1.AppendString(record.nonce);
    if (!result) result = a1.AppendByte(':');
    if (!result) result = a1.AppendString(record.cnonce);
  }
  if (!result) result = hash.Hex(a1, h1);
  if (!result) result = a2.AssignString(record.method);
  if (!result) result = a2.AppendByte(':');
  if (!result) result = a2.AppendString(record.requestURI);
  if (!result && authInt) {
    ByteString bodyHash;
    result = hash.Hex(record.entityBody, bodyHash);
    if (!result) result = a2.AppendByte(':');
    if (!result) result = a2.AppendString(bodyHash);
  }
  if (!result) result = hash.Hex(a2, h2);
  if (!result) result = text.AssignString(h1);
  if (!result) result = text.AppendByte(':');
  if (!result) result = text.AppendString(record.nonce);
  if (!result) result = text.AppendByte(':');
  if (!result && hasQop) {
    result = text.AppendCStr(nc);
    if (!result) result = text.AppendByte(':');
    if (!result) result = text.AppendString(record.cnonce);
    if (!result) result = text.AppendByte(':');
    if (!result) result = text.AppendString(record.qop);
    if (!result) result = text.AppendByte(':');
  }
  if (!result) result = text.AppendString(h2);
  if (!result) result = hash.Hex(text, response);
  if (!result) result = AppendQuotedValue(out, ", response=", response);
  if (!result && !record.opaque.IsEmpty())
    result = AppendQuotedValue(out, ", opaque=", record.opaque);
  if (result) {
    out.Clear();
    return Fail(record, "Digest authentication error: out of memory.");
  }
  return 0;
}

}  // namespace tavrel
