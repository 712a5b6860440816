// Files only their owner may open: the key log's protection, natively (mode 0600) and on
// Windows (a protected DACL naming the current user alone).
#include <gtest/gtest.h>

#include <string>

#include "platform/owner_only_file.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

TEST(OwnerOnlyFile, CreatedForTheOwnerAloneAndNeverOverAnExistingFile) {
  const test::PeerDir dir("owner-only");
  const std::string name = dir.Host("secret.txt");
  plat::FileRef file = plat::CreateOwnerOnlyFileA(name.c_str(), plat::kGenericWrite);
  ASSERT_NE(plat::kInvalidFile, file);
  uint32_t written = 0;
  EXPECT_TRUE(plat::WriteFile(file, "key\n", 4, &written));
  EXPECT_EQ(4u, written);
  plat::CloseHandle(file);
  EXPECT_TRUE(plat::IsOwnerOnlyFile(name.c_str()));
  // What the file system underneath sees: nothing for others (Wine maps the one grant to the
  // owner bits and leaves the group some of them).
  const std::vector<std::string> mode =
      test::PeerLines(dir, "stat -c %a " + dir.Unix("secret.txt"));
  ASSERT_EQ(1u, mode.size());
#ifdef _WIN32
  EXPECT_EQ('0', mode[0].back()) << mode[0];
#else
  EXPECT_EQ("600", mode[0]);
#endif
  // A second creation does not touch the existing file.
  EXPECT_EQ(plat::kInvalidFile, plat::CreateOwnerOnlyFileA(name.c_str(), plat::kGenericWrite));
  EXPECT_EQ(plat::kErrorFileExists, plat::GetLastError());
  EXPECT_FALSE(plat::IsOwnerOnlyFile(dir.Host("missing.txt").c_str()));
}

TEST(OwnerOnlyFile, AnOrdinaryFileIsNotOwnerOnlyNatively) {
#ifdef _WIN32
  GTEST_SKIP() << "an ordinary file's DACL is the system's choice on Windows";
#else
  const test::PeerDir dir("owner-only-plain");
  ASSERT_EQ(0, test::RunPeerCommand("umask 022 && touch " + dir.Unix("plain.txt")));
  EXPECT_FALSE(plat::IsOwnerOnlyFile(dir.Host("plain.txt").c_str()));
#endif
}

}  // namespace
}  // namespace tavrel
