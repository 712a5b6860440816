#include "core/engine_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/config_setting.h"
#include "core/process_switches.h"
#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/system_error.h"

namespace tavrel {
namespace {

// Puts the process switches back as a fresh process has them.
class SwitchesGuard {
 public:
  ~SwitchesGuard() {
    ProcessSwitches& s = Switches();
    s.zeroMemory = false;
    s.useInternalCryptoAPI = 0;
    s.useFIPSCompliantAPI = false;
    s.allow3DESInFIPS = false;
    s.allowPKCS1InFIPS = true;
    s.allowSHA1InFIPS = true;
  }
};

std::string Query(EngineBase& engine, const char* name, int* result = nullptr) {
  const char* answer = nullptr;
  int r = engine.ConfigText(name, &answer);
  if (result) *result = r;
  EXPECT_NE(answer, nullptr);
  return answer ? answer : "";
}

TEST(EngineBase, StartsWithTheDocumentedState) {
  EngineBase engine;
  EXPECT_EQ(engine.LastErrorCode, 0);
  EXPECT_EQ(engine.EventErrorCode, 0);
  EXPECT_TRUE(engine.LastErrorText.IsEmpty());
  EXPECT_EQ(engine.CodePage, 0);
  EXPECT_EQ(engine.LogLevel, 1);
  EXPECT_EQ(engine.CharsetMode, 0);
  EXPECT_EQ(engine.DebugLogOn, 0);
  EXPECT_EQ(engine.LogDebugOption, 0u);
  EXPECT_EQ(engine.Sink, nullptr);
  EXPECT_EQ(engine.Window, nullptr);
}

TEST(EngineBase, SwitchesStartAsAFreshProcessHasThem) {
  EngineBase engine;
  const char* expected[][2] = {
      {"ZeroMemory", "False"},          {"UseInternalCryptoAPI", "False"},
      {"UseFIPSCompliantAPI", "False"}, {"Allow3DESInFIPS", "False"},
      {"AllowPKCS1InFIPS", "True"},     {"AllowSHA1InFIPS", "True"},
  };
  for (auto& row : expected) EXPECT_EQ(Query(engine, row[0]), row[1]) << row[0];
}

TEST(EngineBase, EveryRootKeyIsSetAndQueried) {
  SwitchesGuard guard;
  struct Case {
    const char* set;
    const char* query;
    const char* answer;
  };
  const Case cases[] = {
      {"CodePage=65001", "CodePage", "65001"},
      {"codepage=0x3A4", "CODEPAGE", "932"},
      {"LogLevel=3", "LogLevel", "3"},
      {"LogLevel=", "LogLevel", "0"},
      {"CharsetMode=1", "CharsetMode", "1"},
      {"LogDebugFile=C:\\logs\\debug.txt", "LogDebugFile", "C:\\logs\\debug.txt"},
      {"LogDebugOption=0x1FFFFFFFF", "LogDebugOption", "4294967295"},
      {"LogDebugOption=-1", "LogDebugOption", "4294967295"},
      {"ZeroMemory=true", "ZeroMemory", "True"},
      {"ZeroMemory=on", "ZeroMemory", "False"},
      {"UseInternalCryptoAPI=yes", "UseInternalCryptoAPI", "True"},
      {"UseFIPSCompliantAPI=1", "UseFIPSCompliantAPI", "True"},
      {"Allow3DESInFIPS=TRUE", "Allow3DESInFIPS", "True"},
      {"AllowPKCS1InFIPS=0", "AllowPKCS1InFIPS", "False"},
      {"AllowSHA1InFIPS=2", "AllowSHA1InFIPS", "False"},
  };
  EngineBase engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const char* answer = nullptr;
    EXPECT_EQ(engine.ConfigText(c.set, &answer), 0);
    EXPECT_STREQ(answer, "");
    int result = -2;
    EXPECT_EQ(Query(engine, c.query, &result), c.answer);
    EXPECT_EQ(result, 0);
  }
}

TEST(EngineBase, SetsReachTheirFieldsAndTheSwitches) {
  SwitchesGuard guard;
  EngineBase engine;
  const char* answer = nullptr;
  engine.ConfigText(" LogLevel = 3 ", &answer);
  EXPECT_EQ(engine.LogLevel, 3);
  engine.ConfigText("LogDebugFile=x.log", &answer);
  EXPECT_EQ(engine.DebugLogOn, 1);
  EXPECT_STREQ(engine.LogDebugFile.CStr(), "x.log");
  engine.ConfigText("LogDebugFile=", &answer);
  EXPECT_EQ(engine.DebugLogOn, 0);

  engine.ConfigText("UseInternalCryptoAPI=true", &answer);
  EXPECT_EQ(Switches().useInternalCryptoAPI.load(), 2);
  engine.ConfigText("UseInternalCryptoAPI=false", &answer);
  EXPECT_EQ(Switches().useInternalCryptoAPI.load(), 0);

  // The switches belong to the process: another engine sees the change.
  engine.ConfigText("ZeroMemory=1", &answer);
  EXPECT_TRUE(Switches().zeroMemory.load());
  EngineBase other;
  EXPECT_EQ(Query(other, "ZeroMemory"), "True");
  engine.ConfigText("UseFIPSCompliantAPI=yes", &answer);
  engine.ConfigText("Allow3DESInFIPS=yes", &answer);
  engine.ConfigText("AllowPKCS1InFIPS=no", &answer);
  engine.ConfigText("AllowSHA1InFIPS=no", &answer);
  EXPECT_TRUE(Switches().useFIPSCompliantAPI.load());
  EXPECT_TRUE(Switches().allow3DESInFIPS.load());
  EXPECT_FALSE(Switches().allowPKCS1InFIPS.load());
  EXPECT_FALSE(Switches().allowSHA1InFIPS.load());
}

TEST(EngineBase, LastErrorQueryAnswersTheTextAndItsSetIsIgnored) {
  EngineBase engine;
  engine.SetLastErrorText("Bad thing.");
  const char* answer = nullptr;
  EXPECT_EQ(engine.ConfigText("LastError=other", &answer), 0);
  EXPECT_EQ(Query(engine, "LastError"), "Bad thing.");
}

TEST(EngineBase, UnknownKeysFailWithTheirText) {
  EngineBase engine;
  for (const char* text : {"NoSuchKey", "NoSuchKey=1", " LogLevel ", "Log Level=1", ""}) {
    SCOPED_TRACE(text);
    engine.LastErrorText.Clear();
    const char* answer = "stale";
    EXPECT_EQ(engine.ConfigText(text, &answer), -1);
    EXPECT_STREQ(answer, "");
    EXPECT_STREQ(engine.LastErrorText.CStr(), "Unknown config setting.");
    EXPECT_EQ(engine.LastErrorCode, 0);
  }
}

// A derived class answers its own key and hands the rest to its base.
class CountingEngine : public EngineBase {
 public:
  int Config(ConfigSetting& setting, const char** answer) override {
    if (setting.NameIs("Count")) {
      if (setting.IsQuery) return AnswerConfigInt64(count, answer);
      count = setting.ValueAsInt64();
      return 0;
    }
    return EngineBase::Config(setting, answer);
  }
  int SetLogLevel(int32_t level) override {
    ++logLevelCalls;
    return EngineBase::SetLogLevel(level);
  }
  int32_t GetCodePage() override { return 1252; }
  int64_t count = 0;
  int logLevelCalls = 0;
};

TEST(EngineBase, ConfigRunsThroughTheClassChain) {
  CountingEngine engine;
  const char* answer = nullptr;
  EXPECT_EQ(engine.ConfigText("Count=-9000000000", &answer), 0);
  EXPECT_EQ(Query(engine, "count"), "-9000000000");
  engine.ConfigText("LogLevel=2", &answer);
  EXPECT_EQ(engine.logLevelCalls, 1);
  EXPECT_EQ(Query(engine, "CodePage"), "1252");  // through the virtual operation
  EXPECT_EQ(engine.ConfigText("Other", &answer), -1);
}

TEST(EngineBase, QueryAnswersLiveUntilTheNextQuery) {
  EngineBase engine;
  const char* first = nullptr;
  engine.ConfigText("LogLevel", &first);
  EXPECT_STREQ(first, "1");
  EXPECT_EQ(first, engine.ConfigAnswer.CStr());
  const char* answer = nullptr;
  EXPECT_EQ(engine.AnswerConfigUInt(4294967295u, &answer), 0);
  EXPECT_STREQ(answer, "4294967295");
  EXPECT_EQ(engine.AnswerConfigIntB(-5, &answer), 0);
  EXPECT_STREQ(answer, "-5");
  EXPECT_EQ(engine.AnswerConfigIntC(7, &answer), 0);
  EXPECT_STREQ(answer, "7");
  EXPECT_EQ(engine.AnswerConfigInt64(INT64_MIN, &answer), 0);
  EXPECT_STREQ(answer, "-9223372036854775808");
}

TEST(EngineBase, ErrorSettersComposeTheirTexts) {
  EngineBase engine;
  engine.LastErrorCode = 7;
  engine.SetLastErrorText(nullptr);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "");
  EXPECT_EQ(engine.LastErrorCode, 7);

  engine.SetLastErrorAndCode(42, "Failed.");
  EXPECT_EQ(engine.LastErrorCode, 42);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Failed.");

  engine.SetErrorParts("a", nullptr, "c", "d");
  EXPECT_EQ(engine.LastErrorCode, 0);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "acd");

  engine.LastErrorCode = 9;
  engine.SetErrorWithNumber("Bad value ", -12, ".");
  EXPECT_EQ(engine.LastErrorCode, 0);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Bad value -12.");

  engine.LastErrorCode = 9;
  engine.AppendErrorWithNumber(" Line ", 3, "!");
  EXPECT_EQ(engine.LastErrorCode, 9);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Bad value -12. Line 3!");

  engine.SetErrorWithHex("Status ", 0x80090308u, ".");
  EXPECT_EQ(engine.LastErrorCode, 9);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Status 0x80090308.");

  plat::SetLastError(2);
  engine.SetErrorWithSystemError("Cannot open");
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Cannot open (error 0x2).");
}

TEST(EngineBase, TextsThatCannotBeStoredGive200) {
  EngineBase engine;
  const std::string longText(300, 'x');
  const char* answer = nullptr;
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(engine.SetLastErrorText(longText.c_str()), 200);
  EXPECT_EQ(engine.SetErrorParts("a", longText.c_str()), 200);
  EXPECT_EQ(engine.ConfigText(("LogDebugFile=" + longText).c_str(), &answer), 200);
  EXPECT_EQ(engine.AnswerConfigText(longText.c_str(), &answer), 200);
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(engine.SetLastErrorText(longText.c_str()), 0);
}

TEST(EngineBase, EventErrorIsKeptApartFromTheLastError) {
  EngineBase engine;
  EXPECT_EQ(engine.SetEventErrorAndCode(5, "Handler failed."), 5);
  EXPECT_EQ(engine.EventErrorCode, 5);
  EXPECT_STREQ(engine.EventErrorText.CStr(), "Handler failed.");
  EXPECT_TRUE(engine.LastErrorText.IsEmpty());
  engine.ClearEventError();
  EXPECT_EQ(engine.EventErrorCode, 0);
  EXPECT_TRUE(engine.EventErrorText.IsEmpty());
}

TEST(EngineBase, MapResultLeavesATextForEveryFailure) {
  struct Case {
    const char* before;
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"Kept.", 0, "Kept."},
      {"Timeout.", 301, "Interrupted."},
      {"", 200, "Out of memory."},
      {"Specific.", 200, "Out of memory."},
      {"", 10060, "[10060] Connection timed out"},
      {"", 10004, "[10004] Interrupted system call"},
      {"", 11002, "[11002] Non-authoritative 'Host not found' (try again or check DNS setup)"},
      {"", 12345, "[12345] (no description available)"},
      {"", -1, "[-1] (no description available)"},
      {"Already set.", 5, "Already set."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EngineBase engine;
    engine.SetLastErrorAndCode(77, c.before);
    EXPECT_EQ(engine.MapResult(c.result), c.result);
    EXPECT_STREQ(engine.LastErrorText.CStr(), c.after);
  }
}

TEST(EngineBase, CheckOutOfMemoryTouchesOnly200) {
  EngineBase engine;
  engine.SetLastErrorText("Other.");
  EXPECT_EQ(engine.CheckOutOfMemory(5), 5);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Other.");
  EXPECT_EQ(engine.CheckOutOfMemory(200), 200);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "Out of memory.");
}

TEST(EngineBase, DescribeSocketErrorSaysWhetherItKnewTheCode) {
  EngineBase engine;
  engine.LastErrorCode = 3;
  EXPECT_EQ(engine.DescribeSocketError(10061), 0);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "[10061] Connection refused");
  EXPECT_EQ(engine.LastErrorCode, 0);
  EXPECT_EQ(engine.DescribeSocketError(0), 1);
  EXPECT_STREQ(engine.LastErrorText.CStr(), "[0] (no description available)");
}

TEST(EngineBase, ResetClearsTheErrorAndFollowsTheAnsiCodePage) {
  EngineBase engine;
  engine.SetLastErrorAndCode(12, "Old.");
  engine.CharsetMode = 5;
  EXPECT_EQ(engine.ResetErrorAndCharset(), 1);
  EXPECT_EQ(engine.LastErrorCode, 0);
  EXPECT_TRUE(engine.LastErrorText.IsEmpty());
  EXPECT_EQ(engine.CharsetMode, plat::GetACP() == 932 ? 1 : 0);
  // The test driver also runs this on a system whose ANSI code page it names.
  if (const char* acp = std::getenv("TAVREL_TEST_ACP")) {
    ASSERT_EQ(plat::GetACP(), static_cast<uint32_t>(std::atoi(acp)));
    EXPECT_EQ(engine.CharsetMode, plat::GetACP() == 932 ? 1 : 0);
  }
}

TEST(EngineBase, VersionTagAndLogLevelThroughTheirOperations) {
  EngineBase engine;
  engine.SetVersionTag("9717");
  EXPECT_STREQ(engine.VersionTag.CStr(), "9717");
  EXPECT_EQ(engine.SetLogLevel(4), 0);
  EXPECT_EQ(engine.LogLevel, 4);
  EXPECT_EQ(engine.OnWindowMessage(1125, 0, 0), 0);
  EXPECT_EQ(engine.Perform(), 0);
  EXPECT_EQ(engine.SetUseWindowsMessages(true), 0);
}

TEST(GetSystemErrorText, AppendsTheSystemTextTrimmed) {
  TextString text;
  text.AssignCStr("  Open: ");
  EXPECT_EQ(GetSystemErrorText(2, text), 0);
  std::string got = text.CStr();
  // The system's message table ends its texts with a line break; none is left.
  ASSERT_GT(got.size(), 7u);
  EXPECT_EQ(got.rfind("Open: ", 0), 0u) << got;
  EXPECT_NE(got, "Open: Unknown error.");
  EXPECT_NE(got.back(), '\n');
  EXPECT_NE(got.back(), ' ');
#ifndef _WIN32
  EXPECT_EQ(got, "Open: The system cannot find the file specified.");
  text.Clear();
  EXPECT_EQ(GetSystemErrorText(0x80090308u, text), 0);
  EXPECT_STREQ(text.CStr(), "The token supplied to the function is invalid");
#endif
}

TEST(GetSystemErrorText, UnknownCodesSaySo) {
  TextString text;
  EXPECT_EQ(GetSystemErrorText(0x7FFFFFF0u, text), 0);
  EXPECT_STREQ(text.CStr(), "Unknown error.");
}

}  // namespace
}  // namespace tavrel
