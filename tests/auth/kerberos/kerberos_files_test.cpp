// The krb5.conf, keytab and credential cache readers: files written by MIT Kerberos itself (a
// throwaway realm made by tests/peers/kdc_realm.sh with kdb5_util, kadmin.local, krb5kdc and
// kinit) and hand-made images for the cases MIT does not write.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "auth/kerberos/credentials_cache.h"
#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "auth/kerberos/keytab.h"
#include "auth/kerberos/krb5_config.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

std::string Source(const std::string& relative) {
  return std::string(TAVREL_SOURCE_DIR) + "/" + relative;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Big-endian pieces of a hand-made keytab or cache.
struct Image {
  std::string bytes;
  Image& U8(uint32_t v) { return Put(v, 1); }
  Image& U16(uint32_t v) { return Put(v, 2); }
  Image& U32(uint32_t v) { return Put(v, 4); }
  Image& Str16(const std::string& s) { return U16(static_cast<uint32_t>(s.size())).Raw(s); }
  Image& Str32(const std::string& s) { return U32(static_cast<uint32_t>(s.size())).Raw(s); }
  Image& Raw(const std::string& s) {
    bytes += s;
    return *this;
  }
  Image& Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bytes += static_cast<char>(v >> (8 * i) & 0xFF);
    return *this;
  }
  ByteString Bytes() const { return ByteString(bytes.data(), static_cast<int32_t>(bytes.size())); }
};

// One version-2 keytab entry; with kvno32 < 0 the entry ends after the key.
std::string KeytabEntryBytes(const std::string& realm, const std::string& name, int keyType,
                             const std::string& key, int kvno8, long kvno32) {
  Image body;
  body.U16(1).Str16(realm).Str16(name).U32(1).U32(0x5F000000).U8(static_cast<uint32_t>(kvno8));
  body.U16(static_cast<uint32_t>(keyType)).Str16(key);
  if (kvno32 >= 0) body.U32(static_cast<uint32_t>(kvno32));
  Image entry;
  entry.U32(static_cast<uint32_t>(body.bytes.size())).Raw(body.bytes);
  return entry.bytes;
}

class MITRealm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("kerberos-realm");
    ok_ = test::RunPeerCommand("bash " + Source("tests/peers/kdc_realm.sh") + " " + dir_->unix +
                               " auto") == 0;
    const std::vector<std::string> pid = test::PeerLines(*dir_, "cat " + dir_->Unix("kdc.pid"));
    if (!pid.empty()) test::RunPeerCommand("kill " + pid[0]);
    port_ = test::PeerLines(*dir_, "grep -o '127.0.0.1:[0-9]*' " + dir_->Unix("krb5.conf"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ok_) << "MIT Kerberos (krb5-kdc, krb5-user) could not make the realm";
  }
  static test::PeerDir* dir_;
  static bool ok_;
  static std::vector<std::string> port_;
};
std::vector<std::string> MITRealm::port_;
test::PeerDir* MITRealm::dir_ = nullptr;
bool MITRealm::ok_ = false;

TEST_F(MITRealm, KeytabKeysAreThePasswordsStringToKey) {
  Keytab keytab;
  keytab.FileName.AssignCStr(dir_->Host("user.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(keytab, 0));
  EXPECT_EQ(5, keytab.Format);
  EXPECT_EQ(2, keytab.Version);
  ASSERT_EQ(5, keytab.Entries.Count());
  const std::string utf16 = std::string("s\0e\0c\0r\0e\0t\0", 12);
  for (int32_t i = 0; i < keytab.Entries.Count(); ++i) {
    const KeytabEntry& e = *keytab.Entries.GetAt(i);
    SCOPED_TRACE(e.KeyType);
    EXPECT_STREQ("EXAMPLE.COM", e.Realm.CStr());
    ASSERT_EQ(1, e.Components.Count());
    EXPECT_STREQ("user", e.Components.Item(0));
    EXPECT_EQ(1, e.NameType);
    EXPECT_EQ(1, e.KeyVersion());
    const ByteString password(e.KeyType == 23 ? utf16.data() : "secret", e.KeyType == 23 ? 12 : 6);
    ByteString key;
    ASSERT_EQ(0, StringToKey(e.KeyType, password, ByteString("EXAMPLE.COMuser"), ByteString(), key,
                             nullptr));
    EXPECT_TRUE(key.Equals(e.Key));
  }
  ASSERT_TRUE(keytab.SelectEntry(20, "", 0));
  EXPECT_STREQ("user", keytab.SelectedPrincipal.CStr());
  EXPECT_STREQ("EXAMPLE.COM", keytab.SelectedRealm.CStr());
  EXPECT_TRUE(keytab.SelectedKey.Equals(keytab.Entries.GetAt(2)->Key));
  EXPECT_FALSE(keytab.SelectEntry(3, "", 0));
  // The service keytab: components joined by "/".
  KerberosSession session;
  ASSERT_EQ(0, session.LoadKeytab(dir_->Host("http.keytab").c_str()));
  ASSERT_TRUE(session.KeytabFile.SelectEntry(18, "example.com", 0));
  EXPECT_STREQ("HTTP/web.example.com", session.KeytabFile.SelectedPrincipal.CStr());
}

TEST_F(MITRealm, CredentialCacheOfKinit) {
  CCacheCredentialList list;
  TextString error;
  ASSERT_EQ(0, ReadCredentialsCacheFile(dir_->Host("ccache").c_str(), 0, list, error))
      << error.CStr();
  ASSERT_EQ(1, list.Count());  // kinit's configuration entries have no key and are dropped
  const CCacheCredential& c = *list.GetAt(0);
  EXPECT_STREQ("user@EXAMPLE.COM", c.Client.CStr());
  EXPECT_STREQ("krbtgt/EXAMPLE.COM@EXAMPLE.COM", c.Server.CStr());
  EXPECT_EQ(18, c.KeyType);
  EXPECT_EQ(32, c.Key.Length());
  EXPECT_EQ(0x61, c.Ticket.Bytes()[0]);  // [APPLICATION 1] Ticket
  EXPECT_GT(c.EndTime, c.StartTime);
  EXPECT_EQ(0, FindCredential(list, "user", "EXAMPLE.COM"));
  EXPECT_EQ(-1, FindCredential(list, "user", "example.com"));
  EXPECT_EQ(-1, FindCredential(list, "use", "EXAMPLE.COM"));

  KerberosSession session;
  ASSERT_EQ(0, session.LoadCredentialsCache(dir_->Host("ccache").c_str()));
  EXPECT_STREQ("user", session.UserName.CStr());
  EXPECT_STREQ("EXAMPLE.COM", session.Realm.CStr());
  EXPECT_TRUE(session.Ticket.Equals(c.Ticket));
  EXPECT_TRUE(session.SessionKey.Equals(c.Key));
  EXPECT_EQ(18, session.CurrentEncryptionType);
}

TEST_F(MITRealm, ItsKrb5ConfigNamesTheKDC) {
  Krb5Config config;
  ASSERT_EQ(0, config.Parse(dir_->Host("krb5.conf").c_str()));
  EXPECT_STREQ("EXAMPLE.COM", config.DefaultRealm.CStr());
  StringList kdcs;
  ASSERT_EQ(0, config.GetKDCs("example.com", kdcs));
  ASSERT_EQ(1, kdcs.Count());
  ASSERT_FALSE(port_.empty());
  EXPECT_EQ(port_[0], kdcs.Item(0));
}

TEST(Krb5Config, SectionsKeysCommentsAndFaults) {
  test::PeerDir dir("krb5-config");
  WriteText(dir.Host("a.conf"),
            "# comment\r\n; another\r\n[libdefaults]\r\n  Default_Realm = CORP.EXAMPLE # here\r\n"
            "\tticket_lifetime = 24h\r[realms]\n CORP.EXAMPLE = {\n  kdc = kdc1.corp.example:88\n"
            "  kdc = kdc2.corp.example\n  default_domain = corp.example ; trailing\n }\n"
            "stray = ignored\nOTHER = {\n kdc = other\n}\n[domain_realm]\n .corp.example = "
            "CORP.EXAMPLE\n[capaths]\n CORP.EXAMPLE = {\n  OTHER = .\n }\n[appdefaults]\nno equals "
            "here\n");
  Krb5Config config;
  ASSERT_EQ(0, config.Parse(dir.Host("a.conf").c_str())) << config.LastErrorText.CStr();
  EXPECT_STREQ("CORP.EXAMPLE", config.DefaultRealm.CStr());
  ASSERT_EQ(2, config.Realms.Count());
  const Krb5RealmEntry& corp = *config.Realms.GetAt(0);
  EXPECT_STREQ("CORP.EXAMPLE", corp.name.CStr());
  EXPECT_STREQ("corp.example", corp.defaultDomain.CStr());
  StringList kdcs;
  ASSERT_EQ(0, config.GetKDCs("corp.example", kdcs));
  ASSERT_EQ(2, kdcs.Count());
  EXPECT_STREQ("kdc1.corp.example:88", kdcs.Item(0));
  EXPECT_STREQ("kdc2.corp.example", kdcs.Item(1));
  ASSERT_EQ(0, config.GetKDCs("NONE", kdcs));
  EXPECT_EQ(0, kdcs.Count());
  ASSERT_EQ(2, config.DomainRealms.Count());
  EXPECT_STREQ(".corp.example", config.DomainRealms.Item(0));
  ASSERT_EQ(1, config.Capaths.Count());
  EXPECT_STREQ("OTHER", config.Capaths.GetAt(0)->keys.Item(0));
  EXPECT_STREQ(".", config.Capaths.GetAt(0)->values.Item(0));

  // Section names are case-sensitive: nothing below [LIBDEFAULTS] is read, not even a line
  // without "=". A handled section's line without "=" fails; what came before stays.
  WriteText(dir.Host("b.conf"), "[LIBDEFAULTS]\ndefault_realm = B\nbad line\n");
  ASSERT_EQ(0, config.Parse(dir.Host("b.conf").c_str()));
  EXPECT_STREQ("CORP.EXAMPLE", config.DefaultRealm.CStr());  // kept: the file names none
  EXPECT_EQ(0, config.Realms.Count());
  WriteText(dir.Host("c.conf"), "[libdefaults]\ndefault_realm = C\nbad line\n[realms]\nX = {\n}\n");
  EXPECT_EQ(202, config.Parse(dir.Host("c.conf").c_str()));
  EXPECT_STREQ("Invalid Krb5 config file", config.LastErrorText.CStr());
  EXPECT_STREQ("C", config.DefaultRealm.CStr());
  EXPECT_EQ(0, config.Realms.Count());
  EXPECT_EQ(0, config.Parse(""));
  EXPECT_NE(0, config.Parse(dir.Host("missing.conf").c_str()));
}

TEST(Keytab, VersionsKeyVersionsSelectionAndShortFiles) {
  // Two realms with the same key type; the second entry carries a 32-bit key version.
  Image file;
  file.U8(5).U8(2);
  file.Raw(KeytabEntryBytes("ONE.EXAMPLE", "svc", 18, std::string(32, 'a'), 3, -1));
  file.Raw(KeytabEntryBytes("TWO.EXAMPLE", "svc", 18, std::string(32, 'b'), 3, 300));
  file.Raw(KeytabEntryBytes("TWO.EXAMPLE", "svc", 18, std::string(32, 'c'), 4, 0));
  Keytab keytab;
  ASSERT_EQ(0, keytab.Load(file.Bytes()));
  ASSERT_EQ(3, keytab.Entries.Count());
  EXPECT_EQ(0, keytab.Entries.GetAt(0)->KeyVersion32);
  EXPECT_EQ(300, keytab.Entries.GetAt(1)->KeyVersion());
  EXPECT_EQ(4, keytab.Entries.GetAt(2)->KeyVersion());     // a 32-bit 0 does not win
  EXPECT_FALSE(keytab.SelectEntry(18, "two.example", 0));  // no file name: nothing selected
  keytab.FileName.AssignCStr("set");
  ASSERT_TRUE(keytab.SelectEntry(18, "two.example", 0));
  EXPECT_EQ('b', keytab.SelectedKey.CStr()[0]);
  ASSERT_TRUE(keytab.SelectEntry(18, "two.example", 4));
  EXPECT_EQ('c', keytab.SelectedKey.CStr()[0]);
  ASSERT_TRUE(keytab.SelectEntry(18, "", 300));
  EXPECT_EQ('b', keytab.SelectedKey.CStr()[0]);
  EXPECT_FALSE(keytab.SelectEntry(18, "three.example", 0));
  EXPECT_FALSE(keytab.SelectEntry(17, "", 0));

  // Version 1: no name type, and the count includes the realm.
  Image v1;
  v1.U8(5).U8(1);
  Image body;
  body.U16(2).Str16("OLD.EXAMPLE").Str16("user").U32(7).U8(2).U16(23).Str16(std::string(16, 'k'));
  v1.U32(static_cast<uint32_t>(body.bytes.size())).Raw(body.bytes);
  Keytab old;
  ASSERT_EQ(0, old.Load(v1.Bytes()));
  ASSERT_EQ(1, old.Entries.Count());
  EXPECT_EQ(1, old.Entries.GetAt(0)->Components.Count());
  EXPECT_EQ(0, old.Entries.GetAt(0)->NameType);
  EXPECT_EQ(23, old.Entries.GetAt(0)->KeyType);
  EXPECT_EQ(2, old.Entries.GetAt(0)->KeyVersion());

  // Cut anywhere inside the last entry: the entries before it stay, the read fails.
  for (size_t cut = file.bytes.size() - 1; cut > file.bytes.size() - 40; --cut) {
    Keytab part;
    Image prefix;
    prefix.Raw(file.bytes.substr(0, cut));
    EXPECT_NE(0, part.Load(prefix.Bytes())) << cut;
    EXPECT_EQ(2, part.Entries.Count()) << cut;
  }
  // A hostile count or length costs nothing: the read stops at the end of the data.
  Image hostile;
  hostile.U8(5).U8(2).U32(0xFFFFFFF0).U16(0xFFFF).Str16("R");
  Keytab bad;
  EXPECT_NE(0, bad.Load(hostile.Bytes()));
  EXPECT_EQ(0, bad.Entries.Count());
}

// A credential cache image: version, an empty header of tag 1, the default principal, then the
// credentials given.
std::string Principal(const std::string& realm, const std::vector<std::string>& names) {
  Image p;
  p.U32(1).U32(static_cast<uint32_t>(names.size())).Str32(realm);
  for (const auto& n : names) p.Str32(n);
  return p.bytes;
}

std::string Credential(const std::string& ticket, uint32_t addressLength = 4,
                       const std::string& client = "", uint32_t authLength = 2) {
  Image c;
  c.Raw(client.empty() ? Principal("EXAMPLE.COM", {"user"}) : client);
  c.Raw(Principal("EXAMPLE.COM", {"krbtgt", "EXAMPLE.COM"}));
  c.U16(18).Str32(std::string(32, 'k'));
  c.U32(1).U32(2).U32(3).U32(4).U8(0).U32(0x40E10000);
  c.U32(1).U16(2).U32(addressLength).Raw(std::string(addressLength == 4 ? 4 : 16, '\x7f'));
  c.U32(1).U16(1).U32(authLength).Raw("ad");
  c.Str32(ticket).U32(0);
  return c.bytes;
}

ByteString Cache(const std::vector<std::string>& credentials, uint32_t version = 0x0504) {
  Image f;
  f.U16(version).U16(12).U16(1).U16(8).U32(0).U32(0);
  f.Raw(Principal("EXAMPLE.COM", {"user"}));
  for (const auto& c : credentials) f.Raw(c);
  return f.Bytes();
}

TEST(CredentialsCache, RecordsKeptDroppedAndRefused) {
  CCacheCredentialList list;
  TextString error;
  ASSERT_EQ(0,
            ReadCredentialsCache(Cache({Credential("\x61\x01\x00"), Credential("")}), list, error));
  ASSERT_EQ(1, list.Count());  // the one without a ticket is dropped
  const CCacheCredential& c = *list.GetAt(0);
  EXPECT_EQ(1, c.Addresses.Count());
  EXPECT_EQ(10, c.Addresses.ItemLength(0));  // type and length kept with the bytes
  EXPECT_EQ(8, c.AuthorizationData.ItemLength(0));
  EXPECT_EQ(0x40E10000u, c.TicketFlags);
  EXPECT_EQ(4u, c.RenewTill);

  const struct {
    ByteString image;
    const char* text;
  } kBad[] = {
      {Cache({}, 0x0503), "Unsupported Credential Cache version: 1283"},
      {Cache({Credential("t", 5)}), "Invalid address length"},
      {Cache({Credential("t", 4, "", 0xFFFF)}), "Invalid authorization data length"},
      {Cache({Credential("t", 4, Principal("", {"user"}))}), "No realm or principal"},
      {Cache({Credential("t", 4, Principal("A@", {"user"}))}), "No realm or principal"},
      {Cache({Credential("t", 4, Principal("EXAMPLE.COM", {}))}), "No principal name components"},
      {ByteString("\x05\x04\xff\xff", 4), "Invalid Credentials Cache"},
  };
  for (const auto& row : kBad) {
    error.Clear();
    EXPECT_EQ(202, ReadCredentialsCache(row.image, list, error)) << row.text;
    EXPECT_STREQ(row.text, error.CStr());
  }
  // Cut anywhere inside the credential: 202 and no crash.
  const ByteString whole = Cache({Credential("\x61\x01\x00")});
  const int32_t start = whole.Length() - static_cast<int32_t>(Credential("\x61\x01\x00").size());
  for (int32_t cut = start + 1; cut < whole.Length(); ++cut) {
    error.Clear();
    EXPECT_EQ(202, ReadCredentialsCache(ByteString(whole.Bytes(), cut), list, error)) << cut;
  }
  EXPECT_TRUE(IsValidRealmText(ByteString("A\\@")));
  EXPECT_FALSE(IsValidRealmText(ByteString("A\x8d")));
}

TEST(KerberosSession, PrincipalsEncryptionTypesAndCacheDirectories) {
  KerberosSession s;
  const struct {
    const char* text;
    const char* user;
    const char* realm;
  } kPrincipals[] = {{"user@EXAMPLE.COM", "user", "EXAMPLE.COM"},
                     {"EXAMPLE/user", "user", "EXAMPLE"},
                     {"a/b@R", "a/b", "R"},
                     {"plain", "plain", ""}};
  for (const auto& row : kPrincipals) {
    ASSERT_EQ(0, s.SetUserPrincipal(row.text));
    EXPECT_STREQ(row.user, s.UserName.CStr());
    EXPECT_STREQ(row.realm, s.Realm.CStr());
  }

  TextString names;
  ASSERT_EQ(0, s.GetEncryptionTypes(names));
  EXPECT_STREQ("des-cbc-md5,rc4-hmac,aes128-cts-hmac-sha1-96", names.CStr());
  ASSERT_EQ(0, s.SetEncryptionTypes("AES256-cts-hmac-sha1-96,aes128-cts-hmac-sha256-128"));
  ASSERT_EQ(0, s.GetEncryptionTypes(names));
  EXPECT_STREQ("aes256-cts-hmac-sha1-96,aes128-cts-hmac-sha256-128", names.CStr());
  const struct {
    const char* text;
    const char* error;
    int32_t kept;
  } kBad[] = {{"rc4-hmac, aes", "Invalid encryption type:  aes", 1},
              {"rc4-hmac,,x", "Invalid encryption type: ,x", 1},
              {",rc4-hmac", "Invalid encryption type: ,rc4-hmac", 0},
              {"", "Invalid encryption type: ", 0}};
  for (const auto& row : kBad) {
    EXPECT_EQ(954, s.SetEncryptionTypes(row.text)) << row.text;
    EXPECT_STREQ(row.error, s.ErrorText.CStr());
    EXPECT_EQ(row.kept, s.EncryptionTypes.Length());
  }
  ASSERT_EQ(0, s.SetEncryptionTypes("*"));
  EXPECT_EQ(3, s.EncryptionTypes.Length());

  // "DIR:" caches: with a user, the first file that holds their credential; without one, the
  // file "primary" names.
  test::PeerDir dir("kerberos-ccache-dir");
  const ByteString other =
      Cache({Credential("\x61\x01\x01", 4, Principal("EXAMPLE.COM", {"bob"}))});
  const ByteString mine = Cache({Credential("\x61\x01\x02")});
  WriteText(dir.Host("tkt-bob"), std::string(other.CStr(), static_cast<size_t>(other.Length())));
  WriteText(dir.Host("tkt-user"), std::string(mine.CStr(), static_cast<size_t>(mine.Length())));
  WriteText(dir.Host("junk"), "not a cache");
  const std::string dirName = "DIR:" + dir.host;
  KerberosSession user;
  user.SetUserPrincipal("user@EXAMPLE.COM");
  ASSERT_EQ(0, user.LoadCredentialsCache(dirName.c_str()));
  EXPECT_EQ(0x02, user.Ticket.Bytes()[2]);
  KerberosSession nobody;
  nobody.SetUserPrincipal("carol@EXAMPLE.COM");
  EXPECT_EQ(0, nobody.LoadCredentialsCache(dirName.c_str()));
  EXPECT_EQ(0, nobody.Ticket.Length());
  KerberosSession primary;
  EXPECT_EQ(202, primary.LoadCredentialsCache(dirName.c_str()));
  EXPECT_STREQ("No primary file is founded in the specified credential cache directory",
               primary.ErrorText.CStr());
  WriteText(dir.Host("primary"), "tkt-bob\r\n");
  ASSERT_EQ(0, primary.LoadCredentialsCache(dirName.c_str()));
  EXPECT_STREQ("bob", primary.UserName.CStr());

  WriteText(dir.Host("empty"), [] {
    const ByteString b = Cache({Credential("")});
    return std::string(b.CStr(), static_cast<size_t>(b.Length()));
  }());
  EXPECT_EQ(202, s.LoadCredentialsCacheFile(dir.Host("empty").c_str()));
  EXPECT_STREQ("No valid credential entries fount in the kerberos cache file", s.ErrorText.CStr());
  EXPECT_EQ(202, s.LoadCredentialsCacheFile(dir.Host("missing").c_str()));
  EXPECT_STREQ("Invalid credentials cache file name", s.ErrorText.CStr());
}

}  // namespace
}  // namespace tavrel
