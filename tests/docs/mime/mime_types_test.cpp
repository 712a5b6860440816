/*
 * Checks two separate lookups from file name to content type: the attachment table, which also
 * gives a transfer encoding, and the larger extension map behind MIMETypes, whose test calls Init
 * first. They can differ for one extension, as .zip shows.
 */
#include "docs/mime/mime_types.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(MIMETypes, AttachmentTable) {
  EXPECT_STREQ("image/jpeg", ContentTypeForExtension(".JPG"));
  EXPECT_STREQ("application/binary", ContentTypeForExtension("xyz"));
  // No extension gives null, unlike an unknown one such as xyz, which gets the general binary
  // type.
  EXPECT_EQ(nullptr, ContentTypeForExtension(""));
  EXPECT_EQ(nullptr, ContentTypeForExtension(nullptr));
  ByteString type("keep");
  ByteString encoding("keep");
  ASSERT_EQ(0, TransferEncodingForFile("page.HTML", type, encoding));
  EXPECT_STREQ("text/html", type.CStr());
  EXPECT_STREQ("quoted-printable", encoding.CStr());
  // The call succeeds yet leaves the type alone, so text/html from the page before is still there.
  ASSERT_EQ(0, TransferEncodingForFile("data.bin", type, encoding));
  EXPECT_STREQ("text/html", type.CStr());
  ASSERT_EQ(0, TransferEncodingForFile("archive.zip", type, encoding));
  EXPECT_STREQ("application/x-compressed", type.CStr());
  EXPECT_STREQ("base64", encoding.CStr());
}

TEST(MIMETypes, ExtensionMap) {
  ASSERT_EQ(0, MIMETypes::Init());
  // A second Init must not add the entries again; the counts below stay at 287, with 286 the last
  // index.
  ASSERT_EQ(0, MIMETypes::Init());
  EXPECT_EQ(287, MIMETypes::Extensions().Count());
  EXPECT_EQ(287, MIMETypes::ContentTypes().Count());
  EXPECT_STREQ(".3g2", MIMETypes::Extensions().Item(0));
  EXPECT_STREQ(".xss", MIMETypes::Extensions().Item(286));
  EXPECT_STREQ("application/pdf", MIMETypes::Lookup("Report.PDF", nullptr));
  // An unknown extension falls back to text/plain, or to the caller's own default when one is
  // given.
  EXPECT_STREQ("text/plain", MIMETypes::Lookup("archive.zip", nullptr));
  EXPECT_STREQ("mine/own", MIMETypes::Lookup("archive.zip", "mine/own"));
  EXPECT_STREQ("ms,text/xml", MIMETypes::Lookup("a.xrm", nullptr));
  EXPECT_STREQ("application/xml", MIMETypes::Lookup("Web.Config", nullptr));
  EXPECT_STREQ("video/vnd.dlna.mpeg-tts", MIMETypes::Lookup("x.m2ts", nullptr));
  // A name that is only an extension is looked up whole.
  EXPECT_STREQ("application/pdf", MIMETypes::Lookup(".pdf", nullptr));
  EXPECT_STREQ("text/plain", MIMETypes::Lookup("README", nullptr));
}

}  // namespace
}  // namespace tavrel
