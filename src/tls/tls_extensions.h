// TLS extensions: the extension record and its list in wire order, the block codec, and the
// writers and readers of each extension the engine sends or understands.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/byte_string.h"
#include "tls/tls_wire.h"

namespace tavrel {

enum ExtensionType : int32_t {
  kExtServerName = 0,
  kExtMaxFragmentLength = 1,
  kExtSupportedGroups = 10,
  kExtECPointFormats = 11,
  kExtSignatureAlgorithms = 13,
  kExtUseSRTP = 14,
  kExtHeartbeat = 15,
  kExtALPN = 16,
  kExtClientCertificateType = 19,
  kExtExtendedMasterSecret = 23,
  kExtSessionTicket = 35,
  kExtPreSharedKey = 41,
  kExtEarlyData = 42,
  kExtSupportedVersions = 43,
  kExtCookie = 44,
  kExtPSKKeyExchangeModes = 45,
  kExtSignatureAlgorithmsCert = 50,
  kExtKeyShare = 51,
  kExtRenegotiationInfo = 65281,
};

struct TLSExtension {
  int32_t type = 0;
  ByteString data;

  int Set(int32_t newType, const uint8_t* bytes, int32_t length) {
    type = newType;
    return data.Assign(bytes, length);
  }
};

class TLSExtensionList {
 public:
  TLSExtension& AppendNew();
  int CopyFrom(const TLSExtensionList& other);
  const TLSExtension* Find(int32_t type) const;
  bool Has(int32_t type) const { return Find(type) != nullptr; }
  // The first record of the type, or with create a new one; null otherwise.
  TLSExtension* FindOrAdd(int32_t type, bool create);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TLSExtension& At(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  void Clear() { items_.clear(); }

  // The block: 16-bit total, then type, 16-bit length and data per record.
  int Write(ByteString& out) const;
  // The records must fill the total exactly.
  int Read(WireReader& in);
  // Whether two records have one type (no extension may appear twice in a block).
  bool HasDuplicateType() const;
  // Skips the total and reads records until the bytes end.
  int ReadBlock(WireReader& in);

 private:
  std::vector<TLSExtension> items_;
};

// ---- writers
int SetVectorData(TLSExtension& ext, int32_t type, const uint8_t* bytes, int32_t length,
                  int32_t lengthBytes);
int WriteSupportedVersions(TLSExtension& ext, const uint16_t* versions, int32_t count);
int WriteSelectedVersion(TLSExtension& ext, uint16_t version);
// Comma-separated names; names of 256 bytes or more are left out.
int WriteALPN(TLSExtension& ext, const char* protocols);
int WriteSupportedGroups(TLSExtension& ext, const uint16_t* groups, int32_t count);
int WriteKeyShareEntry(ByteString& out, uint16_t group, const ByteString& key);
int WriteKeyShares(TLSExtension& ext, const uint16_t* groups, const ByteString* keys,
                   int32_t count);
int WriteServerKeyShare(TLSExtension& ext, uint16_t group, const ByteString& key);
int WriteCookie(TLSExtension& ext, const ByteString& cookie);
// Comma-separated scheme names; -1 for a name that is not known.
int WriteSignatureSchemes(TLSExtension& ext, const char* names);
int WriteServerName(TLSExtension& ext, const char* host);
int WriteSelectedIdentity(TLSExtension& ext, uint16_t index);
int WriteEarlyDataLimit(TLSExtension& ext, uint32_t limit);

// ---- readers of a record's data
int ReadSupportedVersions(const TLSExtension& ext, std::vector<uint16_t>& out);
// Names appended to out, separated by ",".
int ReadALPN(const TLSExtension& ext, TextString& out);
int ReadUInt16List(const TLSExtension& ext, std::vector<uint16_t>& out);
int ReadSignatureSchemeNames(const TLSExtension& ext, TextString& out);
int ReadUInt16(const TLSExtension& ext, uint16_t& value);
int ReadUInt32(const TLSExtension& ext, uint32_t& value);
int ReadKeyShareEntry(WireReader& in, uint16_t& group, ByteString& key);
int ReadCookie(const TLSExtension& ext, ByteString& cookie);

}  // namespace tavrel
