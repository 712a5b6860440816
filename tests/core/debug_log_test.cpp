#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/engine_base.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::PeerTempDir(test::CurrentTestName());
    path_ = dir_ + "/debug.log";
    engine_.SetLogDebugFile(path_.c_str());
  }
  std::string Log() {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The log with every line prefix of this engine checked and removed.
  std::string Body(const EngineBase& engine) {
    std::string log = Log();
    std::regex prefix("\\[" + std::to_string(engine.DebugLogId) +
                      "\\]\\[\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\] ");
    return std::regex_replace(log, prefix, "<p>");
  }
  std::string dir_, path_;
  EngineBase engine_;
};

TEST_F(DebugLogTest, TextLinesCarryThePrefixAndCRLF) {
  ASSERT_EQ(engine_.WriteDebugLogLine("IP_PKTINFO=0"), 0);
  ASSERT_EQ(engine_.WriteDebugLogLine("second"), 0);
  EXPECT_EQ(Body(engine_), "<p>IP_PKTINFO=0\r\n<p>second\r\n");

  ByteString utc;
  engine_.WriteDebugLogPrefix(utc, false);
  EXPECT_TRUE(std::regex_match(
      utc.CStr(),
      std::regex("\\[\\d+\\]\\[20\\d\\d/[01]\\d/[0-3]\\d [0-2]\\d:[0-5]\\d:[0-5]\\d\\] ")))
      << utc.CStr();
}

TEST_F(DebugLogTest, EnginesHaveTheirOwnNumbers) {
  EngineBase other;
  other.SetLogDebugFile(path_.c_str());
  EXPECT_NE(other.DebugLogId, engine_.DebugLogId);
  EXPECT_GT(other.DebugLogId, 0);
  engine_.WriteDebugLogLine("a");
  other.WriteDebugLogLine("b");
  std::string body = Body(other);
  EXPECT_NE(body.find("<p>b\r\n"), std::string::npos);
  EXPECT_EQ(body.find("<p>a"), std::string::npos);
}

TEST_F(DebugLogTest, DumpRowsLayOutSixteenBytesEach) {
  std::string data = "0123456789ABCDEF\x0A";
  data[15] = 0x7F;
  ASSERT_EQ(engine_.WriteDebugLogDump("SEND", data.data(), 17), 0);
  std::string row1 =
      "    00000000  30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 7F    0123456789ABCDE.";
  // The byte pair at columns 0-1, its character at column 51, the rest of the field blank.
  std::string row2 = "    00000010  0A" + std::string(49, ' ') + "." + std::string(15, ' ');
  ASSERT_EQ(row2.size(), 14u + 67u);
  EXPECT_EQ(Body(engine_), "<p>------SEND------(17 bytes)\r\n" + row1 + "\r\n" + row2 + "\r\n");
}

TEST_F(DebugLogTest, AnEmptyDumpHasItsHeaderAndOneLineEnd) {
  ASSERT_EQ(engine_.WriteDebugLogDump("RECEIVE", "", 0), 0);
  EXPECT_EQ(Body(engine_), "<p>------RECEIVE------(0 bytes)\r\n\r\n");
}

TEST_F(DebugLogTest, AnEmptyFileNameTurnsTheLogOff) {
  EngineBase quiet;
  quiet.SetLogDebugFile("");
  EXPECT_EQ(quiet.DebugLogOn, 0);
  EXPECT_EQ(quiet.WriteDebugLogLine("nothing"), 0);
  EXPECT_EQ(quiet.WriteDebugLogDump("SEND", "x", 1), 0);
  engine_.SetLogDebugFile("");
  engine_.WriteDebugLogLine("nothing");
  std::ifstream in(path_);
  EXPECT_FALSE(in.good());
}

TEST_F(DebugLogTest, AFileThatCannotBeOpenedReportsTheFileError) {
  engine_.SetLogDebugFile((dir_ + "/no/such/dir/log.txt").c_str());
  EXPECT_EQ(engine_.WriteDebugLogLine("lost"), 4);
}

}  // namespace
}  // namespace tavrel
