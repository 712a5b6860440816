// Running a command-line peer (gzip, python3, compress, ...) from a test, natively and under
// Wine, where the peer is a Linux program started through Wine's Unix process support.
#pragma once

#include <string>

namespace tavrel::test {

// Runs a /bin/sh command line; its exit status, or -1 when it could not be run or did not end
// within 60 seconds. Paths in the command are Unix paths (see PeerPath).
int RunPeerCommand(const std::string& shellCommand);

// A fresh empty directory under /tmp, of this process alone and removed when it ends, that both
// the test and a peer can reach, in the form the test opens (a Z: drive path under Wine).
std::string PeerTempDir(const std::string& name);

// "Suite-Test" of the running test: a directory name of its own, as tests may run in parallel.
std::string CurrentTestName();

// The Unix form of a path the test uses.
std::string PeerPath(const std::string& hostPath);

// The Unix path of the running test program, to run it again as a peer.
std::string OwnExecutable();

}  // namespace tavrel::test
