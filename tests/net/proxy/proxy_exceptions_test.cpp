#include "net/proxy/proxy_exceptions.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

struct ExceptionCase {
  const char* list;
  const char* host;
  int32_t port;
  const char* scheme;
  bool bypass;
};

TEST(ProxyExceptions, EntriesOfEachKind) {
  const ExceptionCase cases[] = {
      {" *.Example.org ; 10.*", "a.example.org", 80, "http", true},
      {" *.Example.org ; 10.*", "10.1.2.3", 80, "http", true},
      {" *.Example.org ; 10.*", "example.org", 80, "http", false},
      {"https://", "any.host", 443, "https", true},
      {"https://", "any.host", 443, "http", false},
      {"HTTP", "h", 1, "http://", false},
      {"8080", "h", 8080, "http", true},
      {"8080", "h", 80, "http", false},
      {"x", "", 0, "", true},
      {";;", "", 0, "", false},
      {"", "h", 0, "", false},
      {"a*c", "abcbc", 0, "", false},
      {"a*c", "abc", 0, "", true},
      {"Host.Example", " HOST.example ", 0, "", true},
      {"<local>", "<local>", 0, "", true},
      {"<local>", "intranet", 0, "", false},
      {"*", "anything", 0, "", true},
      {"**.b", "a.b", 0, "", true},
      {"abc*", "abc", 0, "", false},
      {"a*", "a", 0, "", false},
      {"*.b*", "x.b", 0, "", false},
      {"*.b*", "x.by", 0, "", true},
  };
  for (const ExceptionCase& c : cases)
    EXPECT_EQ(c.bypass, MatchProxyExceptions(c.list, c.host, c.port, c.scheme))
        << "'" << c.list << "' '" << c.host << "' " << c.port << " " << c.scheme;
}

}  // namespace
}  // namespace tavrel
