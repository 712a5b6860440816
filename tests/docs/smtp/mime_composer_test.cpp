/*
 * Exercises MIMEComposer through its config texts, its build step and its send action. A build
 * writes the message to a temporary file and marks the composer as composed, which locks the
 * attachment rows until an action releases them. The tests follow that state through success,
 * failure and a busy composer, and check that no file or flag stays behind. The last one covers
 * the order of charset conversion and dot doubling.
 */
#include "docs/smtp/mime_composer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file_names.h"
#include "docs/smtp/mailer_test_support.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Query;
using test::Set;

TEST(MIMEComposer, ResetAndConfigKeys) {
  MIMEComposer composer;
  EXPECT_EQ(1, composer.UseTempFile);
  EXPECT_EQ(1, composer.MessageTextEncoding);
  EXPECT_EQ("FALSE", Query(composer, "OverrideFilename"));
  ASSERT_EQ(0, Set(composer, "OverrideFilename=True"));
  EXPECT_EQ("TRUE", Query(composer, "OverrideFilename"));
  ASSERT_EQ(0, Set(composer, "MessageTextEncoding=2"));
  EXPECT_EQ("2", Query(composer, "MessageTextEncoding"));
  ASSERT_EQ(0, Set(composer, "TempFilePath=C:\\temp"));
  EXPECT_EQ("C:\\temp", Query(composer, "TempFilePath"));
  // There are no attachments yet, so even index 0 is out of range.
  EXPECT_EQ(169, Set(composer, "AttachmentType[0]=text/plain"));
  EXPECT_STREQ("Invalid attachment index (out of range).", composer.LastErrorText.CStr());
  ASSERT_EQ(0, composer.AddAttachment("a.txt"));
  ASSERT_EQ(0, composer.AddAttachment("b.txt"));
  ASSERT_EQ(0, Set(composer, "AttachmentType[1]=text/csv"));
  EXPECT_EQ("text/csv", Query(composer, "AttachmentType[1]"));
  // An index equal to the number of rows appends a row: with two present, [2] creates the third.
  // The setting takes hex, 41 42 43, while the query answers the bytes themselves, ABC.
  ASSERT_EQ(0, Set(composer, "AttachmentText[2]=414243"));
  EXPECT_EQ(3, composer.AttachmentCount());
  EXPECT_EQ("ABC", Query(composer, "AttachmentText[2]"));
  EXPECT_EQ(169, Set(composer, "AttachmentText[5]=41"));
  // A single hex digit is half a byte and is refused, leaving the data of row 0 empty.
  EXPECT_EQ(202, Set(composer, "AttachmentText[0]=4"));
  EXPECT_EQ(0, composer.GetAttachmentDataLength(0));
  EXPECT_EQ("False", Query(composer, "AllowEmptyTo"));
  ASSERT_EQ(1, composer.ResetComposer());
  // The reset restores the settings but keeps the three attachment rows.
  EXPECT_EQ("FALSE", Query(composer, "OverrideFilename"));
  EXPECT_EQ(3, composer.AttachmentCount());
}

TEST(MIMEComposer, SendCleansUpOnEveryPath) {
  const std::string dir = test::MakeTempDir("composer-send");
  MIMEComposer composer;
  ASSERT_EQ(0, Set(composer, "TempFilePath=" + dir));
  ASSERT_EQ(0, composer.SetBodyText("body"));
  ASSERT_EQ(0, composer.AddAttachment(""));
  ASSERT_EQ(0, composer.SetAttachmentData(0, "data", 4, "d.bin"));
  ByteString tempFile;
  ASSERT_EQ(0, composer.BuildMessage(tempFile, nullptr)) << composer.LastErrorText.CStr();
  EXPECT_NE(std::string::npos, std::string(tempFile.CStr()).find("fml"));
  EXPECT_TRUE(FileExistsNamed(tempFile.CStr()));
  EXPECT_STREQ(tempFile.CStr(), composer.MessageFileName.CStr());
  // The rows are locked after a build, but building again is allowed.
  EXPECT_EQ(166, composer.SetAttachmentName(0, "x"));
  ASSERT_EQ(0, composer.BuildMessage(tempFile, nullptr));
  EXPECT_EQ(0, composer.DoAction(0));
  EXPECT_EQ(0, composer.Composed);
  EXPECT_TRUE(composer.MessageText.IsEmpty());
  // Anything left of this file has to go now, since the check for an empty directory further down
  // would count it.
  DeleteFileNamed(tempFile.CStr(), 0);

  // The submission itself is not in this build: the send fails after the build, and the
  // clean-up still runs.
  const int result = composer.DoAction(1);
  EXPECT_NE(0, result);
  EXPECT_EQ(0, composer.Composed);
  EXPECT_EQ(0, composer.Sending);
  EXPECT_TRUE(composer.BodyText.IsEmpty());
  EXPECT_TRUE(composer.MessageFileName.IsEmpty());
  EXPECT_FALSE(composer.LastErrorText.IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the fml file of the send stays";
  // Set by hand to stand for a send in progress: actions 1 and 4 are refused with 166, while
  // action 0 gets through and clears the flag.
  composer.Sending = 1;
  EXPECT_EQ(166, composer.DoAction(1));
  EXPECT_EQ(166, composer.DoAction(4));
  EXPECT_EQ(0, composer.DoAction(0));
  EXPECT_EQ(0, composer.Sending);
}

TEST(MIMEComposer, JapaneseModeConvertsTextBeforeTheDotRule) {
  MIMEComposer composer;
  composer.CharsetMode = 1;
  ASSERT_EQ(0, composer.SetMessageText(".\x82\xa0"));
  EXPECT_EQ(std::string("..\x1b$B$\"\x1b(B"), composer.MessageText.CStr());
  composer.CharsetMode = 0;
  // Only the appended dot is doubled, because it follows a line break; the text already stored is
  // neither converted nor doubled a second time.
  ASSERT_EQ(0, composer.AppendMessageText("\n.x"));
  EXPECT_EQ(std::string("..\x1b$B$\"\x1b(B\n..x"), composer.MessageText.CStr());
}

}  // namespace
}  // namespace tavrel
