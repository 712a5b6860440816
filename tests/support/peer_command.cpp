#include "support/peer_command.h"
#include "support/sleep_at_least.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>

#include "platform/program_launch.h"
#endif

namespace tavrel::test {

std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "-" + info->name() : "no-test";
}

std::string PeerPath(const std::string& hostPath) {
#ifdef _WIN32
  std::string path = hostPath;
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':')
    path = path.substr(2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
#else
  return hostPath;
#endif
}

std::string OwnExecutable() {
  return PeerPath(::testing::internal::GetArgvs()[0]);
}

namespace {

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// The process id and the process's first call to the clock: Wine numbers the processes of
// each prefix on its own, so test processes of other build trees often have the same id.
std::string ProcessToken() {
  static const long long started =
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
  return std::to_string(ProcessId()) + "-" + std::to_string(started);
}

// Directories made for this process, removed when it ends. The list is never destroyed: a
// static destructor that runs after the removal may still make a directory.
std::vector<std::string>& MadeDirectories() {
  static auto* dirs = new std::vector<std::string>;
  return *dirs;
}

// Removes a folder and what it holds, trying each entry once. std::filesystem::remove_all of
// the mingw runtime can loop for ever on an entry it cannot remove (under Wine: a Unix socket a
// peer still listens on), spinning the test program until CTest's timeout.
void RemoveTree(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  for (const std::filesystem::path& entry : entries) {
    std::error_code status;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, status)))
      RemoveTree(entry);
    std::error_code removed;
    std::filesystem::remove(entry, removed);
  }
  std::filesystem::remove(dir, ec);
}

void RemoveMadeDirectories() {
  for (const std::string& dir : MadeDirectories()) RemoveTree(dir);
}

}  // namespace

std::string PeerTempDir(const std::string& name) {
  // The process token keeps parallel runs (other build trees, other worktrees) apart.
  // A folder of its own for each call: a peer of an earlier case may still hold files in the
  // folder of the same name (its sockets, its output), so none is emptied to be used again.
  static int serial = 0;
  const std::string unique = ProcessToken() + "-" + std::to_string(++serial) + "-" + name;
#ifdef _WIN32
  std::string dir = "Z:\\tmp\\tavrel-" + unique;
#else
  std::string dir = "/tmp/tavrel-" + unique;
#endif
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (MadeDirectories().empty()) std::atexit(RemoveMadeDirectories);
  MadeDirectories().push_back(dir);
  return dir;
}

int RunPeerCommand(const std::string& shellCommand) {
#ifdef _WIN32
  // Wine starts Linux programs detached: the command leaves its status in a marker file.
  static int serial = 0;
  std::string marker = "/tmp/tavrel-peer-status-" + ProcessToken() + "-" + std::to_string(++serial);
  std::string hostMarker = "Z:" + marker;
  for (char& c : hostMarker)
    if (c == '/') c = '\\';
  std::remove(hostMarker.c_str());
  std::string script = "\"(" + shellCommand + ") >/dev/null 2>&1; echo $? > " + marker +
                       ".part && mv " + marker + ".part " + marker + "\"";
  // The peer gets NUL for its standard handles: a Linux program started with the test's own
  // output handles leaves them unusable here, and every later line of the test output is lost.
  // The C runtime's spawn is not used: it closes the thread handle of the process record, in
  // which Wine leaves a stray value for a Linux program, and now and then that was a live
  // handle of the test (the registry root behind Winsock's service look-ups, a socket).
  std::fflush(stdout);
  std::fflush(stderr);
  if (!plat::StartDetachedProgram("Z:\\bin\\sh", ("sh -c " + script).c_str())) return -1;
  // A deadline on the clock, not a count of sleeps: under Wine a sleep can come back at once
  // after a run of child processes, and 6000 of them then last a few seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(hostMarker);
    int status = -1;
    if (in && (in >> status)) {
      in.close();
      std::remove(hostMarker.c_str());
      return status;
    }
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
  return -1;
#else
  int status = std::system(("(" + shellCommand + ") >/dev/null 2>&1").c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace tavrel::test
