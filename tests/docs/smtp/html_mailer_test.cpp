#include "docs/smtp/html_mailer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/smtp/smtp_client_sink.h"

namespace tavrel {
namespace {

std::string Query(HTMLMailer& mailer, const char* key) {
  const char* answer = nullptr;
  mailer.ConfigText(key, &answer);
  return answer ? answer : "";
}

int Set(HTMLMailer& mailer, const std::string& text) {
  const char* answer = nullptr;
  return mailer.ConfigText(text.c_str(), &answer);
}

class ErrorRecorder : public SMTPClientSink {
 public:
  int Error(int32_t* code, const char** description) override {
    errors.push_back(std::to_string(*code) + " " + *description);
    return 0;
  }
  std::vector<std::string> errors;
};

TEST(HTMLMailer, ResetSetsTheEngineUpForHTML) {
  HTMLMailer mailer;
  EXPECT_EQ(0, mailer.UseTempFile);
  EXPECT_EQ(1, mailer.ParseHTML);
  EXPECT_EQ(0, mailer.ConvertImgData2CID);
  EXPECT_FALSE(mailer.ImportEngine.StrictXML);
  EXPECT_FALSE(mailer.ImportEngine.BuildDOM);
  EXPECT_FALSE(mailer.ImportEngine.ValidateLessThanSign);
  EXPECT_TRUE(mailer.ImportEngine.HTMLComments);
  EXPECT_EQ(static_cast<XMLParseEvents*>(&mailer), mailer.ImportEngine.Events);
  EXPECT_EQ(1, mailer.ResetMailer());
}

TEST(HTMLMailer, ConfigKeys) {
  HTMLMailer mailer;
  const struct {
    const char* key;
    const char* initial;
    const char* set;
    const char* after;
  } cases[] = {
      {"ConvertImgData2CID", "False", "ConvertImgData2CID=True", "True"},
      {"RemoveStyleContent", "False", "RemoveStyleContent=True", "True"},
      {"SkipEmptyPlaintextPart", "False", "SkipEmptyPlaintextPart=1", "True"},
      {"UseTempFile", "False", "UseTempFile=True", "True"},
      {"ExcludeTags", "", "ExcludeTags= script ,,style ", "script,style"},
      {"OverrideFilename", "FALSE", "OverrideFilename=True", "TRUE"},
      {"AddExtraDot", "True", "AddExtraDot=False", "False"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.initial, Query(mailer, c.key));
    EXPECT_EQ(0, Set(mailer, c.set));
    EXPECT_EQ(c.after, Query(mailer, c.key));
  }
}

TEST(HTMLMailer, ImportErrorsAndImageIndexesReachTheEngine) {
  HTMLMailer mailer;
  ErrorRecorder sink;
  mailer.Sink = &sink;
  ASSERT_EQ(0,
            mailer.SetMessageHTML("<p>x</p><img src=\"a.png\"><img src=\"\\\\host\\s\\x.png\">"));
  EXPECT_EQ((std::vector<std::string>{"-1 Local file not embedded: \\\\host\\s\\x.png"}),
            sink.errors);
  EXPECT_STREQ("<p>x</p><img src=\"cid:a46png\"><img src=\"\\\\host\\s\\x.png\">",
               mailer.HTMLText.CStr());
  EXPECT_STREQ("\r\n\r\nx", mailer.PlainText.CStr());
  EXPECT_EQ(1, mailer.ImageCount());
  EXPECT_EQ(169, mailer.SetImageType(1, "image/gif"));
  EXPECT_STREQ("Invalid image index.", mailer.LastErrorText.CStr());
  EXPECT_EQ(306, mailer.DoAction(1));
  mailer.Sink = nullptr;
}

}  // namespace
}  // namespace tavrel
