#include "net/proxy/proxy_query_record.h"
#include "support/sleep_at_least.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tavrel {
namespace {

ProxyChoice Answer(const char* host, int32_t port) {
  ProxyChoice c;
  c.found = true;
  c.firewallType = 1;
  c.host.AssignCStr(host);
  c.port = port;
  return c;
}

TEST(ProxyQueryRecord, TheAnswerIsSeenWholeOnceDone) {
  for (int round = 0; round < 200; ++round) {
    ProxyQueryRecord* record = ProxyQueryRecord::Create();
    ASSERT_NE(nullptr, record);
    std::thread worker([record] {
      record->Publish(Answer("proxy.example", 3128), 1);
      record->Release();
    });
    while (!record->Done()) std::this_thread::yield();
    EXPECT_STREQ("proxy.example", record->choice.host.CStr());
    EXPECT_EQ(3128, record->choice.port);
    worker.join();
    record->Release();
  }
}

TEST(ProxyQueryRecord, ALateCompletionFindsOnlyTheRecord) {
  ProxyQueryRecord* record = ProxyQueryRecord::Create();
  int resolver = 0;
  record->SetResolver(&resolver);
  std::thread worker([record] {
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(50));
    record->Publish(Answer("late.example", 1), 4);
    EXPECT_EQ(nullptr, record->TakeResolver());  // the client closed it already
    record->Release();
  });
  // The client gives up at once: it closes the resolver and lets go of the record.
  EXPECT_EQ(&resolver, record->TakeResolver());
  EXPECT_FALSE(record->Done());
  record->Release();
  worker.join();
}

}  // namespace
}  // namespace tavrel
