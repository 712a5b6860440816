/*
 * Checks how the component base class turns the code an operation answers into the call's result,
 * the last error code and the last error text. A small derived component stands in for a real one:
 * a test stores a code and perhaps a text in it, and its write and method hooks hand them back
 * when Set or Do reaches them. The state before a call is planted in the component's core, so the
 * assertions can tell what the call replaced from what it kept. Init has to succeed before either
 * call is made.
 */
#include "core/api/component.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

// A component with one writable text property (1) and one method (3) that reads a text; both
// answer the code (and leave the text) the test asks for.
const PropertyInfo kProperties[] = {{1, PropertyKind::kText, true, false}};
const MethodInfo kMethods[] = {{3, 1u, -1}};
const ComponentTables kTables = {2, 2, 1, kProperties, 1, kMethods, 1};

class ResultComponent : public Component {
 public:
  ResultComponent() : Component(core_, kTables, nullptr, nullptr, 0) {}

  int answer = 0;
  const char* answerText = nullptr;  // set by the operation before it answers, when not null

 protected:
  int ReadProperty(int32_t, int32_t, PropertyValue&) override { return 0; }
  int WriteProperty(int32_t, int32_t, const PropertyValue&) override { return Answer(); }
  int RunMethod(int32_t, int32_t, void*[], int32_t[]) override { return Answer(); }

 private:
  // The text goes into the core before the code is returned. With answerText null, the text of the
  // earlier call is still there when the base class sees the code.
  int Answer() {
    if (answerText) core_.SetLastErrorText(answerText);
    return answer;
  }
  EngineBase core_;
};

int SetName(ResultComponent& c) {
  return c.Set(1, 0, const_cast<char*>("name"), 0);
}
int RunMethod(ResultComponent& c) {
  void* params[1] = {const_cast<char*>("text")};
  int32_t lengths[1] = {0};
  return c.Do(3, 1, params, lengths);
}

TEST(Component, EveryResultLeavesItsTextWhateverAnEarlierCallLeft) {
  struct Case {
    const char* name;
    bool method;         // Do, else Set
    const char* before;  // the last error text an earlier call left
    int answer;
    const char* answerText;
    const char* text;  // expected last error text; a prefix when it ends in "] "
  };
  // 200 and 301 replace an old text with their fixed one, unless the operation set its own: 301
  // with "Timeout." stays "Timeout.". Other codes keep a text that is there; with an empty one,
  // 10060 gets a text that starts with the code in brackets.
  const Case cases[] = {
      {"200 after an unknown setting", true, "Unknown config setting.", 200, nullptr,
       "Out of memory."},
      {"301 after an old text", true, "old text", 301, nullptr, "Interrupted."},
      {"setter 200 after an old text", false, "old text", 200, nullptr, "Out of memory."},
      {"setter 301 after an old text", false, "old text", 301, nullptr, "Interrupted."},
      {"a timed-out wait", true, "", 301, "Timeout.", "Timeout."},
      {"a setter's timed-out wait", false, "old text", 301, "Timeout.", "Timeout."},
      {"an interrupt after an old timeout", true, "Timeout.", 301, "Interrupted.", "Interrupted."},
      {"another code keeps the text", true, "specific text", 5, nullptr, "specific text"},
      {"another code without a text", false, "", 10060, nullptr, "[10060] "},
      {"success changes nothing", true, "old text", 0, nullptr, "old text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultComponent component;
    ASSERT_EQ(component.Init(), 0);
    component.Core().SetLastErrorText(c.before);
    // No case answers 77, so finding c.answer afterwards proves that the call wrote the code, even
    // for the success case with 0.
    component.Core().LastErrorCode = 77;
    component.answer = c.answer;
    component.answerText = c.answerText;
    EXPECT_EQ(c.method ? RunMethod(component) : SetName(component), c.answer);
    EXPECT_EQ(component.Core().LastErrorCode, c.answer);
    const std::string text = component.Core().LastErrorText.CStr();
    const std::string expected = c.text;
    // The size check comes first because size() - 2 would wrap for a shorter string and substr
    // would throw. For "[10060] " the first 8 characters are compared, which leaves the rest of
    // the message open.
    if (expected.size() > 1 && expected.substr(expected.size() - 2) == "] ")
      EXPECT_EQ(text.substr(0, expected.size()), expected);
    else
      EXPECT_EQ(text, expected);
  }
}

TEST(Component, FailedUTF16ConversionIsMappedAndKept) {
  ResultComponent component;
  ASSERT_EQ(component.Init(), 0);
  component.Core().CodePage = 12345;  // a code page the system does not have
  component.Core().LastErrorCode = 77;
  // kIndexWideText added to index 1 marks the text as UTF-16. The component's answer is still 0,
  // so the failure code has to come from the conversion and not from the write hook.
  EXPECT_EQ(component.Set(kIndexWideText + 1, 0, const_cast<char16_t*>(u"x"), 0),
            kResultConversionFailed);
  EXPECT_EQ(component.Core().LastErrorCode, kResultConversionFailed);
  EXPECT_FALSE(component.Core().LastErrorText.IsEmpty());

  // Put back so that the check after Do cannot pass on the code Set left behind.
  component.Core().LastErrorCode = 77;
  void* params[1] = {const_cast<char16_t*>(u"x")};
  int32_t lengths[1] = {0};
  EXPECT_EQ(component.Do(kIndexWideText + 3, 1, params, lengths), kResultConversionFailed);
  EXPECT_EQ(component.Core().LastErrorCode, kResultConversionFailed);
}

}  // namespace
}  // namespace tavrel
