/*
 * Checks the table that gives images and linked files their content ids and holds the image data
 * for a message. Names go in through EmbedImage, LinkFile or ImageDataToCID, which hand back an
 * id, or a host sets the count first and fills entries by index. The tests pin down how ids are
 * formed and kept apart, the limit of 256 images, and which data outlives ClearForImport. Most
 * calls return 0 for success, while ImageDataToCID returns 1 when it has converted the URI and 0
 * when it has not.
 */
#include "docs/smtp/portable/html_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

// Overrides the error hook to keep each report as "code text", so a test can compare the reports
// and their order.
class RecordingImages : public HTMLImageTable {
 public:
  void SetImageError(int code, const char* text) override {
    errors.push_back(std::to_string(code) + " " + text);
  }
  std::vector<std::string> errors;
};

// Copies by length, not up to a zero byte, because image data such as the PNG case below may
// contain one. The index must be valid, as length is read without a check.
std::string Data(const HTMLImageTable& table, int32_t index) {
  const char* data;
  int32_t length;
  table.GetImageData(index, &data, &length);
  return std::string(data, static_cast<size_t>(length));
}

// Letters and digits stay, and any other byte becomes its decimal code: in "C:\img\a.gif" the
// colon gives 58, each backslash 92 and the dot 46. Bytes count as unsigned, so 0xFF gives 255,
// and a space gives 32.
TEST(HTMLImages, ContentIdsKeepLettersAndDigitsOnly) {
  const struct {
    const char* text;
    const char* id;
  } cases[] = {{"C:\\img\\a.gif", "C5892img92a46gif"},
               {"image/png", "image47png"},
               {"a_1", "a951"},
               {"\xff\x01 z", "255132z"},
               {"", ""}};
  for (const auto& c : cases) {
    ByteString out;
    ASSERT_EQ(0, MakeContentId(c.text, out));
    EXPECT_STREQ(c.id, out.CStr()) << c.text;
  }
}

// The underscore is code 95, so "a_1" and "a951" both lead to a951. The second name gets the
// suffix -2. The linked file gets -3 although "a951" is already an image, so ids are unique across
// both tables. Asking again for "a_1" returns its first id and adds no entry.
TEST(HTMLImages, EachNameGetsAnIdNoOtherNameHolds) {
  HTMLImageTable table;
  ByteString first;
  ByteString second;
  ByteString third;
  ByteString again;
  ASSERT_EQ(0, table.EmbedImage("a_1", first));
  ASSERT_EQ(0, table.EmbedImage("a951", second));
  ASSERT_EQ(0, table.LinkFile("a951", third));
  ASSERT_EQ(0, table.EmbedImage("a_1", again));
  EXPECT_STREQ("a951", first.CStr());
  EXPECT_STREQ("a951-2", second.CStr());
  EXPECT_STREQ("a951-3", third.CStr());
  EXPECT_STREQ("a951", again.CStr());
  EXPECT_EQ(2, table.ImageCount());
  EXPECT_EQ(1, table.LinkedFileCount());
}

// A full table refuses a new name with 200 but still finds one it holds, such as f7.png, and its
// count stays at 256.
TEST(HTMLImages, FullTablesRefuseTheNextEntry) {
  HTMLImageTable table;
  ByteString id;
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(
        0, table.EmbedImage(std::string("f").append(std::to_string(i)).append(".png").c_str(), id));
  EXPECT_EQ(200, table.EmbedImage("extra.png", id));
  EXPECT_EQ(0, table.EmbedImage("f7.png", id));
  EXPECT_EQ(256, table.ImageCount());
  // Here 0 means "not converted", as no entry is free for the new data.
  EXPECT_EQ(0, table.ImageDataToCID("data:image/png;base64,YWJj", id));
}

// A negative count or an index outside the table gives 169, while a count above 256 gives 200. A
// refused count leaves the old one in place.
TEST(HTMLImages, CountsAndIndexesAreChecked) {
  RecordingImages table;
  EXPECT_EQ(169, table.CheckImageIndex(0));
  EXPECT_EQ(169, table.SetImageCount(-1));
  EXPECT_EQ(200, table.SetImageCount(257));
  EXPECT_EQ(0, table.ImageCount());
  // With two entries the valid indexes are 0 and 1, so index 2 is the first to be refused.
  ASSERT_EQ(0, table.SetImageCount(2));
  EXPECT_EQ(169, table.SetImageFile(2, "x"));
  ASSERT_EQ(0, table.SetImageFile(1, "b.png"));
  ASSERT_EQ(0, table.SetImageId(1, "bid"));
  ASSERT_EQ(0, table.SetImageType(1, "image/png"));
  EXPECT_STREQ("b.png", table.GetImageFile(1));
  EXPECT_STREQ("bid", table.GetImageId(1));
  EXPECT_STREQ("image/png", table.GetImageType(1));
  // A getter answers a bad index with an empty string, not null, so callers can use the result
  // directly.
  EXPECT_STREQ("", table.GetImageFile(5));
  // An empty table has its own wording, distinct from that for a wrong index. The refusal with 200
  // is not among the reports.
  EXPECT_EQ((std::vector<std::string>{"169 No images available.", "169 Invalid image index.",
                                      "169 Invalid image index."}),
            table.errors);
  ASSERT_EQ(0, table.SetImageCount(1));
  EXPECT_EQ(1, table.ImageCount());
}

// Data is taken as hex when its length is even and every character is a hex digit: "414243"
// becomes "ABC". "4142a" has five characters and "GIF89a" starts with a non-hex letter, so both
// are stored as given.
TEST(HTMLImages, ImageDataIsDecodedOnlyWhenItIsHex) {
  const struct {
    std::string in;
    std::string stored;
  } cases[] = {{"414243", "ABC"},
               {"", ""},
               {"4142a", "4142a"},
               {"GIF89a", "GIF89a"},
               {std::string("\x89PNG\0", 5), std::string("\x89PNG\0", 5)}};
  for (const auto& c : cases) {
    HTMLImageTable table;
    ASSERT_EQ(0, table.SetImageCount(1));
    ASSERT_EQ(0, table.SetImageData(0, c.in.data(), static_cast<int32_t>(c.in.size())));
    EXPECT_EQ(c.stored, Data(table, 0)) << c.in;
  }
  // The extension is matched without regard to case or trailing blanks, and it needs its dot:
  // "png" alone is no image name.
  EXPECT_TRUE(IsImageFileName("A.JPG  "));
  EXPECT_TRUE(IsImageFileName("x.jpeg"));
  EXPECT_FALSE(IsImageFileName("x.css"));
  EXPECT_FALSE(IsImageFileName("png"));
}

// The id joins the media type, with the slash as 47, and the SHA-1 of the decoded bytes, here
// "abc". Trailing blanks and a charset parameter do not change either, so both URIs share one
// entry.
TEST(HTMLImages, DataURIsBecomeOneSharedEntry) {
  HTMLImageTable table;
  ByteString id;
  ByteString same;
  ASSERT_EQ(1, table.ImageDataToCID("data:image/png;base64,YWJj  ", id));
  ASSERT_EQ(1, table.ImageDataToCID("data:image/png ;charset=x;base64,YWJj", same));
  EXPECT_STREQ("data-image47png-sha1-A9993E364706816ABA3E25717850C26C9CD0D89D", id.CStr());
  EXPECT_STREQ(id.CStr(), same.CStr());
  EXPECT_EQ(1, table.ImageCount());
  EXPECT_EQ("abc", Data(table, 0));
  EXPECT_STREQ("image/png", table.GetImageType(0));
  // In order, these lack the base64 marker, name another encoding, lack the data: prefix, lack the
  // comma before the data, and hold no base64 characters.
  for (const char* bad : {"data:image/png,YWJj", "data:image/png;utf8,abc", "image/png;base64,YWJj",
                          "data:image/png;base64", "data:image/png;base64,@@@"}) {
    EXPECT_EQ(0, table.ImageDataToCID(bad, id)) << bad;
  }
}

// The host fills entry 0 and the import adds entry 1. After ClearForImport the count is 0, yet
// raising it to 2 brings back "host" at index 0, while index 1 comes up empty.
TEST(HTMLImages, AnImportDropsTheDataOfTheLastOneButKeepsTheHosts) {
  HTMLImageTable table;
  ASSERT_EQ(0, table.SetImageCount(1));
  ASSERT_EQ(0, table.SetImageData(0, "host", 4));
  ByteString id;
  ASSERT_EQ(1, table.ImageDataToCID("data:image/gif;base64,R0lG", id));
  ASSERT_EQ(2, table.ImageCount());
  table.ClearForImport();
  EXPECT_EQ(0, table.ImageCount());
  ASSERT_EQ(0, table.SetImageCount(2));
  EXPECT_EQ("host", Data(table, 0));
  EXPECT_EQ("", Data(table, 1));
}

}  // namespace
}  // namespace tavrel
