// The KDC exchange against MIT's krb5kdc: the AS-REQ and TGS-REQ the client builds go to a real
// KDC of a throwaway realm (tests/peers/kdc_realm.sh) over UDP and TCP on loopback
// (tests/peers/kdc_send.py carries the bytes), and its replies are read back: tickets, session
// keys, KRB-ERRORs. The service ticket is opened with the service's own keytab.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "auth/kerberos/credentials_cache.h"
#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "core/codec/hex.h"
#include "platform/clock.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

std::string Source(const std::string& relative) {
  return std::string(TAVREL_SOURCE_DIR) + "/" + relative;
}

// A session that keeps its log lines.
class TestSession : public KerberosSession {
 public:
  int LogSink(int32_t, const char* text, const char*) override {
    lines += text;
    lines += "\n";
    return 0;
  }
  std::string lines;
};

std::string Text(const ByteString& b) {
  return std::string(b.CStr(), static_cast<size_t>(b.Length()));
}

class MITKDC : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("kerberos-kdc");
    const std::vector<std::string> started = test::PeerLines(
        *dir_, "bash " + Source("tests/peers/kdc_realm.sh") + " " + dir_->unix + " auto");
    if (started.size() == 1) {
      const auto space = started[0].find(' ');
      pid_ = new std::string(started[0].substr(0, space));
      port_ = new std::string(started[0].substr(space + 1));
    }
  }
  static void TearDownTestSuite() {
    if (pid_) test::RunPeerCommand("kill " + *pid_);
    delete pid_;
    delete port_;
    delete dir_;
    pid_ = port_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(port_) << "MIT Kerberos (krb5-kdc, krb5-user) could not start the realm";
  }

  // The user, password and offer of a session: 0 or the first failing setter's code.
  static int Prepare(KerberosSession& session, const char* principal, const char* password,
                     const char* types) {
    if (int rc = session.SetUserPrincipal(principal)) return rc;
    session.Password.AssignCStr(password);
    return session.SetEncryptionTypes(types);
  }

  // Sends a request, returns the KDC's answer (empty when none came).
  static ByteString Send(const ByteString& request, const char* proto) {
    return SendTo(*port_, request, proto);
  }
  static ByteString SendTo(const std::string& port, const ByteString& request, const char* proto) {
    {
      std::ofstream out(dir_->Host("request.bin"), std::ios::binary);
      out.write(request.CStr(), request.Length());
    }
    std::remove(dir_->Host("reply.bin").c_str());
    if (test::RunPeerCommand("python3 " + Source("tests/peers/kdc_send.py") + " " + port + " " +
                             proto + " " + dir_->Unix("request.bin") + " " +
                             dir_->Unix("reply.bin")) != 0)
      return ByteString();
    std::ifstream in(dir_->Host("reply.bin"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ByteString(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  static void WriteFile(const std::string& name, const ByteString& bytes) {
    {
      std::ofstream out(dir_->Host(name + ".tmp"), std::ios::binary);
      out.write(bytes.CStr(), bytes.Length());
    }
    // Windows renames over no existing file.
    std::remove(dir_->Host(name).c_str());
    std::rename(dir_->Host(name + ".tmp").c_str(), dir_->Host(name).c_str());
  }
  static ByteString ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ByteString(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // A file the peer writes whole; empty when it did not come within 30 seconds.
  static ByteString WaitFile(const std::string& name) {
    for (int i = 0; i < 1500; ++i) {
      std::ifstream in(dir_->Host(name), std::ios::binary);
      if (in) {
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        return ByteString(bytes.data(), static_cast<int32_t>(bytes.size()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ByteString();
  }
  // MIT's GSS-API mechanism in the background, as initiator or acceptor (tests/peers/gss_peer.py).
  // Environment settings of prefix (a moved clock, another krb5.conf) win over the usual ones.
  static void StartGSSPeer(const char* mode, const std::string& prefix = "") {
    for (const char* name : {"ap_req", "ap_rep", "acceptor_subkey", "py_wrap", "py_mic", "our_wrap",
                             "our_mic", "result", "our_ap_req", "py_ap_rep"})
      std::remove(dir_->Host(name).c_str());
    test::RunPeerCommand("KRB5_CONFIG=" + dir_->Unix("krb5.conf") + " KRB5CCNAME=FILE:" +
                         dir_->Unix("ccache") + " KRB5_KTNAME=FILE:" + dir_->Unix("http.keytab") +
                         " " + prefix + "/usr/bin/python3 " + Source("tests/peers/gss_peer.py") +
                         " " + dir_->unix + " " + mode + " > " + dir_->Unix("gss.log") + " 2>&1 &");
  }

  // The AS exchange of a run: a first request, and a second one with pre-authentication when
  // the KDC asks for it. The result of the last parse.
  static int AuthenticateAS(KerberosSession& session, const char* proto) {
    ByteString request;
    bool first = true;
    for (int round = 0; round < 3; ++round) {
      session.State = 1;
      if (int rc = session.BuildKDCRequest(10, request, first)) return rc;
      first = false;
      const ByteString reply = Send(request, proto);
      if (reply.IsEmpty()) return -1;
      const int rc = session.ParseKDCReply(reply);
      if (rc || session.State != 5) return rc;
    }
    return -2;
  }

  static int RequestServiceTicket(KerberosSession& session, const char* spn, const char* proto) {
    session.SPN.AssignCStr(spn);
    session.State = 3;
    ByteString request;
    if (int rc = session.BuildKDCRequest(12, request, false)) return rc;
    const ByteString reply = Send(request, proto);
    if (reply.IsEmpty()) return -1;
    return session.ParseKDCReply(reply);
  }

  // The per-message tokens with gss_peer.py once its context is complete: its Wrap and MIC open
  // with session, ours (handed back for their flags) open on its side.
  static ::testing::AssertionResult TradeTokens(KerberosSession& session, ByteString& ours,
                                                ByteString& ourMic) {
    ByteString message;
    if (int rc = session.GSSUnwrap(WaitFile("py_wrap"), message))
      return ::testing::AssertionFailure() << "unwrap " << rc << " " << session.ErrorText.CStr();
    if (Text(message) != "message from MIT")
      return ::testing::AssertionFailure() << "unwrapped " << Text(message);
    if (int rc = session.GSSVerifyMIC(WaitFile("py_mic"), ByteString("signed by MIT")))
      return ::testing::AssertionFailure() << "MIC " << rc << " " << session.ErrorText.CStr();
    if (session.GSSWrap(ByteString("message from us"), ours) ||
        session.GSSGetMIC(ByteString("signed by us"), ourMic))
      return ::testing::AssertionFailure() << "ours: " << session.ErrorText.CStr();
    WriteFile("our_wrap", ours);
    WriteFile("our_mic", ourMic);
    const std::string result = Text(WaitFile("result"));
    if (result != "unwrap:message from us\nmic:ok\n")
      return ::testing::AssertionFailure() << "peer: " << result;
    return ::testing::AssertionSuccess();
  }

  static test::PeerDir* dir_;
  static std::string* pid_;
  static std::string* port_;
};
test::PeerDir* MITKDC::dir_ = nullptr;
std::string* MITKDC::pid_ = nullptr;
std::string* MITKDC::port_ = nullptr;

// What a service sees in a ticket: the session key and the client, from the EncTicketPart
// opened with the service key.
struct TicketContent {
  int32_t keyType = 0;
  ByteString key;
  std::string client;
  std::string realm;
};

::testing::AssertionResult OpenTicket(const ByteString& ticket, const Keytab& keytab,
                                      TicketContent& out) {
  Asn1Element fields;
  if (OpenKerberosMessage(ticket, 0x61, fields) || fields.ChildCount() != 4)
    return ::testing::AssertionFailure() << "not a Ticket";
  ByteString encPart;
  EncryptedDataRecord record;
  if (ReadExplicitElement(fields.GetChild(3), encPart) || DecodeEncryptedData(encPart, record))
    return ::testing::AssertionFailure() << "no enc-part";
  const KeytabEntry* entry = nullptr;
  for (int32_t i = 0; i < keytab.Entries.Count(); ++i)
    if (keytab.Entries.GetAt(i)->KeyType == record.EncryptionType) entry = keytab.Entries.GetAt(i);
  if (!entry) return ::testing::AssertionFailure() << "no key of type " << record.EncryptionType;
  ByteString plaintext;
  TextString error;
  if (int rc =
          KerberosDecrypt(record.EncryptionType, record.Cipher, entry->Key, 2, plaintext, &error))
    return ::testing::AssertionFailure() << rc << " " << error.CStr();
  Asn1Element part;
  if (OpenKerberosMessage(plaintext, 0x63, part))
    return ::testing::AssertionFailure() << "not an EncTicketPart";
  ByteString keyElement, realm, name;
  StringList components;
  int32_t nameType = 0;
  if (ReadExplicitElement(part.GetChild(1), keyElement) ||
      DecodeEncryptionKey(keyElement, out.keyType, out.key, nullptr) ||
      ReadExplicitContent(part.GetChild(2), realm) || ReadExplicitElement(part.GetChild(3), name) ||
      DecodePrincipalName(name, nameType, components, nullptr) || components.Count() != 1)
    return ::testing::AssertionFailure() << "EncTicketPart fields";
  out.realm.assign(realm.CStr(), static_cast<size_t>(realm.Length()));
  out.client = components.Item(0);
  return ::testing::AssertionSuccess();
}

struct Offer {
  const char* types;
  int32_t sessionType;  // the type the KDC answers with
  const char* proto;
};

TEST_F(MITKDC, PasswordTicketThenServiceTicketThatTheServiceKeytabOpens) {
  const Offer offers[] = {
      {"aes256-cts-hmac-sha1-96", 18, "udp"},
      {"aes128-cts-hmac-sha1-96", 17, "tcp"},
      {"aes128-cts-hmac-sha256-128", 19, "udp"},
      {"aes256-cts-hmac-sha384-192", 20, "tcp"},
      // The default offer des-cbc-md5, rc4-hmac, aes128-cts-hmac-sha1-96: MIT 1.20 has no DES
      // and issues no rc4-hmac session key, and answers with the third.
      {"*", 17, "tcp"},
  };
  Keytab service;
  service.FileName.AssignCStr(dir_->Host("http.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(service, 0));
  for (const Offer& offer : offers) {
    SCOPED_TRACE(std::string(offer.types) + " " + offer.proto);
    TestSession session;
    session.LogLevel = 2;
    ASSERT_EQ(0, Prepare(session, "user@EXAMPLE.COM", "secret", offer.types));
    ASSERT_EQ(0, AuthenticateAS(session, offer.proto)) << session.ErrorText.CStr();
    EXPECT_EQ(offer.sessionType, session.CurrentEncryptionType);
    EXPECT_EQ(EncryptionTypeKeyLength(offer.sessionType), session.SessionKey.Length());
    EXPECT_EQ(0x61, session.Ticket.Bytes()[0]);
    EXPECT_NE(std::string::npos, session.lines.find("Decrypting Encrypted AS Reply Part"));
    EXPECT_NE(std::string::npos, session.lines.find("Encryption type: "));

    const ByteString tgtKey(session.SessionKey);
    ASSERT_EQ(0, RequestServiceTicket(session, "HTTP/web.example.com", offer.proto))
        << session.ErrorText.CStr();
    EXPECT_FALSE(session.SessionKey.Equals(tgtKey));
    TicketContent content;
    ASSERT_TRUE(OpenTicket(session.Ticket, service, content));
    EXPECT_EQ(session.CurrentEncryptionType, content.keyType);
    EXPECT_TRUE(content.key.Equals(session.SessionKey));
    EXPECT_EQ("user", content.client);
    EXPECT_EQ("EXAMPLE.COM", content.realm);
  }
  // rc4-hmac alone: the user has such a key, but MIT 1.20 grants no rc4-hmac session key.
  TestSession rc4;
  ASSERT_EQ(0, Prepare(rc4, "user@EXAMPLE.COM", "secret", "rc4-hmac"));
  EXPECT_EQ(952, AuthenticateAS(rc4, "udp"));
  EXPECT_STREQ(
      "Received KRB-ERROR response. Error Code: 0xe (KDC_ERR_ETYPE_NOSUPP). KDC has no support "
      "for encryption type.",
      rc4.ErrorText.CStr());
}

TEST_F(MITKDC, PreauthenticationRequiredThenEncryptedTimestamp) {
  for (const char* proto : {"udp", "tcp"}) {
    SCOPED_TRACE(proto);
    TestSession session;
    session.LogLevel = 2;
    ASSERT_EQ(0, Prepare(session, "bob@EXAMPLE.COM", "preauth-secret",
                         "aes128-cts-hmac-sha256-128,aes256-cts-hmac-sha1-96"));
    ByteString request;
    session.State = 1;
    ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
    const ByteString error = Send(request, proto);
    ASSERT_FALSE(error.IsEmpty());
    EXPECT_EQ(0x7E, error.Bytes()[0]);
    // KRB-ERROR 25 with MIT's ETYPE-INFO2: the first offered type and the realm's salt.
    ASSERT_EQ(0, session.ParseKDCReply(error)) << session.ErrorText.CStr();
    EXPECT_EQ(5, session.State);
    EXPECT_EQ(19, session.CurrentEncryptionType);
    EXPECT_STREQ("EXAMPLE.COMbob", session.Salt.CStr());
    EXPECT_NE(std::string::npos,
              session.lines.find("Error: KDC_ERR_PREAUTH_REQUIRED : Additional preauthentication "
                                 "required"));
    session.State = 1;
    ASSERT_EQ(0, session.BuildKDCRequest(10, request, false));
    ASSERT_EQ(0, session.ParseKDCReply(Send(request, proto))) << session.ErrorText.CStr();
    EXPECT_EQ(1, session.State);
    EXPECT_EQ(19, session.CurrentEncryptionType);
    ASSERT_EQ(0, RequestServiceTicket(session, "HTTP/web.example.com", proto))
        << session.ErrorText.CStr();
  }
}

// impacket's ASN.1 schema of Kerberos reads what the client builds: both AS-REQs of a
// pre-authenticated run (the encrypted timestamp opened with the user's key), the TGS-REQ (its
// PA-TGS-REQ carries the ticket-granting ticket and an authenticator whose checksum covers the
// request body) and the service AP-REQ with its authenticator.
TEST_F(MITKDC, ImpacketReadsOurRequests) {
  auto fields = [](const std::string& kind, const ByteString& message, int32_t keyType,
                   const ByteString& key, const ByteString& ticket) {
    WriteFile("message.bin", message);
    std::string command = "/usr/bin/python3 " + Source("tests/peers/krb_asn1_peer.py") + " " +
                          kind + " " + dir_->Unix("message.bin");
    if (!key.IsEmpty()) {
      TextString hex;
      HexEncode(hex, key.CStr(), key.Length());
      command += " " + std::to_string(keyType) + " " + hex.CStr();
    }
    if (!ticket.IsEmpty()) {
      WriteFile("ticket.bin", ticket);
      command += " " + dir_->Unix("ticket.bin");
    }
    std::map<std::string, std::string> out;
    for (const std::string& line : test::PeerLines(*dir_, command)) {
      const auto equals = line.find('=');
      if (equals != std::string::npos) out[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return out;
  };
  TestSession session;
  ASSERT_EQ(0, Prepare(session, "bob@EXAMPLE.COM", "preauth-secret",
                       "aes256-cts-hmac-sha1-96,aes128-cts-hmac-sha1-96"));
  session.IncludePAC = 1;
  ByteString request;
  session.State = 1;
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
  auto first = fields("as", request, 0, ByteString(), ByteString());
  ASSERT_FALSE(first.empty()) << "python3-impacket is needed";
  EXPECT_EQ("0", first["rest"]);
  EXPECT_EQ("5", first["pvno"]);
  EXPECT_EQ("10", first["msg-type"]);
  EXPECT_EQ("1:bob", first["cname"]);
  EXPECT_EQ("EXAMPLE.COM", first["realm"]);
  EXPECT_EQ("2:krbtgt/EXAMPLE.COM", first["sname"]);
  EXPECT_EQ("18,17", first["etype"]);
  EXPECT_EQ(std::to_string(session.RequestNonce), first["nonce"]);
  EXPECT_EQ("128", first["padata"]);
  EXPECT_EQ("1", first["include-pac"]);

  const ByteString error = Send(request, "udp");
  // MIT's KRB-ERROR 25 offers FAST, ETYPE-INFO2, the encrypted timestamp and a cookie; the
  // client walks them all.
  auto asked = fields("error", error, 0, ByteString(), ByteString());
  EXPECT_EQ("25", asked["error-code"]);
  EXPECT_EQ("136,19,2,133", asked["e-data"]);
  ASSERT_EQ(0, session.ParseKDCReply(error)) << session.ErrorText.CStr();
  ASSERT_EQ(5, session.State);
  session.State = 1;
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, false));
  ByteString userKey;
  ASSERT_EQ(0, StringToKey(18, ByteString("preauth-secret"), ByteString("EXAMPLE.COMbob"),
                           ByteString(), userKey, nullptr));
  auto second = fields("as", request, 18, userKey, ByteString());
  EXPECT_EQ("2,128", second["padata"]);
  EXPECT_EQ("18", second["timestamp-etype"]);
  EXPECT_EQ("1", second["timestamp-skew-ok"]);
  EXPECT_EQ("", second["pausec-ok"]);  // no pausec
  EXPECT_EQ(std::to_string(session.RequestNonce), second["nonce"]);
  ASSERT_EQ(0, session.ParseKDCReply(Send(request, "udp"))) << session.ErrorText.CStr();

  const ByteString tgt(session.Ticket), tgtKey(session.SessionKey);
  const int32_t tgtType = session.CurrentEncryptionType;
  session.SPN.AssignCStr("HTTP/web.example.com");
  session.State = 3;
  ASSERT_EQ(0, session.BuildKDCRequest(12, request, false));
  auto tgs = fields("tgs", request, tgtType, tgtKey, tgt);
  EXPECT_EQ("0", tgs["rest"]);
  EXPECT_EQ("12", tgs["msg-type"]);
  EXPECT_EQ("1", tgs["padata"]);  // the PAC is asked for in the AS-REQ only
  EXPECT_EQ("0:HTTP/web.example.com", tgs["sname"]);
  EXPECT_EQ("19700101000000Z", tgs["till"]);
  EXPECT_EQ("5", tgs["pvno-ap"]);
  EXPECT_EQ("14", tgs["msg-type-ap"]);
  EXPECT_EQ("1", tgs["ticket-same"]);
  EXPECT_EQ("5", tgs["authenticator-vno"]);
  EXPECT_EQ("EXAMPLE.COM", tgs["crealm"]);
  EXPECT_EQ("1:bob", tgs["cname"]);
  EXPECT_EQ("1", tgs["ctime-skew-ok"]);
  EXPECT_EQ("1", tgs["cusec-ok"]);
  EXPECT_EQ("1", tgs["body-checksum-ok"]);
  ASSERT_EQ(0, session.ParseKDCReply(Send(request, "udp"))) << session.ErrorText.CStr();

  session.GSSChecksum.AssignCStr(
      "10000000"
      "00000000000000000000000000000000"
      "32000000");
  ByteString apRequest;
  ASSERT_EQ(0, session.BuildAPRequest(apRequest, ByteString(), false));
  auto ap =
      fields("ap", apRequest, session.CurrentEncryptionType, session.SessionKey, ByteString());
  EXPECT_EQ("0", ap["rest"]);
  EXPECT_EQ("5", ap["pvno"]);
  EXPECT_EQ("14", ap["msg-type"]);
  EXPECT_EQ("EXAMPLE.COM", ap["ticket-realm"]);
  EXPECT_EQ("HTTP/web.example.com", ap["ticket-sname"]);
  EXPECT_EQ("1:bob", ap["cname"]);
  EXPECT_EQ("1", ap["ctime-skew-ok"]);
  EXPECT_EQ("32771", ap["cksumtype"]);  // the GSS checksum of RFC 4121 section 4.1.1
  EXPECT_EQ("16", ap["gss-checksum-length"]);
  EXPECT_EQ("50", ap["gss-flags"]);
  EXPECT_EQ("18:32", ap["subkey"]);
  EXPECT_EQ("yes", ap["seq-number"]);
}

// Replies of the real KDC changed the way a KDC of another make answers them
// (tests/peers/krb_reply_editor.py): an AS-REP without padata, a KRB-ERROR 25 without e-data,
// and one whose ETYPE-INFO2 names another type and salt than the client's first.
TEST_F(MITKDC, RepliesOfAnotherMake) {
  auto edit = [](const ByteString& reply, const std::string& edits) {
    WriteFile("original.bin", reply);
    std::remove(dir_->Host("edited.bin").c_str());
    test::RunPeerCommand("/usr/bin/python3 " + Source("tests/peers/krb_reply_editor.py") + " " +
                         dir_->Unix("original.bin") + " " + dir_->Unix("edited.bin") + " " + edits);
    return ReadAll(dir_->Host("edited.bin"));
  };
  auto start = [](TestSession& bob, const char* types) {
    EXPECT_EQ(0, bob.SetUserPrincipal("bob@EXAMPLE.COM"));
    bob.Password.AssignCStr("preauth-secret");
    EXPECT_EQ(0, bob.SetEncryptionTypes(types));
    ByteString request;
    bob.State = 1;
    EXPECT_EQ(0, bob.BuildKDCRequest(10, request, true));
    return Send(request, "udp");
  };
  {
    // No e-data: the second AS-REQ goes out with rc4-hmac, no type being known.
    TestSession bob;
    const ByteString error = start(bob, "aes256-cts-hmac-sha1-96");
    const ByteString bare = edit(error, "drop:12");
    ASSERT_FALSE(bare.IsEmpty()) << "python3 is needed";
    ASSERT_LT(bare.Length(), error.Length());
    EXPECT_EQ(-1, bob.CurrentEncryptionType);
    ASSERT_EQ(0, bob.ParseKDCReply(bare)) << bob.ErrorText.CStr();
    EXPECT_EQ(5, bob.State);
    EXPECT_EQ(23, bob.CurrentEncryptionType);
  }
  {
    // ETYPE-INFO2 of type 18 with its own salt: taken though 17 was offered first.
    TestSession bob;
    const ByteString error = start(bob, "aes128-cts-hmac-sha1-96,aes256-cts-hmac-sha1-96");
    ASSERT_EQ(0, bob.ParseKDCReply(edit(error, "etype-info2:18:ANOTHER.REALMsomeone")))
        << bob.ErrorText.CStr();
    EXPECT_EQ(5, bob.State);
    EXPECT_EQ(18, bob.CurrentEncryptionType);
    EXPECT_STREQ("ANOTHER.REALMsomeone", bob.Salt.CStr());
  }
  {
    // The AS-REP after pre-authentication carries padata; without it the fields sit one
    // position lower and the reply still reads.
    TestSession bob;
    ASSERT_EQ(0, bob.ParseKDCReply(start(bob, "aes256-cts-hmac-sha1-96")));
    ByteString request;
    bob.State = 1;
    ASSERT_EQ(0, bob.BuildKDCRequest(10, request, false));
    const ByteString reply = Send(request, "udp");
    const ByteString bare = edit(reply, "drop:2");
    ASSERT_LT(bare.Length(), reply.Length());
    ASSERT_EQ(0, bob.ParseKDCReply(bare)) << bob.ErrorText.CStr();
    EXPECT_EQ(0x61, bob.Ticket.Bytes()[0]);
    EXPECT_EQ(32, bob.SessionKey.Length());
    ASSERT_EQ(0, RequestServiceTicket(bob, "HTTP/web.example.com", "udp")) << bob.ErrorText.CStr();
  }
}

struct Refusal {
  const char* principal;
  const char* password;
  const char* spn;  // null: the AS exchange fails
  const char* text;
};

TEST_F(MITKDC, RefusalsGive952WithTheCodesText) {
  const Refusal refusals[] = {
      {"nobody@EXAMPLE.COM", "x", nullptr,
       "Received KRB-ERROR response. Error Code: 0x6 (KDC_ERR_C_PRINCIPAL_UNKNOWN). Client not "
       "found in Kerberos database."},
      {"bob@EXAMPLE.COM", "wrong", nullptr,
       "Received KRB-ERROR response. Error Code: 0x18 (KDC_ERR_PREAUTH_FAILED). "
       "Pre-authentication information was invalid."},
      {"user@EXAMPLE.COM", "secret", "HTTP/nowhere.example.com",
       "Received KRB-ERROR response. Error Code: 0x7 (KDC_ERR_S_PRINCIPAL_UNKNOWN). Server not "
       "found in Kerberos database."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    TestSession session;
    ASSERT_EQ(0, Prepare(session, r.principal, r.password, "aes256-cts-hmac-sha1-96"));
    int rc = AuthenticateAS(session, "udp");
    if (r.spn) {
      ASSERT_EQ(0, rc) << session.ErrorText.CStr();
      rc = RequestServiceTicket(session, r.spn, "udp");
    }
    EXPECT_EQ(952, rc);
    EXPECT_STREQ(r.text, session.ErrorText.CStr());
  }
}

TEST_F(MITKDC, ReplyToAnEarlierRequestIsRefusedByItsNonce) {
  TestSession session;
  ASSERT_EQ(0, Prepare(session, "user@EXAMPLE.COM", "secret", "aes256-cts-hmac-sha1-96"));
  session.State = 1;
  ByteString request, later;
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
  const ByteString reply = Send(request, "udp");
  ASSERT_EQ(0, session.BuildKDCRequest(10, later, true));
  const ByteString oldTicket(session.Ticket);
  // The reply decrypts with the user's key, but it answers the first request.
  EXPECT_EQ(202, session.ParseKDCReply(reply));
  EXPECT_STREQ("The KDC reply does not answer the request (nonce mismatch).",
               session.ErrorText.CStr());
  EXPECT_TRUE(session.Ticket.Equals(oldTicket));
  EXPECT_TRUE(session.SessionKey.IsEmpty());
  // An AS-REP while the TGS reply is awaited is no answer at all.
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
  const ByteString fresh = Send(request, "tcp");
  session.State = 3;
  EXPECT_EQ(1, session.ParseKDCReply(fresh));
  EXPECT_STREQ("Error response", session.ErrorText.CStr());
  session.State = 1;
  EXPECT_EQ(0, session.ParseKDCReply(fresh)) << session.ErrorText.CStr();
}

TEST_F(MITKDC, KDCThatKeepsAskingForPreauthenticationEndsTheRun) {
  TestSession session;
  ASSERT_EQ(0, session.SetUserPrincipal("bob@EXAMPLE.COM"));
  session.Password.AssignCStr("preauth-secret");
  ByteString request;
  session.State = 1;
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
  const ByteString error = Send(request, "udp");
  for (int i = 0; i < 2; ++i) {
    session.State = 1;
    ASSERT_EQ(0, session.ParseKDCReply(error));
    EXPECT_EQ(5, session.State);
  }
  session.State = 1;
  EXPECT_EQ(952, session.ParseKDCReply(error));
  EXPECT_STREQ(
      "Received KRB-ERROR response. Error Code: 0x19 (KDC_ERR_PREAUTH_REQUIRED). Additional "
      "preauthentication required.",
      session.ErrorText.CStr());
  // A new run counts again.
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
  session.State = 1;
  EXPECT_EQ(0, session.ParseKDCReply(error));
}

TEST_F(MITKDC, EveryTruncationOfARealReplyIsRefused) {
  TestSession session;
  ASSERT_EQ(0, Prepare(session, "user@EXAMPLE.COM", "secret", "aes128-cts-hmac-sha1-96"));
  ByteString request;
  session.State = 1;
  ASSERT_EQ(0, session.BuildKDCRequest(10, request, true));
  const ByteString reply = Send(request, "udp");
  ASSERT_GT(reply.Length(), 100);
  TestSession bob;
  ASSERT_EQ(0, bob.SetUserPrincipal("bob@EXAMPLE.COM"));
  bob.State = 1;
  ASSERT_EQ(0, bob.BuildKDCRequest(10, request, true));
  const ByteString error = Send(request, "udp");
  for (const ByteString* whole : {&reply, &error}) {
    for (int32_t n = 1; n < whole->Length(); ++n) {
      const ByteString cut(whole->CStr(), n);
      session.State = 1;
      session.CurrentEncryptionType = -1;
      EXPECT_NE(0, session.ParseKDCReply(cut)) << n;
    }
  }
  session.State = 1;
  EXPECT_EQ(0, session.ParseKDCReply(reply)) << session.ErrorText.CStr();
}

// A session whose transport is tests/peers/kdc_send.py: each request goes to the KDC at once
// and its answer is delivered by the next wait; no answer ends the wait like the deadline.
class PeerTransportSession : public TestSession {
 public:
  explicit PeerTransportSession(ByteString (*send)(const ByteString&, const char*)) : send_(send) {}
  const char* KDCHost() const override { return host.c_str(); }
  int32_t KDCPort() const override { return port; }
  int SetKDCAddress(const char* h, int32_t p) override {
    host = h;
    port = p;
    return 0;
  }
  int SendToKDC(const ByteString& bytes) override {
    sent.push_back(bytes.IsEmpty() ? 0 : bytes.Bytes()[0]);
    if (!silent) pending = send_(bytes, UseTCP ? "tcp" : "udp");
    return 0;
  }
  int WaitForKDC() override {
    if (pending.IsEmpty()) {
      // Nothing came: while an answer is awaited this stands for the deadline.
      if (State != 1 && State != 3) return 1;
      SetErrorText("Timeout.");
      return 0;
    }
    const ByteString reply(pending);
    pending.Clear();
    ReceiveKDCReply(reply);
    return 1;
  }
  std::string host = "127.0.0.1";
  int32_t port = 0;
  bool silent = false;
  std::vector<uint8_t> sent;  // first byte of each request
  ByteString pending;

 private:
  ByteString (*send_)(const ByteString&, const char*);
};

// MIT's initiator (python3-gssapi) against our acceptor: its AP-REQ opens with the service
// keytab, our AP-REP completes its context with our subkey as the key, and the Wrap and MIC
// tokens of each side open on the other.
TEST_F(MITKDC, MITInitiatorAgainstOurAcceptor) {
  StartGSSPeer("initiate");
  const ByteString apRequest = WaitFile("ap_req");
  ASSERT_FALSE(apRequest.IsEmpty()) << Text(WaitFile("result"));
  TestSession acceptor;
  ASSERT_EQ(0, acceptor.LoadKeytab(dir_->Host("http.keytab").c_str()));
  ByteString apReply;
  ASSERT_EQ(0, acceptor.AcceptAPRequest(apRequest, true, apReply)) << acceptor.ErrorText.CStr();
  EXPECT_EQ(0, acceptor.IsInitiator);
  EXPECT_EQ(0x60, apReply.Bytes()[0]);
  WriteFile("ap_rep", apReply);
  const ByteString subkey = WaitFile("acceptor_subkey");
  ASSERT_FALSE(subkey.IsEmpty()) << Text(WaitFile("result"));
  EXPECT_TRUE(subkey.Equals(acceptor.GSSKey));
  EXPECT_EQ(acceptor.GSSSubkeyType, acceptor.CurrentEncryptionType);

  const ByteString wrap = WaitFile("py_wrap"), mic = WaitFile("py_mic");
  ASSERT_GE(wrap.Length(), 16);
  ASSERT_GE(mic.Length(), 16);
  EXPECT_EQ(0x06, wrap.Bytes()[2]);  // sealed, acceptor subkey
  EXPECT_EQ(0x04, mic.Bytes()[2]);
  ByteString message;
  ASSERT_EQ(0, acceptor.GSSUnwrap(wrap, message)) << acceptor.ErrorText.CStr();
  EXPECT_EQ("message from MIT", Text(message));
  EXPECT_EQ(0, acceptor.GSSVerifyMIC(mic, ByteString("signed by MIT")))
      << acceptor.ErrorText.CStr();
  EXPECT_EQ(953, acceptor.GSSVerifyMIC(mic, ByteString("signed by MIT.")));
  EXPECT_STREQ("Invalid checksum in the MIC Token", acceptor.ErrorText.CStr());

  // The block forms at every split give what the one-piece forms give.
  for (int32_t size : {1, 5, 16, 17, 1000}) {
    SCOPED_TRACE(size);
    ByteString joined, piece;
    for (int32_t at = 0; at < wrap.Length(); at += size) {
      const int32_t n = std::min(size, wrap.Length() - at);
      ASSERT_EQ(0, acceptor.GSSUnwrapBlock(ByteString(wrap.CStr() + at, n), at + n == wrap.Length(),
                                           piece))
          << acceptor.ErrorText.CStr();
      joined.AppendString(piece);
    }
    EXPECT_EQ("message from MIT", Text(joined));
    const ByteString data("signed by MIT");
    for (int32_t at = 0; at < data.Length(); at += size) {
      const int32_t n = std::min(size, data.Length() - at);
      EXPECT_EQ(0, acceptor.GSSVerifyMICBlock(mic, ByteString(data.CStr() + at, n),
                                              at + n == data.Length()))
          << acceptor.ErrorText.CStr();
    }
    const int32_t sequence = acceptor.GSSAcceptorSequenceNumber;
    ByteString whole;
    ASSERT_EQ(0, acceptor.GSSGetMIC(ByteString("signed by us"), whole));
    acceptor.GSSAcceptorSequenceNumber = sequence;
    joined.Clear();
    const ByteString ourData("signed by us");
    for (int32_t at = 0; at < ourData.Length(); at += size) {
      const int32_t n = std::min(size, ourData.Length() - at);
      ASSERT_EQ(0, acceptor.GSSGetMICBlock(ByteString(ourData.CStr() + at, n),
                                           at + n == ourData.Length(), piece));
      joined.AppendString(piece);
    }
    EXPECT_TRUE(joined.Equals(whole));
    EXPECT_EQ(sequence + 1, acceptor.GSSAcceptorSequenceNumber);
  }
  ByteString piece;
  EXPECT_EQ(202, acceptor.GSSUnwrapBlock(ByteString(wrap.CStr(), 40), true, piece));
  EXPECT_STREQ("Invalid Wrap token: too short", acceptor.ErrorText.CStr());
  EXPECT_EQ(953, acceptor.GSSUnwrapBlock(ByteString("\x05\x04\x06\xff\x00\x00\x00\x0c"
                                                    "\x00\x00\x00\x00\x00\x00\x00\x01",
                                                    16),
                                         false, piece));
  EXPECT_STREQ("Wrap token with non-zero RCC field is not supported", acceptor.ErrorText.CStr());
  // The test settings: items split at CR LF, hex, "True".
  TextString key, answer;
  HexEncode(key, acceptor.GSSKey.CStr(), acceptor.GSSKey.Length());
  const std::string type = std::to_string(acceptor.CurrentEncryptionType);
  auto hex = [](const ByteString& b) {
    TextString t;
    HexEncode(t, b.CStr(), b.Length());
    return std::string(t.CStr());
  };
  TestSession settings;
  EXPECT_EQ(0,
            settings.RunGSSTestSetting(
                "TestGSSUNWrap", (type + "\r\n" + key.CStr() + "\r\n" + hex(wrap)).c_str(), answer))
      << settings.ErrorText.CStr();
  EXPECT_EQ(hex(ByteString("message from MIT")), answer.CStr());
  EXPECT_EQ(0, settings.RunGSSTestSetting("TestGSSVerifyMic",
                                          (type + "\r\n" + key.CStr() + "\r\n" +
                                           hex(ByteString("signed by MIT")) + "\r\n" + hex(mic))
                                              .c_str(),
                                          answer));
  EXPECT_EQ(0, settings.RunGSSTestSetting(
                   "TestGSSUNWrapBlock",
                   (type + "\r\n" + key.CStr() + "\r\n" + hex(wrap) + "\r\ntrue").c_str(), answer));
  EXPECT_EQ(hex(ByteString("message from MIT")), answer.CStr());
  EXPECT_EQ(
      702, settings.RunGSSTestSetting("TestGSSGetMicBlock", "23\r\n00\r\n1\r\n00\r\nTrue", answer));
  EXPECT_STREQ("Not supported", settings.ErrorText.CStr());
  EXPECT_EQ(1, settings.RunGSSTestSetting("TestGSSNothing", "", answer));
  TestSession service;
  ASSERT_EQ(0, service.LoadKeytab(dir_->Host("http.keytab").c_str()));
  ASSERT_EQ(0, service.RunGSSTestSetting("TestGSSParseAPReq", hex(apRequest).c_str(), answer))
      << service.ErrorText.CStr();
  EXPECT_EQ("60", std::string(answer.CStr()).substr(0, 2));
  EXPECT_EQ(0, service.CheckClockSkew);

  // Ours to MIT: the Wrap token made in blocks.
  ByteString ours, ourMic;
  const ByteString plain("message from us");
  for (int32_t at = 0; at < plain.Length(); at += 4) {
    const int32_t n = std::min(4, plain.Length() - at);
    ASSERT_EQ(0, acceptor.GSSWrapBlock(ByteString(plain.CStr() + at, n), at + n == plain.Length(),
                                       piece));
    ours.AppendString(piece);
  }
  ASSERT_EQ(0, acceptor.GSSGetMIC(ByteString("signed by us"), ourMic));
  EXPECT_EQ(0x07, ours.Bytes()[2]);
  EXPECT_EQ(0x05, ourMic.Bytes()[2]);
  WriteFile("our_wrap", ours);
  WriteFile("our_mic", ourMic);
  EXPECT_EQ("unwrap:message from us\nmic:ok\n", Text(WaitFile("result")));

  // Hostile tokens: each refused with its reason, before any cipher runs.
  struct Bad {
    const ByteString* token;
    int index;
    uint8_t value;
    bool mic;
    const char* text;
  } bads[] = {
      {&mic, 0, 0x05, true, "Invalid MIC token id"},
      {&mic, 2, 0x06, true, "Invalid MIC token"},
      {&mic, 5, 0x00, true, "Invalid MIC token filler"},
      {&mic, 20, 0x00, true, "Invalid checksum in the MIC Token"},
      {&wrap, 1, 0x05, false, "Invalid Wrap token id"},
      {&wrap, 2, 0x04, false, "Invalid Wrap token: not sealed"},
      {&wrap, 3, 0x00, false, "Invalid Wrap token Filler"},
      {&wrap, 5, 0x01, false, "Wrap token with non-zero EC field is not supported"},
      {&wrap, 7, 0x0C, false, "Wrap token with non-zero RCC field is not supported"},
      // The sequence number is covered by the encrypted copy of the header, the rest by the
      // checksum.
      {&wrap, 12, 0x01, false, "Wrap token contains inconsistent header content"},
      {&wrap, 30, 0x01, false, "Integrity check error."},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.text);
    ByteString token(*bad.token);
    const_cast<char*>(token.CStr())[bad.index] = static_cast<char>(bad.value);
    if (bad.index == 20) const_cast<char*>(token.CStr())[20] ^= 0x01;
    ByteString out;
    EXPECT_EQ(953, bad.mic ? acceptor.GSSVerifyMIC(token, ByteString("signed by MIT"))
                           : acceptor.GSSUnwrap(token, out));
    EXPECT_STREQ(bad.text, acceptor.ErrorText.CStr());
  }
  for (int32_t n = 0; n < wrap.Length(); ++n) {
    ByteString out;
    EXPECT_NE(0, acceptor.GSSUnwrap(ByteString(wrap.CStr(), n), out)) << n;
    EXPECT_NE(0, acceptor.GSSVerifyMIC(ByteString(mic.CStr(), n < mic.Length() ? n : 0),
                                       ByteString("signed by MIT")))
        << n;
  }

  // The same AP-REQ again is a replay while the window holds it; without the clock check
  // (the test setting's way) it is accepted again.
  ByteString again;
  EXPECT_EQ(202, acceptor.AcceptAPRequest(apRequest, true, again));
  EXPECT_STREQ("The request is a replay", acceptor.ErrorText.CStr());
  acceptor.CheckClockSkew = 0;
  EXPECT_EQ(0, acceptor.AcceptAPRequest(apRequest, true, again)) << acceptor.ErrorText.CStr();
  // Another service's keys, and none at all.
  TestSession other;
  ASSERT_EQ(0, other.LoadKeytab(dir_->Host("user.keytab").c_str()));
  EXPECT_EQ(202, other.AcceptAPRequest(apRequest, true, again));
  EXPECT_STREQ("Invalid keytab file", other.ErrorText.CStr());
  TestSession none;
  EXPECT_EQ(-1, none.AcceptAPRequest(apRequest, true, again));
  EXPECT_STREQ("No keytab file is loaded.", none.ErrorText.CStr());
  for (int32_t n = 0; n < apRequest.Length(); n += 7) {
    TestSession cut;
    ASSERT_EQ(0, cut.LoadKeytab(dir_->Host("http.keytab").c_str()));
    EXPECT_NE(0, cut.AcceptAPRequest(ByteString(apRequest.CStr(), n), true, again)) << n;
  }
}

// MIT's initiator with tickets of each AES type (its krb5.conf asks the KDC for that session
// key type): our acceptor's subkey is MIT's context key, and the tokens of each side open
// on the other.
TEST_F(MITKDC, MITInitiatorForEachAESType) {
  const struct {
    const char* name;
    int32_t type;
  } kTypes[] = {{"aes128-cts-hmac-sha1-96", 17},
                {"aes128-cts-hmac-sha256-128", 19},
                {"aes256-cts-hmac-sha384-192", 20}};
  for (const auto& kind : kTypes) {
    SCOPED_TRACE(kind.name);
    const std::string conf = "type" + std::to_string(kind.type) + ".conf";
    const std::string cache = "type" + std::to_string(kind.type) + ".ccache";
    {
      std::string text = Text(ReadAll(dir_->Host("krb5.conf")));
      text.replace(text.find("[libdefaults]"), 13,
                   std::string("[libdefaults]\n  default_tkt_enctypes = ") + kind.name +
                       "\n  default_tgs_enctypes = " + kind.name);
      std::ofstream(dir_->Host(conf)) << text;
    }
    ASSERT_EQ(0, test::RunPeerCommand("KRB5_CONFIG=" + dir_->Unix(conf) + " kinit -k -t " +
                                      dir_->Unix("user.keytab") + " -c FILE:" + dir_->Unix(cache) +
                                      " user"));
    StartGSSPeer("initiate",
                 "KRB5_CONFIG=" + dir_->Unix(conf) + " KRB5CCNAME=FILE:" + dir_->Unix(cache) + " ");
    const ByteString apRequest = WaitFile("ap_req");
    ASSERT_FALSE(apRequest.IsEmpty()) << Text(WaitFile("result"));
    TestSession acceptor;
    ASSERT_EQ(0, acceptor.LoadKeytab(dir_->Host("http.keytab").c_str()));
    ByteString apReply;
    ASSERT_EQ(0, acceptor.AcceptAPRequest(apRequest, true, apReply)) << acceptor.ErrorText.CStr();
    EXPECT_EQ(kind.type, acceptor.GSSSubkeyType);
    WriteFile("ap_rep", apReply);
    const ByteString subkey = WaitFile("acceptor_subkey");
    ASSERT_FALSE(subkey.IsEmpty()) << Text(WaitFile("result"));
    EXPECT_TRUE(subkey.Equals(acceptor.GSSKey));
    ByteString ours, ourMic;
    EXPECT_TRUE(TradeTokens(acceptor, ours, ourMic));
  }
}

// MIT's initiator without mutual authentication: our acceptor answers nothing and takes the
// ticket's session key as the key of the tokens (flags without the acceptor-subkey bit).
TEST_F(MITKDC, MITInitiatorWithoutMutualAuthentication) {
  StartGSSPeer("initiate-once");
  const ByteString apRequest = WaitFile("ap_req");
  ASSERT_FALSE(apRequest.IsEmpty()) << Text(WaitFile("result"));
  TestSession acceptor;
  ASSERT_EQ(0, acceptor.LoadKeytab(dir_->Host("http.keytab").c_str()));
  ByteString output("left over");
  ASSERT_EQ(0, acceptor.AcceptAPRequest(apRequest, true, output)) << acceptor.ErrorText.CStr();
  EXPECT_EQ(0, output.Length());
  EXPECT_EQ(0, acceptor.GSSKey.Length());
  const ByteString wrap = WaitFile("py_wrap"), mic = WaitFile("py_mic");
  ASSERT_GE(wrap.Length(), 16);
  EXPECT_EQ(0x02, wrap.Bytes()[2]);  // sealed, no acceptor subkey
  EXPECT_EQ(0x00, mic.Bytes()[2]);
  ByteString ours, ourMic;
  ASSERT_TRUE(TradeTokens(acceptor, ours, ourMic));
  EXPECT_EQ(0x03, ours.Bytes()[2]);  // sent by the acceptor, sealed
  EXPECT_EQ(0x01, ourMic.Bytes()[2]);
}

// A ticket whose session key is rc4-hmac, made with the service's key by impacket as a KDC of
// another make would (MIT 1.20 grants none), and an authenticator that lists 18 and 17 in
// AD-ETYPE-NEGOTIATION inside AD-IF-RELEVANT: the AP-REP's subkey is of type 18.
TEST_F(MITKDC, EtypeNegotiationOfTheAuthenticatorChoosesTheSubkeyType) {
  Keytab service;
  service.FileName.AssignCStr(dir_->Host("http.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(service, 0));
  ASSERT_TRUE(service.SelectEntry(18, "EXAMPLE.COM", 0));
  TextString serviceKey;
  HexEncode(serviceKey, service.SelectedKey.CStr(), service.SelectedKey.Length());
  std::remove(dir_->Host("forged.bin").c_str());
  test::RunPeerCommand("/usr/bin/python3 " + Source("tests/peers/krb_forge_ap_req.py") + " 18 " +
                       serviceKey.CStr() + " 23 00112233445566778899aabbccddeeff " +
                       dir_->Unix("forged.bin"));
  const ByteString apRequest = ReadAll(dir_->Host("forged.bin"));
  ASSERT_FALSE(apRequest.IsEmpty()) << "python3-impacket is needed";
  ByteString token, apReply;
  ASSERT_EQ(0, WrapGSSInitialToken(apRequest, token));
  TestSession acceptor;
  ASSERT_EQ(0, acceptor.LoadKeytab(dir_->Host("http.keytab").c_str()));
  ASSERT_EQ(0, acceptor.AcceptAPRequest(token, true, apReply)) << acceptor.ErrorText.CStr();
  EXPECT_EQ(0x60, apReply.Bytes()[0]);
  EXPECT_EQ(18, acceptor.GSSSubkeyType);
  EXPECT_EQ(32, acceptor.GSSKey.Length());
  // The initiator's side reads that subkey from the AP-REP with the rc4-hmac session key.
  TextString reply, answer;
  HexEncode(reply, apReply.CStr(), apReply.Length());
  TestSession initiator;
  ASSERT_EQ(0,
            initiator.RunGSSTestSetting(
                "TestGSSParseAPRep",
                (std::string("23\r\n00112233445566778899aabbccddeeff\r\n") + reply.CStr()).c_str(),
                answer))
      << initiator.ErrorText.CStr();
  TextString subkey;
  HexEncode(subkey, acceptor.GSSKey.CStr(), acceptor.GSSKey.Length());
  EXPECT_EQ(0, std::string(answer.CStr()).rfind("18\r\n" + std::string(subkey.CStr()) + "\r\n", 0))
      << answer.CStr();
}

// Our initiator against MIT's acceptor: the service ticket from our TGS exchange in our AP-REQ,
// MIT's AP-REP read for its subkey, and the tokens of each side opened on the other.
TEST_F(MITKDC, OurInitiatorAgainstMITAcceptor) {
  const struct {
    const char* name;
    int32_t type, keyBytes;
  } kTypes[] = {{"aes128-cts-hmac-sha1-96", 17, 16},
                {"aes256-cts-hmac-sha1-96", 18, 32},
                {"aes128-cts-hmac-sha256-128", 19, 16},
                {"aes256-cts-hmac-sha384-192", 20, 32}};
  for (const auto& kind : kTypes) {
    SCOPED_TRACE(kind.name);
    TestSession session;
    ASSERT_EQ(0, Prepare(session, "user@EXAMPLE.COM", "secret", kind.name));
    ASSERT_EQ(0, AuthenticateAS(session, "udp")) << session.ErrorText.CStr();
    ASSERT_EQ(0, RequestServiceTicket(session, "HTTP/web.example.com", "udp"))
        << session.ErrorText.CStr();
    ASSERT_EQ(kind.type, session.CurrentEncryptionType);
    // Without a GSS checksum MIT takes the flags as 0 and answers no AP-REP: this one asks for
    // mutual authentication, integrity and confidentiality (RFC 4121 section 4.1.1).
    session.GSSChecksum.AssignCStr(
        "10000000"
        "00000000000000000000000000000000"
        "32000000");
    ByteString apRequest, token;
    ASSERT_EQ(0, session.BuildAPRequest(apRequest, ByteString(), false));
    ASSERT_EQ(0, WrapGSSInitialToken(apRequest, token));
    StartGSSPeer("accept");
    WriteFile("our_ap_req", token);
    const ByteString apReply = WaitFile("py_ap_rep");
    ASSERT_FALSE(apReply.IsEmpty()) << Text(WaitFile("result")) << Text(WaitFile("gss.log"));
    TextString sessionKey, replyHex, answer;
    HexEncode(sessionKey, session.SessionKey.CStr(), session.SessionKey.Length());
    HexEncode(replyHex, apReply.CStr(), apReply.Length());
    ASSERT_EQ(0, session.ParseAPReply(apReply)) << session.ErrorText.CStr();
    EXPECT_EQ(kind.type, session.GSSSubkeyType);
    EXPECT_EQ(kind.keyBytes, session.GSSKey.Length());
    // The test setting reads the same AP-REP with the service ticket's session key.
    TestSession setting;
    ASSERT_EQ(0, setting.RunGSSTestSetting("TestGSSParseAPRep",
                                           (std::to_string(kind.type) + "\r\n" + sessionKey.CStr() +
                                            "\r\n" + replyHex.CStr())
                                               .c_str(),
                                           answer))
        << setting.ErrorText.CStr();
    TextString subkey;
    HexEncode(subkey, session.GSSKey.CStr(), session.GSSKey.Length());
    EXPECT_EQ(std::to_string(kind.type) + "\r\n" + subkey.CStr() + "\r\n" +
                  std::to_string(session.GSSAcceptorSequenceNumber),
              answer.CStr());
    ByteString ours, ourMic;
    const int32_t sequence = session.GSSSequenceNumber;
    ASSERT_TRUE(TradeTokens(session, ours, ourMic));
    EXPECT_EQ(sequence + 2, session.GSSSequenceNumber);
    EXPECT_EQ(0x06, ours.Bytes()[2]);
    EXPECT_EQ(0x04, ourMic.Bytes()[2]);
    // A token that is not the AP-REP of the mechanism.
    ByteString bad(apReply);
    const_cast<char*>(bad.CStr())[6] ^= 0x01;
    EXPECT_EQ(202, session.ParseAPReply(bad));
    EXPECT_STREQ("Invalid AP-REQ", session.ErrorText.CStr());
  }
}

// The cached service ticket of the cache presented to our acceptor twice, with the clock check
// and without: a "STRICT"/"LENIENT" line with the result and the text of each.
std::vector<std::string> AcceptCachedServiceTicket(const std::string& cache,
                                                   const std::string& keytab) {
  std::vector<std::string> results;
  CCacheCredentialList list;
  TextString error;
  EXPECT_EQ(0, ReadCredentialsCacheFile(cache.c_str(), 0, list, error)) << error.CStr();
  const CCacheCredential* service = nullptr;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (std::string(list.GetAt(i)->Server.CStr()) == "HTTP/web.example.com@EXAMPLE.COM")
      service = list.GetAt(i);
  EXPECT_TRUE(service);
  if (!service) return results;
  KerberosSession initiator;
  EXPECT_EQ(0, initiator.SetUserPrincipal(service->Client.CStr()));
  initiator.Ticket.AssignString(service->Ticket);
  initiator.SessionKey.AssignString(service->Key);
  initiator.CurrentEncryptionType = service->KeyType;
  ByteString apRequest, token;
  EXPECT_EQ(0, initiator.BuildAPRequest(apRequest, ByteString(), false));
  EXPECT_EQ(0, WrapGSSInitialToken(apRequest, token));
  for (int strict : {1, 0}) {
    KerberosSession acceptor;
    EXPECT_EQ(0, acceptor.LoadKeytab(keytab.c_str()));
    acceptor.CheckClockSkew = strict;
    ByteString out;
    const int rc = acceptor.AcceptAPRequest(token, true, out);
    results.push_back(std::string(strict ? "STRICT " : "LENIENT ") + std::to_string(rc) + " " +
                      acceptor.ErrorText.CStr());
  }
  return results;
}

// Clocks apart. A KDC 10 minutes ahead refuses the encrypted timestamp and the TGS-REQ's
// authenticator with 37. MIT's initiator 6 minutes behind, with its service ticket cached, is
// refused by our acceptor's clock check and accepted without it (the test setting's way). Our
// acceptor 11 hours ahead finds the 10-hour ticket expired even for an authenticator of its own
// time.
TEST_F(MITKDC, ClocksApart) {
  {
    test::PeerDir ahead("kerberos-kdc-ahead");
    const std::vector<std::string> started =
        test::PeerLines(ahead, "KDC_FAKETIME=+10m bash " + Source("tests/peers/kdc_realm.sh") +
                                   " " + ahead.unix + " auto");
    ASSERT_EQ(1u, started.size());
    const std::string port = started[0].substr(started[0].find(' ') + 1);
    const char* kSkew =
        "Received KRB-ERROR response. Error Code: 0x25 (KRB_AP_ERR_SKEW). The clock skew is too "
        "great.";
    TestSession bob;
    ASSERT_EQ(0, Prepare(bob, "bob@EXAMPLE.COM", "preauth-secret", "aes256-cts-hmac-sha1-96"));
    ByteString request;
    bob.State = 1;
    ASSERT_EQ(0, bob.BuildKDCRequest(10, request, true));
    ASSERT_EQ(0, bob.ParseKDCReply(SendTo(port, request, "udp"))) << bob.ErrorText.CStr();
    bob.State = 1;
    ASSERT_EQ(0, bob.BuildKDCRequest(10, request, false));
    EXPECT_EQ(952, bob.ParseKDCReply(SendTo(port, request, "udp")));
    EXPECT_STREQ(kSkew, bob.ErrorText.CStr());
    // No pre-authentication, no time check in the AS exchange; the TGS-REQ's authenticator is
    // checked.
    TestSession user;
    ASSERT_EQ(0, Prepare(user, "user@EXAMPLE.COM", "secret", "aes256-cts-hmac-sha1-96"));
    user.State = 1;
    ASSERT_EQ(0, user.BuildKDCRequest(10, request, true));
    ASSERT_EQ(0, user.ParseKDCReply(SendTo(port, request, "tcp"))) << user.ErrorText.CStr();
    user.SPN.AssignCStr("HTTP/web.example.com");
    user.State = 3;
    ASSERT_EQ(0, user.BuildKDCRequest(12, request, false));
    EXPECT_EQ(952, user.ParseKDCReply(SendTo(port, request, "tcp")));
    EXPECT_STREQ(kSkew, user.ErrorText.CStr());
    test::RunPeerCommand("bash " + Source("tests/peers/kdc_realm.sh") + " stop " + ahead.unix);
  }

  // The service ticket in the cache first, at the right time.
  const std::string realm = "KRB5_CONFIG=" + dir_->Unix("krb5.conf") + " ";
  ASSERT_EQ(0, test::RunPeerCommand(realm + "kvno -c FILE:" + dir_->Unix("ccache") +
                                    " HTTP/web.example.com > /dev/null"));
  // MIT's initiator 6 minutes behind takes its ticket as valid only with a wider window of its
  // own.
  {
    std::ifstream in(dir_->Host("krb5.conf"));
    std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    conf.replace(conf.find("[libdefaults]"), 13, "[libdefaults]\n  clockskew = 600");
    std::ofstream(dir_->Host("behind.conf")) << conf;
  }
  StartGSSPeer("initiate", "KRB5_CONFIG=" + dir_->Unix("behind.conf") +
                               " LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 "
                               "FAKETIME=-6m ");
  const ByteString behind = WaitFile("ap_req");
  ASSERT_FALSE(behind.IsEmpty()) << Text(WaitFile("result"));
  TestSession acceptor;
  ASSERT_EQ(0, acceptor.LoadKeytab(dir_->Host("http.keytab").c_str()));
  ByteString apReply;
  EXPECT_EQ(202, acceptor.AcceptAPRequest(behind, true, apReply));
  EXPECT_STREQ("Client time and Server time differs by more than the allowable clock skew",
               acceptor.ErrorText.CStr());
  TextString hex, answer;
  HexEncode(hex, behind.CStr(), behind.Length());
  ASSERT_EQ(0, acceptor.RunGSSTestSetting("TestGSSParseAPReq", hex.CStr(), answer))
      << acceptor.ErrorText.CStr();
  EXPECT_EQ("60", std::string(answer.CStr()).substr(0, 2));
  ByteString lenientReply;
  ASSERT_EQ(0, HexDecode(lenientReply, answer.CStr()));
  WriteFile("ap_rep", lenientReply);
  // MIT's initiator takes the AP-REP of the lenient acceptance.
  EXPECT_FALSE(WaitFile("acceptor_subkey").IsEmpty()) << Text(WaitFile("result"));
  // A token it cannot open ends the peer before the next one starts in the same directory.
  WriteFile("our_wrap", ByteString("not a token"));
  EXPECT_EQ(0, Text(WaitFile("result")).rfind("error:", 0));

  // Our acceptor 11 hours ahead: this process's clock is moved for the two acceptances.
  plat::SetSystemClockOffsetForTests(int64_t{11} * 3600 * 10000000);
  const std::vector<std::string> results =
      AcceptCachedServiceTicket(dir_->Host("ccache"), dir_->Host("http.keytab"));
  plat::SetSystemClockOffsetForTests(0);
  EXPECT_EQ((std::vector<std::string>{"STRICT 202 The ticket has expired", "LENIENT 0 "}), results);
}

TEST_F(MITKDC, WholeRunsGiveTheServiceToken) {
  Keytab service;
  service.FileName.AssignCStr(dir_->Host("http.keytab").c_str());
  ASSERT_EQ(0, ReadKeytabFile(service, 0));
  struct Run {
    const char* user;
    const char* password;
    bool tcp, keytab, cache;
    std::vector<uint8_t> sent;
  } runs[] = {
      {"user@EXAMPLE.COM", "secret", false, false, false, {0x6A, 0x6C}},
      {"user@EXAMPLE.COM", "secret", true, false, false, {0x6A, 0x6C}},
      // Pre-authentication: two AS exchanges in one run.
      {"bob@EXAMPLE.COM", "preauth-secret", false, false, false, {0x6A, 0x6A, 0x6C}},
      {"bob@EXAMPLE.COM", "preauth-secret", true, false, false, {0x6A, 0x6A, 0x6C}},
      // The user's keys from a keytab in place of the password.
      {"user@EXAMPLE.COM", "", false, true, false, {0x6A, 0x6C}},
      // kinit's ticket-granting ticket: the first packet is the TGS-REQ.
      {"", "", false, false, true, {0x6C}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(std::string(run.user) + (run.tcp ? " tcp" : " udp") +
                 (run.keytab ? " keytab" : "") + (run.cache ? " cache" : ""));
    PeerTransportSession session(&Send);
    session.LogLevel = 2;
    session.port = std::stoi(*port_);
    session.UseTCP = run.tcp;
    ASSERT_EQ(0, session.SetUserPrincipal(run.user));
    session.Password.AssignCStr(run.password);
    session.SPN.AssignCStr("HTTP/web.example.com");
    ASSERT_EQ(0, session.SetEncryptionTypes("aes256-cts-hmac-sha1-96,aes128-cts-hmac-sha1-96"));
    if (run.keytab) {
      ASSERT_EQ(0, session.LoadKeytab(dir_->Host("user.keytab").c_str()));
    }
    if (run.cache) session.CredentialsCacheFile.AssignCStr(dir_->Host("ccache").c_str());
    const std::string logBefore = Text(ReadAll(dir_->Host("kdc.log")));
    ASSERT_EQ(0, session.AuthenticateWithRetries()) << session.ErrorText.CStr();
    EXPECT_EQ(run.sent, session.sent);
    // The KDC's own log: what it received first in this run (a TGS-REQ alone from the cache).
    const std::string logged = Text(ReadAll(dir_->Host("kdc.log"))).substr(logBefore.size());
    const size_t as = logged.find(": AS_REQ "), tgs = logged.find(": TGS_REQ ");
    ASSERT_NE(std::string::npos, tgs) << logged;
    if (run.cache) {
      EXPECT_EQ(std::string::npos, as) << logged;
    } else {
      EXPECT_LT(as, tgs) << logged;
    }
    EXPECT_EQ(0, session.State);
    EXPECT_STREQ("", session.ErrorText.CStr());
    EXPECT_NE(std::string::npos, session.lines.find("Authentication complete"));
    EXPECT_NE(std::string::npos,
              session.lines.find(run.tcp ? "Transport Protocol: TCP" : "Transport Protocol: UDP"));
    // The token: the mechanism, then the AP-REQ with the service ticket the keytab opens.
    ASSERT_GT(session.GSSToken.Length(), 17);
    Asn1Element token;
    ASSERT_EQ(0, OpenKerberosElement(session.GSSToken, 0x60, token));
    ASSERT_EQ(3, token.ChildCount());
    Asn1Element fields;
    ASSERT_EQ(0, OpenKerberosMessage(*token.GetChild(2), 0x6E, fields));
    ByteString ticket;
    ASSERT_EQ(0, ReadExplicitElement(fields.GetChild(3), ticket));
    TicketContent content;
    ASSERT_TRUE(OpenTicket(ticket, service, content));
    EXPECT_EQ("user" == std::string(run.user).substr(0, 4) || run.cache ? "user" : "bob",
              content.client);
    EXPECT_TRUE(content.key.Equals(session.SessionKey));
    // Our acceptor takes it with the service keytab and finds the client it names.
    TestSession acceptor;
    ASSERT_EQ(0, acceptor.LoadKeytab(dir_->Host("http.keytab").c_str()));
    ByteString reply;
    ASSERT_EQ(0, acceptor.AcceptAPRequest(session.GSSToken, true, reply))
        << acceptor.ErrorText.CStr();
    ASSERT_EQ(0, session.ParseAPReply(reply)) << session.ErrorText.CStr();
    EXPECT_TRUE(session.GSSKey.Equals(acceptor.GSSKey));
  }
}

TEST_F(MITKDC, FailedRunsAndRetries) {
  struct Failure {
    const char* user;
    const char* host;
    int32_t state;
    int32_t retries;
    int code;
    const char* text;
    size_t sent;
  } failures[] = {
      {"nobody@EXAMPLE.COM", "127.0.0.1", 0, 0, 952,
       "Received KRB-ERROR response. Error Code: 0x6 (KDC_ERR_C_PRINCIPAL_UNKNOWN). Client not "
       "found in Kerberos database.",
       1},
      // Every run fails: three runs, the first code.
      {"nobody@EXAMPLE.COM", "127.0.0.1", 0, 2, 952, nullptr, 3},
      {"user", "127.0.0.1", 0, 0, 951, "Invalid username.", 0},
      {"user@EXAMPLE.COM", "", 0, 0, 202, "Invalid KDC host", 0},
      {"user@EXAMPLE.COM", "127.0.0.1", 3, 0, 950, "Busy performing other action.", 0},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.code);
    PeerTransportSession session(&Send);
    session.port = std::stoi(*port_);
    session.host = f.host;
    session.State = f.state;
    session.MaxAuthRetryCount = f.retries;
    ASSERT_EQ(0, session.SetUserPrincipal(f.user));
    session.Password.AssignCStr("x");
    session.SPN.AssignCStr("HTTP/web.example.com");
    EXPECT_EQ(f.code, session.AuthenticateWithRetries());
    if (f.text) {
      EXPECT_STREQ(f.text, session.ErrorText.CStr());
    }
    EXPECT_EQ(f.sent, session.sent.size());
    EXPECT_TRUE(session.GSSToken.IsEmpty());
  }
  // A KDC that does not answer: the wait ends the run with 301.
  PeerTransportSession silent(&Send);
  silent.silent = true;
  ASSERT_EQ(0, silent.SetUserPrincipal("user@EXAMPLE.COM"));
  EXPECT_EQ(301, silent.Authenticate());
  EXPECT_STREQ("Timeout.", silent.ErrorText.CStr());
  EXPECT_EQ(0, silent.State);
}

TEST_F(MITKDC, RealmAndKDCFromTheKrb5Configuration) {
  PeerTransportSession session(&Send);
  session.host.clear();
  ASSERT_EQ(0, session.Config.Parse(dir_->Host("krb5.conf").c_str()));
  ASSERT_EQ(0, session.SetUserPrincipal("user"));
  session.Password.AssignCStr("secret");
  session.SPN.AssignCStr("HTTP/web.example.com");
  ASSERT_EQ(0, session.AuthenticateWithRetries()) << session.ErrorText.CStr();
  EXPECT_STREQ("EXAMPLE.COM", session.Realm.CStr());
  EXPECT_EQ("127.0.0.1", session.host);
  EXPECT_EQ(std::stoi(*port_), session.port);
}

}  // namespace
}  // namespace tavrel
