// A client and a server engine of this library that talk to each other through memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tls/cipher_suite_lists.h"
#include "tls/tls_server_test_support.h"

namespace tavrel::test::tls {

// A client and a server engine that talk through memory.
struct Conversation {
  AcceptingTransport clientOwner, serverOwner;
  TLSEngine client, server;

  // certificate: "rsa", "ec" or "" (none); the client offers the suite alone when given.
  Conversation(int32_t protocols, uint32_t suite, const std::string& certificate) {
    client.Reset(&clientOwner, 1);
    server.Reset(&serverOwner, 0);
    client.enabledProtocols = server.enabledProtocols = protocols;
    client.serverName.AssignCStr("localhost");
    if (suite) client.SetEnabledCipherSuites(FindCipherSuiteById(suite)->name);
    if (!certificate.empty()) {
      LoadOwnCertificate(server, TheServerFiles().dir + "/" + certificate);
    }
  }
  // Moves bytes both ways until neither side writes; the first failure of ReceiveData.
  int Run() {
    for (int round = 0; round < 50; ++round) {
      Bytes toServer = clientOwner.Take();
      Bytes toClient = serverOwner.Take();
      if (toServer.empty() && toClient.empty()) return 0;
      if (!toServer.empty()) {
        const int rc = server.ReceiveData(toServer.data(), static_cast<int32_t>(toServer.size()));
        if (rc) return rc;
      }
      if (!toClient.empty()) {
        const int rc = client.ReceiveData(toClient.data(), static_cast<int32_t>(toClient.size()));
        if (rc) return rc;
      }
    }
    return -100;
  }
  int Handshake() {
    int rc = server.StartHandshake();
    if (!rc) rc = client.StartHandshake();
    return rc ? rc : Run();
  }
  std::string Failures() const {
    std::string out;
    for (const auto& f : clientOwner.failures) out += "client: " + f + "\n";
    for (const auto& f : serverOwner.failures) out += "server: " + f + "\n";
    return out;
  }
  // Application data both ways.
  void ExchangeData() {
    const std::string ping = "ping from the client", pong = "pong from the server";
    int32_t sent = 0;
    ASSERT_EQ(0, client.SendApplicationData(reinterpret_cast<const uint8_t*>(ping.data()),
                                            static_cast<int32_t>(ping.size()), sent));
    ASSERT_EQ(0, server.SendApplicationData(reinterpret_cast<const uint8_t*>(pong.data()),
                                            static_cast<int32_t>(pong.size()), sent));
    ASSERT_EQ(0, Run());
    EXPECT_EQ(ping, std::string(serverOwner.delivered.begin(), serverOwner.delivered.end()));
    EXPECT_EQ(pong, std::string(clientOwner.delivered.begin(), clientOwner.delivered.end()));
  }
};

}  // namespace tavrel::test::tls
