/*
 * Checks how one line of configuration text is taken apart and how its value is then read as a
 * number or a truth value. Parse fills Name, Value, IndexText, Index and IsQuery, and the value
 * readers work on what it left. Both halves are driven by tables in which each row gives the full
 * expected state, so a changed rule shows up in its row.
 */
#include "core/config_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

// One input and the state Parse must leave. An index of -1 also stands for text that is no number:
// "Name[a]" keeps "a" in indexText, while "Name[1][2]" joins both brackets to "12".
struct ParseCase {
  const char* text;
  const char* name;
  const char* value;
  const char* indexText;
  int32_t index;
  int32_t isQuery;
};

TEST(ConfigSetting, ParsesTheTextForms) {
  const ParseCase cases[] = {
      {"LogLevel", "LogLevel", "", "", -1, 1},
      {"LogLevel=", "LogLevel", "", "", -1, 0},
      {"LogLevel=3", "LogLevel", "3", "", -1, 0},
      {" LogLevel = 3 ", "LogLevel", "3", "", -1, 0},
      {" LogLevel ", " LogLevel ", "", "", -1, 1},  // a query keeps its blanks
      {"LogLevel =", "LogLevel ", "", "", -1, 0},   // so does a set without a value
      {"", "", "", "", -1, 1},
      {"Name[2]=x", "Name", "x", "2", 2, 0},
      {"Name(2)=x", "Name", "x", "2", 2, 0},
      {"Name[ 2 ]=x", "Name", "x", "2", -1, 0},
      {"Name[a]=x", "Name", "x", "a", -1, 0},
      {"Name[1][2]=x", "Name", "x", "12", 12, 0},
      {"Name[-3]=x", "Name", "x", "-3", -3, 0},
      {"Name[]=x", "Name", "x", "", -1, 0},
      {"Name[4]", "Name", "", "4", 4, 1},
      {"Name[a=b]", "Name", "b]", "", -1, 0},  // "=" ends the name inside brackets
      {"Na[1]me=x", "Name", "x", "1", 1, 0},
      {"Key=\"a b\"", "Key", "a b", "", -1, 0},
      {"Key=\"a", "Key", "a", "", -1, 0},
      {"Key=a\"", "Key", "a\"", "", -1, 0},
      {"Key=\" \"", "Key", " ", "", -1, 0},
      {"Key=\"", "Key", "", "", -1, 0},
      {"Key=  \"x\"  ", "Key", "x", "", -1, 0},
      {"Key=a \"b\" c", "Key", "a \"b\" c", "", -1, 0},
      {"Key=a=b", "Key", "a=b", "", -1, 0},
      {"Key=   ", "Key", "", "", -1, 0},
      {"Key=C:\\dir\\file", "Key", "C:\\dir\\file", "", -1, 0},
      {"\tKey\t=\tv\t", "\tKey\t", "\tv\t", "", -1, 0},  // only blanks are trimmed
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigSetting setting;
    ASSERT_EQ(setting.Parse(c.text, false), 0);
    EXPECT_STREQ(setting.Name.CStr(), c.name);
    EXPECT_STREQ(setting.Value.CStr(), c.value);
    EXPECT_STREQ(setting.IndexText.CStr(), c.indexText);
    EXPECT_EQ(setting.Index, c.index);
    EXPECT_EQ(setting.IsQuery, c.isQuery);
  }
}

// Null differs from the empty string, which the table above expects to count as a query with
// IsQuery 1.
TEST(ConfigSetting, NullTextParsesAsNothing) {
  ConfigSetting setting;
  EXPECT_EQ(setting.Parse(nullptr, false), 0);
  EXPECT_EQ(setting.IsQuery, 0);
  EXPECT_TRUE(setting.Name.IsEmpty());
}

TEST(ConfigSetting, EscapesTakeTheNextByteLiterallyOnlyWhenAsked) {
  ConfigSetting setting;
  // After C++ unescaping the text is A\[1\]\=b=c. The escaped brackets and the first "=" join the
  // name, and the second "=" splits off the value.
  setting.Parse("A\\[1\\]\\=b=c", true);
  EXPECT_STREQ(setting.Name.CStr(), "A[1]=b");
  EXPECT_EQ(setting.Index, -1);
  EXPECT_STREQ(setting.Value.CStr(), "c");
  // The same object is parsed again, so nothing of the first result may remain. Without escapes
  // the backslash is an ordinary character: it ends up in the name and makes the index text "1\",
  // which is no number.
  setting.Parse("A\\[1\\]=c", false);
  EXPECT_STREQ(setting.Name.CStr(), "A\\");
  EXPECT_EQ(setting.Index, -1);
  EXPECT_STREQ(setting.IndexText.CStr(), "1\\");
}

TEST(ConfigSetting, NameIsIgnoresCase) {
  ConfigSetting setting;
  setting.Parse("loglevel=1");
  EXPECT_TRUE(setting.NameIs("LogLevel"));
  EXPECT_TRUE(setting.NameIs("LOGLEVEL"));
  // One letter too few and one too many, so comparing only a common prefix would not pass.
  EXPECT_FALSE(setting.NameIs("LogLeve"));
  EXPECT_FALSE(setting.NameIs("LogLevels"));
}

TEST(ConfigSetting, ValueReadersAreLenient) {
  // The readers differ on words: "yes" is 1 for ValueAsInt but 0 for the other two number readers.
  // ValueIsTrue looks at the text, so "01" is not true although it reads as 1.
  struct Case {
    const char* value;
    int32_t asInt;
    uint32_t asUInt;
    int64_t asInt64;
    bool isTrue;
  };
  const Case cases[] = {
      {"0x1F", 31, 31, 31, false},
      {"0X1f", 31, 31, 31, false},
      {"yes", 1, 0, 0, true},
      {"YES", 1, 0, 0, true},
      {"True", 1, 0, 0, true},
      {"false", 0, 0, 0, false},
      {"No", 0, 0, 0, false},
      {"12abc", 12, 12, 12, false},
      {"-7", -7, 4294967289u, -7, false},
      {"+8", 8, 8, 8, false},
      {"abc", 0, 0, 0, false},
      {"", 0, 0, 0, false},
      {"1", 1, 1, 1, true},
      {"2", 2, 2, 2, false},
      {"on", 0, 0, 0, false},
      {"01", 1, 1, 1, false},
      {"4294967295", -1, 4294967295u, 4294967295LL, false},
      {"0x1FFFFFFFF", -1, 4294967295u, 8589934591LL, false},
      {"-9000000000", -410065408, 3884901888u, -9000000000LL, false},  // 32-bit readers wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ConfigSetting setting;
    setting.Parse((std::string("Key=") + c.value).c_str());
    // The 32-bit readers keep the low 32 bits: -9000000000 + 3 * 4294967296 = 3884901888, which as
    // a signed number is -410065408.
    EXPECT_EQ(setting.ValueAsInt(), c.asInt);
    EXPECT_EQ(setting.ValueAsUInt(), c.asUInt);
    EXPECT_EQ(setting.ValueAsInt64(), c.asInt64);
    EXPECT_EQ(setting.ValueIsTrue(), c.isTrue);
  }
}

}  // namespace
}  // namespace tavrel
