#include "tls/tls_hello.h"

namespace tavrel {
namespace {

// The extension block follows the fixed fields only when two or more bytes are left.
int ReadTrailingExtensions(WireReader& in, TLSExtensionList& extensions) {
  extensions.Clear();
  if (in.Failed()) return in.Result();
  if (in.Remaining() < 2) return 0;
  return extensions.Read(in);
}

}  // namespace

int ClientHelloInfo::Write(ByteString& out) const {
  int rc = AppendUInt(out, version, 2);
  if (!rc) rc = out.AppendString(random);
  if (!rc) rc = AppendVector(out, sessionId.Bytes(), sessionId.Length(), 1);
  if (!rc) rc = AppendUInt(out, static_cast<uint32_t>(cipherSuites.size() * 2), 2);
  for (size_t i = 0; !rc && i < cipherSuites.size(); ++i) rc = AppendUInt(out, cipherSuites[i], 2);
  if (!rc) {
    rc = AppendVector(out, compressionMethods.data(),
                      static_cast<int32_t>(compressionMethods.size()), 1);
  }
  if (!rc && extensions.Count()) rc = extensions.Write(out);
  return rc;
}

int ClientHelloInfo::Read(const uint8_t* body, int32_t length) {
  WireReader in(body, length);
  version = static_cast<uint16_t>(in.ReadUInt(2));
  in.ReadBytes(32, random);
  in.ReadVector(1, sessionId);
  ByteString suites, methods;
  in.ReadVector(2, suites);
  in.ReadVector(1, methods);
  cipherSuites.clear();
  for (int32_t i = 0; i + 1 < suites.Length(); i += 2) {
    cipherSuites.push_back(static_cast<uint16_t>(suites.Bytes()[i] << 8 | suites.Bytes()[i + 1]));
  }
  compressionMethods.assign(methods.Bytes(), methods.Bytes() + methods.Length());
  return ReadTrailingExtensions(in, extensions);
}

int ServerHelloInfo::Write(ByteString& out) const {
  int rc = AppendUInt(out, version, 2);
  if (!rc) rc = out.AppendString(random);
  if (!rc) rc = AppendVector(out, sessionId.Bytes(), sessionId.Length(), 1);
  if (!rc) rc = AppendUInt(out, cipherSuite, 2);
  if (!rc) rc = AppendUInt(out, compressionMethod, 1);
  if (!rc && extensions.Count()) rc = extensions.Write(out);
  return rc;
}

int ServerHelloInfo::Read(const uint8_t* body, int32_t length) {
  WireReader in(body, length);
  version = static_cast<uint16_t>(in.ReadUInt(2));
  in.ReadBytes(32, random);
  in.ReadVector(1, sessionId);
  cipherSuite = static_cast<uint16_t>(in.ReadUInt(2));
  compressionMethod = static_cast<uint8_t>(in.ReadUInt(1));
  return ReadTrailingExtensions(in, extensions);
}

int NewSessionTicketMessage::Write(ByteString& out) const {
  if (!present) return 0;
  int rc = AppendUInt(out, lifetime, 4);
  if (!rc) rc = AppendUInt(out, ageAdd, 4);
  if (!rc) rc = AppendVector(out, nonce.Bytes(), nonce.Length(), 1);
  if (!rc) rc = AppendVector(out, ticket.Bytes(), ticket.Length(), 2);
  if (!rc) rc = extensions.Write(out);
  return rc;
}

int NewSessionTicketMessage::Read(const uint8_t* body, int32_t length) {
  if (!present) return 0;
  WireReader in(body, length);
  lifetime = in.ReadUInt(4);
  ageAdd = in.ReadUInt(4);
  in.ReadVector(1, nonce);
  in.ReadVector(2, ticket);
  return ReadTrailingExtensions(in, extensions);
}

uint32_t NewSessionTicketMessage::EarlyDataLimit() const {
  const TLSExtension* ext = extensions.Find(kExtEarlyData);
  uint32_t limit = 0;
  if (ext && ReadUInt32(*ext, limit)) return 0;
  return limit;
}

int NewSessionTicketMessage::SetEarlyDataLimit(uint32_t limit) {
  return WriteEarlyDataLimit(*extensions.FindOrAdd(kExtEarlyData, true), limit);
}

int CertificateRequestMessage::Write(ByteString& out) const {
  const int rc = AppendVector(out, context.Bytes(), context.Length(), 1);
  return rc ? rc : extensions.Write(out);
}

int CertificateRequestMessage::Read(const uint8_t* body, int32_t length) {
  WireReader in(body, length);
  in.ReadVector(1, context);
  return ReadTrailingExtensions(in, extensions);
}

uint16_t SelectedVersion(uint16_t helloVersion, const TLSExtensionList& extensions) {
  const TLSExtension* ext = extensions.Find(kExtSupportedVersions);
  if (ext && ext->data.Length() >= 2) {
    return static_cast<uint16_t>(ext->data.Bytes()[0] << 8 | ext->data.Bytes()[1]);
  }
  return helloVersion;
}

std::vector<uint16_t> SupportedVersionsOffered(const ClientHelloInfo& hello) {
  std::vector<uint16_t> versions;
  if (const TLSExtension* ext = hello.extensions.Find(kExtSupportedVersions)) {
    ReadSupportedVersions(*ext, versions);
    return versions;
  }
  for (uint16_t v = hello.version; v >= 0x0301 && v <= 0x0304; --v) versions.push_back(v);
  return versions;
}

}  // namespace tavrel
