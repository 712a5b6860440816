// Helpers of the mailer class tests: config texts set and queried, and a sink that records the
// Error events.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "docs/smtp/smtp_client_sink.h"

namespace tavrel::test {

// The answer of a config query; empty when there is none.
template <typename Mailer>
std::string Query(Mailer& mailer, const char* key) {
  const char* answer = nullptr;
  mailer.ConfigText(key, &answer);
  return answer ? answer : "";
}

template <typename Mailer>
int Set(Mailer& mailer, const std::string& text) {
  const char* answer = nullptr;
  return mailer.ConfigText(text.c_str(), &answer);
}

// A config key's answer before and after a setting.
struct ConfigRow {
  const char* key;
  const char* initial;
  const char* set;
  const char* after;
};

template <typename Mailer, size_t N>
void ExpectConfigRows(Mailer& mailer, const ConfigRow (&rows)[N]) {
  auto answer = [&mailer](const char* key) {
    const char* text = nullptr;
    EXPECT_EQ(0, mailer.ConfigText(key, &text));
    return std::string(text ? text : "");
  };
  for (const ConfigRow& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.initial, answer(row.key));
    EXPECT_EQ(0, Set(mailer, row.set));
    EXPECT_EQ(row.after, answer(row.key));
  }
}

class ErrorRecorder : public SMTPClientSink {
 public:
  int Error(int32_t* code, const char** description) override {
    errors.push_back(std::to_string(*code) + " " + *description);
    return 0;
  }
  std::vector<std::string> errors;
};

}  // namespace tavrel::test
