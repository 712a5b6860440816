/*
 * Runs curl as a peer command, with files in folder carrying the body in and the answer out; the
 * test opens them by host path, curl by PeerPath.
 */
#include "support/curl_fetch.h"

#include <cstdio>
#include <fstream>

#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel::test {

bool CurlFetch(const std::string& folder, const char* url, const char* contentType,
               const void* body, int32_t length, std::string& out) {
  const std::string in = folder + "/curl.in", answer = folder + "/curl.out";
  std::string command = "curl -sf --max-time 10 -o '" + PeerPath(answer) + "'";
  if (length > 0) {
    // The temporary stream closes at the end of this statement, so the whole body is on disk
    // before curl starts.
    std::ofstream(in, std::ios::binary).write(static_cast<const char*>(body), length);
    command += " --data-binary @'" + PeerPath(in) + "'";
    if (contentType) command += std::string(" -H 'Content-Type: ") + contentType + "'";
  }
  // Removed first, so an answer left by an earlier call is not read as this one's.
  std::remove(answer.c_str());
  if (RunPeerCommand(command + " '" + url + "'") != 0) return false;
  return ReadFile(answer, out);
}

}  // namespace tavrel::test
