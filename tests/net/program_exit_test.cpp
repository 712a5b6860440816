// A test program that runs only some of its tests still ends cleanly: the helpers that stop
// the peers at exit stop what was started and start nothing, and no block is freed twice.
// Each case runs this program again under Wine with the heap checks on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "net/loopback_peer.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Cat;

struct ExitCase {
  const char* filter;
};

class ProgramExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProgramExit, EndsWithExitCodeZeroAndASoundHeap) {
  test::PeerDir dir("program-exit");
  const std::string out = dir.Unix("child.txt");
  // WINEDEBUG warn+heap reports every free of a block that is not live ("delayed freed
  // block", "invalid block"); a damaged heap often ends the process with a page fault.
  const int status =
      test::RunPeerCommand(Cat("WINEDEBUG=warn+heap,err+seh wine ", test::OwnExecutable(),
                               " --gtest_filter='", GetParam().filter, "' > ", out, " 2>&1"));
  std::ifstream in(dir.Host("child.txt"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string output = text.str();
  EXPECT_EQ(0, status) << output;
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ]")) << output;
  EXPECT_EQ(std::string::npos, output.find(":heap:")) << output;
  EXPECT_EQ(std::string::npos, output.find("page fault")) << output;
}

// One WinINet request, with and without the stand-in worker's test, and a run that starts no
// peer at all: none of them ran the UDP tests, whose peer used to be started at exit.
const ExitCase kCases[] = {
    {"WinINetRequest.GetThroughWinINet*"},
    {"WinINetRequest.Get*:HTTPClientWinINet.TheNine*"},
    {"WinINetRequest.BadSchemeAndMissingHost"},
};
INSTANTIATE_TEST_SUITE_P(Filters, ProgramExit, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace tavrel
