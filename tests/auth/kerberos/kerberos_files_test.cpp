// The krb5.conf, keytab and credential cache readers: files written by MIT Kerberos itself (a
// throwaway realm made by tests/peers/kdc_realm.sh with kdb5_util, kadmin.local, krb5kdc and
// kinit) and hand-made images for the cases MIT does not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "auth/kerberos/credentials_cache.h"
#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "auth/kerberos/keytab.h"
#include "auth/kerberos/krb5_config.h"
#include "core/codec/hex.h"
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
    // The KDC serves until the suite ends: kvno and kinit of the tests talk to it.
    port_ = test::PeerLines(*dir_, "grep -o '127.0.0.1:[0-9]*' " + dir_->Unix("krb5.conf"));
  }
  static void TearDownTestSuite() {
    const std::vector<std::string> pid = test::PeerLines(*dir_, "cat " + dir_->Unix("kdc.pid"));
    if (!pid.empty()) test::RunPeerCommand("kill " + pid[0]);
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

// A program of the realm with its output lines (stderr dropped).
std::vector<std::string> RealmLines(const test::PeerDir& dir, const std::string& command) {
  return test::PeerLines(dir, "export KRB5_CONFIG=" + dir.Unix("krb5.conf") + " KRB5_KDC_PROFILE=" +
                                  dir.Unix("kdc.conf") + "; (" + command + ") 2>/dev/null");
}

// The entries of a keytab as MIT's klist lists them: "kvno principal type key" items, the type
// as its number.
std::vector<std::string> KlistKeytab(const test::PeerDir& dir, const std::string& file) {
  const struct {
    const char* name;
    int type;
  } kNames[] = {{"(aes256-cts-hmac-sha1-96)", 18},
                {"(aes128-cts-hmac-sha1-96)", 17},
                {"(aes128-cts-hmac-sha256-128)", 19},
                {"(aes256-cts-hmac-sha384-192)", 20},
                {"(DEPRECATED:arcfour-hmac)", 23}};
  std::vector<std::string> out;
  for (const std::string& line : RealmLines(dir, "klist -k -e -K " + dir.Unix(file))) {
    std::istringstream fields(line);
    std::string kvno, principal, type, key;
    if (!(fields >> kvno >> principal >> type >> key) || key.size() < 5) continue;
    for (const auto& n : kNames)
      if (type == n.name)
        out.push_back(kvno + " " + principal + " " + std::to_string(n.type) + " " +
                      key.substr(3, key.size() - 4));
  }
  return out;
}

std::vector<std::string> OurKeytab(const Keytab& keytab) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < keytab.Entries.Count(); ++i) {
    const KeytabEntry& e = *keytab.Entries.GetAt(i);
    std::string name;
    for (int32_t c = 0; c < e.Components.Count(); ++c) {
      if (c) name += '/';
      name += e.Components.Item(c);
    }
    TextString key;
    HexEncode(key, e.Key.CStr(), e.Key.Length());
    out.push_back(std::to_string(e.KeyVersion()) + " " + name + "@" + e.Realm.CStr() + " " +
                  std::to_string(e.KeyType) + " " + key.CStr());
  }
  return out;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keytabs written by kadmin's ktadd (two key versions, several types each), by ktutil from a
// password, and with the holes ktremove leaves; klist -k is the oracle of every entry.
TEST_F(MITRealm, KeytabsOfKtaddKtutilAndKtremove) {
  const std::string multi = dir_->Unix("multi.keytab");
  ASSERT_FALSE(RealmLines(*dir_, "kadmin.local -r EXAMPLE.COM -q 'ktadd -k " + multi +
                                     " -e aes256-cts-hmac-sha1-96:normal,arcfour-hmac:normal "
                                     "HTTP/web.example.com'")
                   .empty());
  RealmLines(*dir_, "kadmin.local -r EXAMPLE.COM -q 'ktadd -k " + multi +
                        " -e aes128-cts-hmac-sha256-128:normal,aes256-cts-hmac-sha384-192:normal,"
                        "aes256-cts-hmac-sha1-96:normal HTTP/web.example.com'");
  Keytab keytab;
  keytab.FileName.AssignCStr(dir_->Host("multi.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(keytab, 0));
  const std::vector<std::string> listed = KlistKeytab(*dir_, "multi.keytab");
  ASSERT_EQ(5u, listed.size());
  EXPECT_EQ(listed, OurKeytab(keytab));
  const int32_t newer = keytab.Entries.GetAt(4)->KeyVersion();
  EXPECT_EQ(newer - 1, keytab.Entries.GetAt(0)->KeyVersion());
  // Type 18 twice: the key version chooses, without one the first in the file.
  ASSERT_TRUE(keytab.SelectEntry(18, "EXAMPLE.COM", newer));
  EXPECT_TRUE(keytab.SelectedKey.Equals(keytab.Entries.GetAt(4)->Key));
  ASSERT_TRUE(keytab.SelectEntry(18, "EXAMPLE.COM", 0));
  EXPECT_TRUE(keytab.SelectedKey.Equals(keytab.Entries.GetAt(0)->Key));
  ASSERT_TRUE(keytab.SelectEntry(20, "", 0));
  EXPECT_STREQ("HTTP/web.example.com", keytab.SelectedPrincipal.CStr());

  // ktremove of the older version leaves holes (negative sizes) in place of its entries.
  RealmLines(*dir_, "kadmin.local -r EXAMPLE.COM -q 'ktremove -k " + multi +
                        " HTTP/web.example.com " + std::to_string(newer - 1) + "'");
  const std::string image = FileBytes(dir_->Host("multi.keytab"));
  ASSERT_GE(image.size(), 6u);
  EXPECT_EQ(0xFF, static_cast<uint8_t>(image[2]));  // the first entry is a hole now
  Keytab holes;
  holes.FileName.AssignCStr(dir_->Host("multi.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(holes, 0));
  const std::vector<std::string> left = KlistKeytab(*dir_, "multi.keytab");
  ASSERT_EQ(3u, left.size());
  EXPECT_EQ(left, OurKeytab(holes));
  EXPECT_FALSE(holes.SelectEntry(23, "", 0));
  // Every cut of that file: the entries read so far are the first ones, whole; a cut inside a
  // hole or an entry fails.
  const std::vector<std::string> all = OurKeytab(holes);
  for (size_t cut = 2; cut < image.size(); ++cut) {
    Keytab part;
    const int rc = part.Load(ByteString(image.data(), static_cast<int32_t>(cut)));
    const std::vector<std::string> read = OurKeytab(part);
    ASSERT_LE(read.size(), all.size()) << cut;
    EXPECT_TRUE(std::equal(read.begin(), read.end(), all.begin())) << cut;
    if (rc == 0) {
      EXPECT_LT(read.size(), all.size()) << cut;  // only whole entries end a file
    }
  }

  // ktutil's entries from a password: key version 7, the realm's salt.
  WriteText(dir_->Host("ktutil.in"),
            "addent -password -p alice@EXAMPLE.COM -k 7 -e aes256-cts-hmac-sha1-96\nalice-pw\n"
            "addent -password -p alice@EXAMPLE.COM -k 7 -e arcfour-hmac\nalice-pw\nwkt " +
                dir_->Unix("pw.keytab") + "\n");
  RealmLines(*dir_, "ktutil < " + dir_->Unix("ktutil.in"));
  Keytab password;
  password.FileName.AssignCStr(dir_->Host("pw.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(password, 0));
  const std::vector<std::string> made = KlistKeytab(*dir_, "pw.keytab");
  ASSERT_EQ(2u, made.size());
  EXPECT_EQ(made, OurKeytab(password));
  ByteString aes, rc4;
  ASSERT_EQ(0, StringToKey(18, ByteString("alice-pw"), ByteString("EXAMPLE.COMalice"), ByteString(),
                           aes, nullptr));
  ASSERT_EQ(0, StringToKey(23, ByteString(std::string("a\0l\0i\0c\0e\0-\0p\0w\0", 16).data(), 16),
                           ByteString(), ByteString(), rc4, nullptr));
  EXPECT_TRUE(aes.Equals(password.Entries.GetAt(0)->Key));
  EXPECT_TRUE(rc4.Equals(password.Entries.GetAt(1)->Key));
  EXPECT_EQ(7, password.Entries.GetAt(1)->KeyVersion());

  // The same entries as a version-1 file: big-endian as before, no name type, the realm counted
  // among the components.
  const std::string v2 = FileBytes(dir_->Host("pw.keytab"));
  std::string v1 = "\x05\x01";
  for (size_t at = 2; at + 4 <= v2.size();) {
    const uint32_t size = static_cast<uint8_t>(v2[at]) << 24 |
                          static_cast<uint8_t>(v2[at + 1]) << 16 |
                          static_cast<uint8_t>(v2[at + 2]) << 8 | static_cast<uint8_t>(v2[at + 3]);
    std::string body = v2.substr(at + 4, size);
    body[1] = static_cast<char>(body[1] + 1);  // count 1 -> 2
    // Name type sits after the count, the realm and the single component.
    const size_t realmEnd =
        2 + 2 + (static_cast<uint8_t>(body[2]) << 8 | static_cast<uint8_t>(body[3]));
    const size_t nameEnd =
        realmEnd + 2 +
        (static_cast<uint8_t>(body[realmEnd]) << 8 | static_cast<uint8_t>(body[realmEnd + 1]));
    body.erase(nameEnd, 4);
    Image entry;
    entry.U32(static_cast<uint32_t>(body.size())).Raw(body);
    v1 += entry.bytes;
    at += 4 + size;
  }
  Keytab old;
  ASSERT_EQ(0, old.Load(ByteString(v1.data(), static_cast<int32_t>(v1.size()))));
  ASSERT_EQ(2, old.Entries.Count());
  EXPECT_EQ(1, old.Version);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(0, old.Entries.GetAt(i)->NameType);
    EXPECT_TRUE(old.Entries.GetAt(i)->Key.Equals(password.Entries.GetAt(i)->Key));
    EXPECT_EQ(7, old.Entries.GetAt(i)->KeyVersion());
    EXPECT_STREQ("alice", old.Entries.GetAt(i)->Components.Item(0));
  }
}

// Caches written by MIT's tools: kvno adds the service ticket after the ticket-granting ticket,
// a "DIR:" collection holds a cache per user with kswitch naming the primary one, and a cache
// patched to version 0x0503 is refused with its version.
TEST_F(MITRealm, CachesOfKvnoKswitchAndOlderVersions) {
  const std::string cache = dir_->Unix("kvno.ccache");
  ASSERT_FALSE(RealmLines(*dir_, "kinit -k -t " + dir_->Unix("user.keytab") + " -c FILE:" + cache +
                                     " user && kvno -c FILE:" + cache +
                                     " HTTP/web.example.com && echo done")
                   .empty());
  std::vector<std::string> servers;
  for (const std::string& line : RealmLines(*dir_, "klist -c FILE:" + cache)) {
    std::istringstream fields(line);
    std::string a, b, c, d, server;
    if (fields >> a >> b >> c >> d >> server && server.find('@') != std::string::npos)
      servers.push_back(server);
  }
  ASSERT_EQ(2u, servers.size());
  CCacheCredentialList list;
  TextString error;
  ASSERT_EQ(0, ReadCredentialsCacheFile(dir_->Host("kvno.ccache").c_str(), 0, list, error))
      << error.CStr();
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ(servers[0], list.GetAt(0)->Server.CStr());
  EXPECT_EQ(servers[1], list.GetAt(1)->Server.CStr());
  EXPECT_STREQ("HTTP/web.example.com@EXAMPLE.COM", list.GetAt(1)->Server.CStr());
  EXPECT_STREQ("user@EXAMPLE.COM", list.GetAt(1)->Client.CStr());
  // The run takes the ticket-granting ticket, not the service ticket.
  KerberosSession session;
  ASSERT_EQ(0, session.LoadCredentialsCache(dir_->Host("kvno.ccache").c_str()));
  EXPECT_TRUE(session.Ticket.Equals(list.GetAt(0)->Ticket));

  // The same cache as version 0x0503: no header, else as 0x0504.
  std::string image = FileBytes(dir_->Host("kvno.ccache"));
  ASSERT_GT(image.size(), 4u);
  const size_t header = static_cast<uint8_t>(image[2]) << 8 | static_cast<uint8_t>(image[3]);
  image = std::string("\x05\x03", 2) + image.substr(4 + header);
  EXPECT_EQ(202, ReadCredentialsCache(ByteString(image.data(), static_cast<int32_t>(image.size())),
                                      list, error));
  EXPECT_STREQ("Unsupported Credential Cache version: 1283", error.CStr());
  // Every cut of kvno's cache is refused or keeps fewer credentials.
  const std::string whole = FileBytes(dir_->Host("kvno.ccache"));
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    CCacheCredentialList part;
    const int rc =
        ReadCredentialsCache(ByteString(whole.data(), static_cast<int32_t>(cut)), part, error);
    EXPECT_TRUE(rc == 202 || (rc == 0 && part.Count() < 2)) << cut << " " << rc;
  }

  // A collection: user's cache, then bob's beside it; kswitch picks the primary.
  const std::string collection = "DIR:" + dir_->Unix("collection");
  test::RunPeerCommand("mkdir -p " + dir_->Unix("collection"));
  ASSERT_FALSE(RealmLines(*dir_, "env KRB5CCNAME=" + collection + " sh -c 'kinit -k -t " +
                                     dir_->Unix("user.keytab") +
                                     " user && echo preauth-secret | kinit bob && echo done'")
                   .empty());
  const std::string ours = "DIR:" + dir_->Host("collection");
  for (const char* user : {"user", "bob", "user"}) {
    SCOPED_TRACE(user);
    RealmLines(*dir_, "env KRB5CCNAME=" + collection + " kswitch -p " + user);
    const std::vector<std::string> primary =
        RealmLines(*dir_, "env KRB5CCNAME=" + collection + " klist");
    ASSERT_GE(primary.size(), 2u);
    EXPECT_EQ("Default principal: " + std::string(user) + "@EXAMPLE.COM", primary[1]);
    KerberosSession fromPrimary;
    ASSERT_EQ(0, fromPrimary.LoadCredentialsCache(ours.c_str())) << fromPrimary.ErrorText.CStr();
    EXPECT_STREQ(user, fromPrimary.UserName.CStr());
    EXPECT_EQ(0x61, fromPrimary.Ticket.Bytes()[0]);
  }
  // With the user set, that user's cache whatever the primary.
  KerberosSession bob;
  ASSERT_EQ(0, bob.SetUserPrincipal("bob@EXAMPLE.COM"));
  ASSERT_EQ(0, bob.LoadCredentialsCache(ours.c_str()));
  EXPECT_STREQ("bob", bob.UserName.CStr());
  EXPECT_FALSE(bob.SessionKey.IsEmpty());
}

// Nested groups inside a realm (MIT's own krb5.conf has them): MIT finds the KDC named after
// the group, and so do we; the group makes no realm of its own.
TEST_F(MITRealm, NestedGroupsOfKrb5Conf) {
  std::string conf = FileBytes(dir_->Host("krb5.conf"));
  const std::string kdcLine = "kdc = " + port_.at(0);
  const size_t at = conf.find(kdcLine);
  ASSERT_NE(std::string::npos, at);
  conf.replace(at, kdcLine.size(),
               "kdc = 127.0.0.1:1\n    auth_to_local_names = {\n      alice = user\n"
               "      inner = {\n        kdc = 127.0.0.1:2\n      }\n    }\n    " +
                   kdcLine + "\n    default_domain = example.com");
  WriteText(dir_->Host("nested.conf"), conf);
  const std::vector<std::string> mit = test::PeerLines(
      *dir_, "KRB5_CONFIG=" + dir_->Unix("nested.conf") + " kinit -k -t " +
                 dir_->Unix("user.keytab") + " -c FILE:" + dir_->Unix("nested.ccache") +
                 " user 2>/dev/null && echo done");
  ASSERT_EQ(std::vector<std::string>{"done"}, mit);
  Krb5Config config;
  ASSERT_EQ(0, config.Parse(dir_->Host("nested.conf").c_str())) << config.LastErrorText.CStr();
  ASSERT_EQ(1, config.Realms.Count());
  StringList kdcs;
  ASSERT_EQ(0, config.GetKDCs("EXAMPLE.COM", kdcs));
  ASSERT_EQ(2, kdcs.Count());
  EXPECT_STREQ("127.0.0.1:1", kdcs.Item(0));
  EXPECT_EQ(port_[0], kdcs.Item(1));
  EXPECT_STREQ("example.com", config.Realms.GetAt(0)->defaultDomain.CStr());
  EXPECT_EQ(2, config.DomainRealms.Count() / 2);

  // Every cut of the file: read or refused, never more realms or other KDCs than the whole.
  for (size_t cut = 0; cut < conf.size(); ++cut) {
    WriteText(dir_->Host("cut.conf"), conf.substr(0, cut));
    Krb5Config part;
    const int rc = part.Parse(dir_->Host("cut.conf").c_str());
    EXPECT_TRUE(rc == 0 || rc == 202) << cut;
    ASSERT_LE(part.Realms.Count(), 1) << cut;
    StringList some;
    ASSERT_EQ(0, part.GetKDCs("EXAMPLE.COM", some));
    for (int32_t i = 0; i < some.Count(); ++i)
      EXPECT_EQ(0, std::string(kdcs.Item(i)).rfind(some.Item(i), 0)) << cut;
  }
  // A nested group in [capaths] is passed over in the same way.
  WriteText(dir_->Host("capaths.conf"),
            "[capaths]\nA.EXAMPLE = {\n  B.EXAMPLE = .\n  group = {\n    C.EXAMPLE = D\n  }\n"
            "  E.EXAMPLE = F\n}\n");
  ASSERT_EQ(0, config.Parse(dir_->Host("capaths.conf").c_str()));
  ASSERT_EQ(1, config.Capaths.Count());
  ASSERT_EQ(2, config.Capaths.GetAt(0)->keys.Count());
  EXPECT_STREQ("E.EXAMPLE", config.Capaths.GetAt(0)->keys.Item(1));
  EXPECT_STREQ("F", config.Capaths.GetAt(0)->values.Item(1));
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
