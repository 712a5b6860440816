// JSONTestSuite (test_parsing): every y_ file parses and survives a write and a second parse
// unchanged; every n_ file is refused except those the reader accepts on purpose, each listed
// with the rule that accepts it; no i_ file crashes or leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docs/json/json_document.h"
#include "docs/json/json_test_util.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// Runs a directory of JSON files through JSONDocument and judges each by the prefix of its name.
// The files are read once, sorted and shared by all the tests, while a table names the refused
// kind that the reader accepts anyway, with one of these texts as the reason to print. Accepted
// files must also survive being written and read again, and every file must give the same result
// when fed in small chunks.
const char* const kRuleNumbers = "a number is any run of number bytes, not checked further";
const char* const kRuleTrailingComma = "a comma before the closing bracket is accepted";
const char* const kRuleComments = "block and line comments are skipped between tokens";
const char* const kRuleStrings = "no byte is refused inside a string; undecodable escapes stay";
const char* const kRuleLiterals = "literals inside containers match without regard to case";
const char* const kRuleFormFeed = "form feed (12) is white space";

// The n_ files the reader accepts, and why.
const std::map<std::string, const char*>& Lenient() {
  static const std::map<std::string, const char*> cases = {
      {"n_array_extra_comma.json", kRuleTrailingComma},
      {"n_array_number_and_comma.json", kRuleTrailingComma},
      {"n_object_trailing_comma.json", kRuleTrailingComma},
      {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json", kRuleTrailingComma},
      {"n_array_just_minus.json", kRuleNumbers},
      {"n_number_++.json", kRuleNumbers},
      {"n_number_+1.json", kRuleNumbers},
      {"n_number_-01.json", kRuleNumbers},
      {"n_number_-1.0..json", kRuleNumbers},
      {"n_number_-2..json", kRuleNumbers},
      {"n_number_.-1.json", kRuleNumbers},
      {"n_number_.2e-3.json", kRuleNumbers},
      {"n_number_0.1.2.json", kRuleNumbers},
      {"n_number_0.3e+.json", kRuleNumbers},
      {"n_number_0.3e.json", kRuleNumbers},
      {"n_number_0.e1.json", kRuleNumbers},
      {"n_number_0_capital_E+.json", kRuleNumbers},
      {"n_number_0_capital_E.json", kRuleNumbers},
      {"n_number_0e+.json", kRuleNumbers},
      {"n_number_0e.json", kRuleNumbers},
      {"n_number_1.0e+.json", kRuleNumbers},
      {"n_number_1.0e-.json", kRuleNumbers},
      {"n_number_1.0e.json", kRuleNumbers},
      {"n_number_1eE2.json", kRuleNumbers},
      {"n_number_2.e+3.json", kRuleNumbers},
      {"n_number_2.e-3.json", kRuleNumbers},
      {"n_number_2.e3.json", kRuleNumbers},
      {"n_number_9.e+.json", kRuleNumbers},
      {"n_number_expression.json", kRuleNumbers},
      {"n_number_invalid+-.json", kRuleNumbers},
      {"n_number_neg_int_starting_with_zero.json", kRuleNumbers},
      {"n_number_neg_real_without_int_part.json", kRuleNumbers},
      {"n_number_real_without_fractional_part.json", kRuleNumbers},
      {"n_number_starting_with_dot.json", kRuleNumbers},
      {"n_number_with_leading_zero.json", kRuleNumbers},
      {"n_object_trailing_comment.json", kRuleComments},
      {"n_structure_object_with_comment.json", kRuleComments},
      {"n_string_backslash_00.json", kRuleStrings},
      {"n_string_escape_x.json", kRuleStrings},
      {"n_string_escaped_ctrl_char_tab.json", kRuleStrings},
      {"n_string_escaped_emoji.json", kRuleStrings},
      {"n_string_incomplete_surrogate_escape_invalid.json", kRuleStrings},
      {"n_string_invalid_backslash_esc.json", kRuleStrings},
      {"n_string_invalid_unicode_escape.json", kRuleStrings},
      {"n_string_invalid_utf8_after_escape.json", kRuleStrings},
      {"n_string_unescaped_ctrl_char.json", kRuleStrings},
      {"n_string_unescaped_newline.json", kRuleStrings},
      {"n_string_unescaped_tab.json", kRuleStrings},
      {"n_string_unicode_CapitalU.json", kRuleStrings},
      {"n_structure_capitalized_True.json", kRuleLiterals},
      {"n_structure_whitespace_formfeed.json", kRuleFormFeed},
  };
  return cases;
}

// The content is kept as raw bytes with its length, so zero bytes and broken UTF-8 reach the
// parser as they are in the file.
struct SuiteFile {
  std::string name;
  std::string content;
};

std::vector<SuiteFile> LoadSuite() {
  std::vector<SuiteFile> files;
  const std::string dir = test::VectorPath("jsontestsuite/test_parsing");
  std::error_code ec;
  // With the error code argument, a directory that cannot be opened yields an empty loop instead
  // of an exception. The suite is then empty and the count of 318 reports it.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    SuiteFile f;
    f.name = entry.path().filename().string();
    // A file that cannot be read is left out here and shows up as a wrong count.
    if (!test::ReadFile(entry.path().string(), f.content)) continue;
    files.push_back(std::move(f));
  }
  // The directory gives its entries in no fixed order; sorting keeps the order of failures the
  // same from run to run.
  std::sort(files.begin(), files.end(),
            [](const SuiteFile& a, const SuiteFile& b) { return a.name < b.name; });
  return files;
}

const std::vector<SuiteFile>& Suite() {
  static const std::vector<SuiteFile> files = LoadSuite();
  return files;
}

// The other tests loop over the files and would pass on an empty list, so the size is pinned here.
// With 95 y_ files and 188 n_ files, 35 remain for other names.
TEST(JSONTestSuite, HasTheParsingCases) {
  EXPECT_EQ(Suite().size(), 318u);
}

TEST(JSONTestSuite, AcceptedFilesParseAndRoundTrip) {
  int count = 0;
  for (const SuiteFile& f : Suite()) {
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    if (f.name.rfind("y_", 0) != 0) continue;
    ++count;
    JSONDocument doc;
    ASSERT_EQ(test::ParseWhole(doc, f.content), 0) << f.name << ": " << doc.LastErrorText.CStr();
    ByteString written;
    // A null indent gives the compact form, while the empty string used further down gives the
    // indented one, so the two are not interchangeable.
    ASSERT_EQ(doc.SerializeNode(doc.Root(), nullptr, written), 0);
    JSONDocument again;
    ASSERT_EQ(test::ParseWhole(again, std::string(written.CStr(), written.Length())), 0)
        << f.name << " written as " << written.CStr();
    // Compares the trees without offsets, because the written text may be spaced differently from
    // the file and so shift them.
    EXPECT_EQ(test::DumpTree(again.Root()), test::DumpTree(doc.Root())) << f.name;
    // The indented form reads back the same too.
    ASSERT_EQ(doc.SerializeNode(doc.Root(), "", written), 0);
    // Both the written text and the second document are used again here, so each call has to
    // replace the earlier content and not add to it.
    ASSERT_EQ(test::ParseWhole(again, std::string(written.CStr(), written.Length())), 0) << f.name;
    EXPECT_EQ(test::DumpTree(again.Root()), test::DumpTree(doc.Root())) << f.name;
  }
  EXPECT_EQ(count, 95);
}

TEST(JSONTestSuite, RefusedFilesFailExceptTheLenientOnes) {
  int count = 0;
  for (const SuiteFile& f : Suite()) {
    if (f.name.rfind("n_", 0) != 0) continue;
    ++count;
    JSONDocument doc;
    const int r = test::ParseWhole(doc, f.content);
    const bool lenient = Lenient().count(f.name) != 0;
    if (lenient) {
      EXPECT_EQ(r, 0) << f.name << " is accepted because " << Lenient().at(f.name);
    } else {
      EXPECT_NE(r, 0) << f.name;
      // Failing is not enough: these two codes are the only ones that count as a refusal.
      EXPECT_TRUE(r == 10232 || r == 10234) << f.name << " gave " << r;
    }
  }
  EXPECT_EQ(count, 188);
}

TEST(JSONTestSuite, ImplementationDefinedFilesDoNotCrash) {
  for (const SuiteFile& f : Suite()) {
    if (f.name.rfind("i_", 0) != 0) continue;
    // Runs with both settings of the string options, 0 and 3. The parse result itself is not
    // judged; only a tree that was built has to be writable.
    for (int options : {0, 3}) {
      JSONDocument doc;
      const int r = test::ParseWhole(doc, f.content, options);
      if (r == 0) {
        ByteString written;
        EXPECT_EQ(doc.SerializeNode(doc.Root(), nullptr, written), 0) << f.name;
      }
    }
  }
}

TEST(JSONTestSuite, EveryFileParsesTheSameInChunks) {
  for (const SuiteFile& f : Suite()) {
    JSONDocument whole;
    const int expected = test::ParseWhole(whole, f.content);
    // The offsets can be compared in this test because both documents read the same bytes. For a
    // refused file there is no tree to compare, just the code.
    const std::string tree = expected == 0 ? test::DumpTreeWithOffsets(whole.Root()) : "";
    // Chunks of 1, 2 and 7 bytes; the whole input is kept, so the offsets compare too.
    for (size_t step : {size_t{1}, size_t{2}, size_t{7}}) {
      JSONDocument doc;
      // These settings have to agree with the ones ParseWhole uses, or the two results would
      // differ for reasons other than the chunks.
      doc.BuildDOM = true;
      doc.StringProcessingOptions = 3;
      doc.CodePage = 65001;
      int r = 0;
      // Feeding stops at the first error. An empty file makes no Parse call at all and is judged
      // by CheckEndState alone.
      for (size_t at = 0; at < f.content.size() && r == 0; at += step) {
        // The last chunk may be shorter: 10 bytes in steps of 7 are fed as 7 and 3.
        const size_t n = std::min(step, f.content.size() - at);
        r = doc.Parse(f.content.data() + at, static_cast<int32_t>(n));
      }
      // Input that breaks off, such as an array never closed, may be fine chunk by chunk. Only
      // this call knows that nothing more will follow.
      if (r == 0) r = doc.CheckEndState();
      EXPECT_EQ(r, expected) << f.name << " in chunks of " << step;
      if (r == 0 && expected == 0) {
        EXPECT_EQ(test::DumpTreeWithOffsets(doc.Root()), tree) << f.name;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel
