/*
 * Pins what each Gmail response type turns on: the format name and the four yes/no answers for
 * headers, parts, attachments and fetching. One table row holds the expected answers for a type,
 * and the loop puts each row to the five functions.
 */
#include <gtest/gtest.h>

#include "components/gmail/portable/gmail_service.h"

namespace tavrel {
namespace {

TEST(GmailService, ResponseTypesChooseTheFormatAndTheDepth) {
  struct Case {
    int32_t type;
    const char* format;
    bool headers, parts, attachments, fetches;
  };
  // Only type 0 downloads attachments and only type 4 skips the fetch. Outside 0 to 4 the format
  // is FULL, but -5 and -1 still parse headers and parts while 5 and 7 parse neither.
  const Case cases[] = {
      {-5, "FULL", true, true, false, true},      {-1, "FULL", true, true, false, true},
      {0, "FULL", true, true, true, true},        {1, "FULL", true, true, false, true},
      {2, "METADATA", true, false, false, true},  {3, "MINIMAL", false, false, false, true},
      {4, "MINIMAL", false, false, false, false}, {5, "FULL", false, false, false, true},
      {7, "FULL", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(c.format, GmailFormatName(c.type));
    EXPECT_EQ(c.headers, GmailParsesHeaders(c.type));
    EXPECT_EQ(c.parts, GmailParsesParts(c.type));
    EXPECT_EQ(c.attachments, GmailDownloadsAttachments(c.type));
    EXPECT_EQ(c.fetches, GmailFetchesListedMessages(c.type));
  }
}

}  // namespace
}  // namespace tavrel
