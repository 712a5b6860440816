/*
 * Checks the pure text functions on paths, which take both slash and backslash as separators and
 * need no file to exist: joining, splitting, changing form, spotting wildcards. A parser for
 * signed hex numbers is tested at the end.
 */
#include "core/file_paths.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

struct JoinCase {
  const char* base;
  const char* relative;
  const char* expected;
};

TEST(JoinPath, FollowsTheSeparatorAndDriveRules) {
  // A relative path with its own drive replaces the base. One that starts with a separator keeps
  // only the base's drive: "C:\dir\sub" and "\file.txt" give "C:\file.txt". With no drive to keep,
  // just the path is left, its first slash turned into a backslash. Otherwise the two are joined,
  // with a backslash put in only if the base does not end in a separator.
  const JoinCase cases[] = {
      {"C:\\dir\\sub", "\\file.txt", "C:\\file.txt"},
      {"C:\\dir", "file.txt", "C:\\dir\\file.txt"},
      {"C:\\dir\\", "D:\\x", "D:\\x"},
      {"C:\\dir\\", "file.txt", "C:\\dir\\file.txt"},
      {"/srv/www", "/index.html", "\\index.html"},
      {"/srv/www/", "a/b", "/srv/www/a/b"},
      {"", "only.txt", "only.txt"},
      {nullptr, "only.txt", "only.txt"},
      {"C:\\base", "", "C:\\base"},
      {"C:\\base", nullptr, "C:\\base"},
  };
  for (const JoinCase& c : cases) {
    ByteString target;
    ASSERT_EQ(JoinPath(c.base, c.relative, target), 0);
    EXPECT_STREQ(target.CStr(), c.expected)
        << (c.base ? c.base : "(null)") << " + " << (c.relative ? c.relative : "(null)");
  }
}

struct PartCase {
  const char* path;
  const char* fileName;
  const char* directory;
  // Zero-based, or -1 when the path has no separator.
  int32_t lastSeparator;
};

TEST(PathParts, SplitAtTheLastSeparatorOfEitherKind) {
  // The separator itself belongs to neither part. The root is the exception: "/root" keeps "/" as
  // its directory, since cutting at index 0 would leave nothing.
  const PartCase cases[] = {
      {"C:\\dir\\file.txt", "file.txt", "C:\\dir", 6},
      {"a/b\\c", "c", "a/b", 3},
      {"/root", "root", "/", 0},
      {"dir\\", "", "dir", 3},
      {"plain", "plain", "", -1},
  };
  for (const PartCase& c : cases) {
    ByteString name, directory;
    FileNamePart(c.path, name);
    DirectoryPart(c.path, directory);
    EXPECT_STREQ(name.CStr(), c.fileName) << c.path;
    EXPECT_STREQ(directory.CStr(), c.directory) << c.path;
    EXPECT_EQ(LastSeparatorIndex(c.path), c.lastSeparator) << c.path;
  }
}

TEST(PathForms, ConvertBetweenUnixAndWindows) {
  ByteString target;
  UnixPathFromWindows("C:\\Users\\me\\x.txt", target);
  EXPECT_STREQ(target.CStr(), "/Users/me/x.txt");
  // A colon in first place has no drive letter before it, so nothing is dropped.
  UnixPathFromWindows(":odd\\name", target);
  EXPECT_STREQ(target.CStr(), ":odd/name");
  WindowsPathFromUnix("/a/b/c", target);
  EXPECT_STREQ(target.CStr(), "\\a\\b\\c");
}

TEST(PathForms, AppendBackslashOnlyWhenNoSeparatorEndsThePath) {
  const char* cases[][2] = {
      {"C:\\dir", "C:\\dir\\"}, {"C:\\dir\\", "C:\\dir\\"}, {"a/", "a/"}, {"", ""}};
  for (auto& c : cases) {
    ByteString target;
    // An empty path stays empty; a backslash there would turn it into the root.
    AppendBackslash(c[0], target);
    EXPECT_STREQ(target.CStr(), c[1]);
  }
  EXPECT_TRUE(EndsWithPathSeparator(ByteString("x/")));
  EXPECT_TRUE(EndsWithPathSeparator(ByteString("x\\")));
  EXPECT_FALSE(EndsWithPathSeparator(ByteString("x")));
  EXPECT_FALSE(EndsWithPathSeparator(ByteString("")));
}

TEST(PathForms, WildcardsAreStarQuestionMarkAndBracket) {
  EXPECT_TRUE(HasWildcards("*.txt"));
  EXPECT_TRUE(HasWildcards("a?c"));
  EXPECT_TRUE(HasWildcards("[ab].txt"));
  EXPECT_FALSE(HasWildcards("plain.txt"));
  EXPECT_FALSE(HasWildcards(nullptr));
}

TEST(HexStrToIntSigned, ReadsDigitsOfEitherCaseUpToTheFirstOtherByte) {
  EXPECT_EQ(HexStrToIntSigned("1a"), 26);
  // The ";" ends the number, so the "e" in "ext" is not taken as a further digit.
  EXPECT_EQ(HexStrToIntSigned("FF;ext=1"), 255);
  EXPECT_EQ(HexStrToIntSigned("-10"), -16);
  // No digits at all gives 0, the same as a real zero.
  EXPECT_EQ(HexStrToIntSigned("zz"), 0);
  EXPECT_EQ(HexStrToIntSigned("7fffffffffffffff"), INT64_MAX);
}

}  // namespace
}  // namespace tavrel
