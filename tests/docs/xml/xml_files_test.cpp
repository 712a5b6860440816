// XMLEngine files: encoding detection of parsed files, the DOM file saved and loaded (with
// damaged files refused), in-place text edits keeping every record aligned, markup records and
// children by name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/text/string_list.h"
#include "docs/xml/xml_engine.h"
#include "docs/xml/xml_test_util.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::DumpTree;

// Binary mode keeps every byte as given, with no newline translation, which the UTF-16 and DOM
// files here depend on. The stream closes on return, so the file is complete before an engine
// opens it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Widens each character to a 16-bit unit with a zero high byte, so 'r' becomes 72 00 little-endian
// or 00 72 big-endian. That is right only for ASCII input.
std::string Utf16(const std::string& ascii, bool little) {
  std::string out;
  for (char c : ascii) {
    // The braces select the initializer-list constructor, so the zero becomes a stored character.
    // With parentheses, the two values would be read as a count and a fill character.
    out += little ? std::string{c, 0} : std::string{0, c};
  }
  return out;
}

std::string Utf32(const std::string& ascii, bool little) {
  std::string out;
  for (char c : ascii) {
    out += little ? std::string{c, 0, 0, 0} : std::string{0, 0, 0, c};
  }
  return out;
}

// The accented letter is written as a character reference to keep the document pure ASCII, as
// Utf16 and Utf32 require. The parsed attribute must still come out as the two UTF-8 bytes C3 A9.
const char kDoc[] = "<r a=\"&#233;\"><b>x</b><c/></r>";

TEST(XMLFiles, DetectsTheEncodingOfAFile) {
  const std::string dir = test::MakeTempDir("xml-files");
  struct FileCase {
    const char* name;
    std::string bytes;
    const char* encoding;
  };
  // The declared name gives no byte order, so the LE or BE in the expected answer has to come from
  // where the zero bytes lie.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  // The UTF-32 marks contain zeros and need the explicit length 4, since a plain literal would end
  // at the first one. The UTF-32LE mark also starts with FF FE, the whole UTF-16LE mark, so two
  // bytes are not enough to tell them apart.
  const FileCase cases[] = {
      {"utf8-bom", "\xEF\xBB\xBF" + std::string(kDoc), "UTF-8"},
      {"utf8", kDoc, "UTF-8"},
      {"utf16le-bom", "\xFF\xFE" + Utf16(kDoc, true), "UTF-16LE"},
      {"utf16be-bom", "\xFE\xFF" + Utf16(kDoc, false), "UTF-16BE"},
      {"utf16le-decl", Utf16(decl + kDoc, true), "UTF-16LE"},
      {"utf16be-decl", Utf16(decl + kDoc, false), "UTF-16BE"},
      {"utf32le-bom", std::string("\xFF\xFE\0\0", 4) + Utf32(kDoc, true), "UTF-32LE"},
      {"utf32be-bom", std::string("\0\0\xFE\xFF", 4) + Utf32(kDoc, false), "UTF-32BE"},
  };
  for (const FileCase& c : cases) {
    const std::string path = dir + "/" + c.name + ".xml";
    WriteBytes(path, c.bytes);
    XMLEngine e;
    e.BuildDOM = true;
    e.CodePage = 65001;
    ASSERT_EQ(e.ParseFile(path.c_str()), 0) << c.name << ": " << e.ErrorText.CStr();
    EXPECT_STREQ(e.EncodingName(), c.encoding) << c.name;
    EXPECT_EQ(DumpTree(e), "r {} @a=\xC3\xA9 ''\n.b {} 'x'\n.c {} ''\n") << c.name;
    e.SetXPath("/r/b");
    ByteString sub;
    // The subtree text is expected in the engine's code page, as single bytes here, even when the
    // file held two or four bytes per character.
    e.GetXSubTree(sub);
    EXPECT_STREQ(sub.CStr(), "<b>x</b>") << c.name;
  }
  XMLEngine e;
  EXPECT_EQ(e.ParseFile((dir + "/missing.xml").c_str()), 302);
  EXPECT_STREQ(e.ErrorText.CStr(), "Can't open file for reading.");
}

struct Answer {
  int code;
  std::string element, text, attrs, path;
  bool operator==(const Answer&) const = default;
};

// Runs a fixed set of paths and records everything the engine reports for each, so two stores can
// be compared with one ==. Paths that name nothing in kStore, such as /x and /r/zz, are included
// because the failure codes must agree too.
std::vector<Answer> Answers(XMLEngine& e) {
  static const char* kPaths[] = {
      "/r",          "/r/a",        "/r/a[2]",         "/r/a[@x='2']", "/r/[2]",
      "/r/[last()]", "/r/a/next()", "/r/p:n/q",        "/r/a/..",      "/r/..",
      "/x",          "/r/zz",       "/r/p:n/q/prev()", "/r/urn:pn",    "*16"};
  std::vector<Answer> out;
  for (const char* path : kPaths) {
    Answer a;
    a.code = e.SetXPath(path);
    ByteString q;
    e.GetXQualifiedName(q);
    a.element = q.CStr();
    a.text = e.GetXText();
    for (int32_t i = 0; i < e.GetXAttrCount(); ++i) {
      a.attrs += std::string(e.GetXAttrName(i)) + "=" + e.GetXAttrValue(i) + ";";
    }
    a.path = e.XPathText().CStr();
    out.push_back(a);
  }
  return out;
}

const char kStore[] =
    "<r xmlns:p=\"urn:p\"><a x=\"1\">t</a><a x=\"2\"/><p:n k='v'><q>one</q><q>two</q></p:n>"
    "<e/></r>";

// Returns void because the ASSERT macros need a void function. A failed assertion leaves only this
// helper, not the test that called it.
void Build(XMLEngine& e) {
  e.BuildDOM = true;
  ASSERT_EQ(e.ParseBuffer(kStore, static_cast<int32_t>(std::strlen(kStore))), 0);
  ASSERT_EQ(e.CheckEndState(true), 0);
}

TEST(XMLFiles, DOMFileGivesTheSameAnswers) {
  const std::string dir = test::MakeTempDir("xml-dom");
  const std::string path = dir + "/tree.dom";
  XMLEngine source;
  Build(source);
  const std::vector<Answer> expected = Answers(source);
  ASSERT_EQ(source.SaveDOM(path.c_str()), 0);
  std::string bytes;
  ASSERT_TRUE(test::ReadFile(path, bytes));
  // The file is a six-byte header followed by the record buffer unchanged, so a record at buffer
  // offset p lies at file offset p + 6. The damage test relies on this layout.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x07\x01\0\0\0\0", 6));
  EXPECT_EQ(bytes.substr(6), std::string(source.Records().CStr(), source.Records().Length()));

  XMLEngine loaded;
  loaded.BuildDOM = true;
  ASSERT_EQ(loaded.LoadDOM(path.c_str()), 0) << loaded.ErrorText.CStr();
  EXPECT_EQ(Answers(loaded), expected);
  EXPECT_EQ(DumpTree(loaded), DumpTree(source));
  // No input after a load: the texts as written are empty, not read from elsewhere.
  loaded.SetXPath("/r/a");
  ByteString sub;
  loaded.GetXSubTree(sub);
  EXPECT_STREQ(sub.CStr(), "");

  XMLEngine none;
  EXPECT_EQ(none.SaveDOM(path.c_str()), 210);
  EXPECT_STREQ(none.ErrorText.CStr(), "DOM tree unavailable (set BuildDOM to TRUE and reparse).");
}

TEST(XMLFiles, DamagedDOMFilesAreRefused) {
  const std::string dir = test::MakeTempDir("xml-dom-bad");
  XMLEngine source;
  Build(source);
  const std::string good = std::string("\x07\x01\0\0\0\0", 6) +
                           std::string(source.Records().CStr(), source.Records().Length());
  const std::string path = dir + "/bad.dom";
  // Writes the bytes, loads them into a fresh engine and returns the load's code. A refused load
  // must also leave Root() at 0, so no half-read tree remains reachable.
  auto load = [&](const std::string& bytes) {
    WriteBytes(path, bytes);
    XMLEngine e;
    e.BuildDOM = true;
    const int r = e.LoadDOM(path.c_str());
    if (r) {
      EXPECT_STREQ(e.ErrorText.CStr(), "Can't read from DOM file.");
      EXPECT_EQ(e.Root(), 0);
    }
    Answers(e);  // whatever was loaded is safe to query
    return r;
  };
  EXPECT_EQ(load("\x07\x02" + good.substr(2)), -2);
  // The literal converts to a string that ends at its first zero, so the file holds just 07 01. A
  // header cut short gives -1, while the wrong second byte above gives -2.
  EXPECT_EQ(load("\x07\x01\0"), -1);
  // Every cut either still holds whole records with offsets inside, or is refused.
  for (size_t cut = 6; cut < good.size(); ++cut) {
    const int r = load(good.substr(0, cut));
    EXPECT_TRUE(r == 0 || r == -3) << cut;
    // Record sizes are multiples of 4 after a six-byte header, so whole records can end only where
    // the length leaves remainder 2. A cut at 22 (6 + 16) may pass; a cut at 23 must be refused.
    if (cut % 4 != 2) {
      EXPECT_EQ(r, -3) << cut;
    }
  }
  // Misaligned: a byte inserted after the first record.
  EXPECT_EQ(load(good.substr(0, 22) + "X" + good.substr(22)), -3);
  // Offsets pointing elsewhere than a record of their kind, and sizes that lie.
  const size_t root = 6 + static_cast<size_t>(source.Root());
  for (size_t field : {4u, 8u, 16u, 20u, 28u, 32u, 36u}) {
    // All three values are odd, so the patched low byte can never give a multiple of 4.
    for (char value : {'\x03', '\x7F', '\x05'}) {
      std::string bad = good;
      bad[root + field] = value;
      // The fields are little-endian, so the byte at +3 is the highest. In field 32 it becomes
      // 0x40, which makes the value at least 0x40000000, far more than the file holds.
      bad[root + field + 3] = field == 32 ? '\x40' : '\0';
      EXPECT_EQ(load(bad), -3) << "field " << field << " value " << int(value);
    }
  }
  // A subtree end on an attribute record: a text added there would split the attributes of
  // the element they belong to from it.
  for (int32_t p = 0; p < source.Records().Length();) {
    const uint8_t* r = source.Records().Bytes() + p;
    if (r[0] == 'A') {
      std::string bad = good;
      // Writes p as a buffer offset, without the header's six bytes. Offset 300 becomes 2C 01 00
      // 00. The target is a genuine record start, so only its kind can cause the refusal.
      for (int i = 0; i < 4; ++i) bad[root + 8 + i] = static_cast<char>((p >> (8 * i)) & 0xFF);
      EXPECT_EQ(load(bad), -3) << "subtree end at attribute " << p;
    }
    p += static_cast<int32_t>(r[4] | (r[5] << 8) | (r[6] << 16) | (r[7] << 24));
  }
  std::string unterminated = good;
  for (size_t i = root + 56; i < root + 60; ++i) unterminated[i] = 'x';
  EXPECT_EQ(load(unterminated), -3);
  std::string kind = good;
  kind[root] = 'Z';
  EXPECT_EQ(load(kind), -3);
  // The untouched bytes must still load, which shows that the refusals above came from the damage
  // and not from the way good was put together.
  EXPECT_EQ(load(good), 0);
}

// Walks every record: each on a multiple of 4, sizes adding up to the buffer.
bool Aligned(const ByteString& b) {
  int32_t p = 0;
  while (p < b.Length()) {
    const uint8_t* r = b.Bytes() + p;
    const int32_t size = static_cast<int32_t>(r[4] | (r[5] << 8) | (r[6] << 16) | (r[7] << 24));
    // A size of zero would keep the loop from advancing, so it is rejected here. A last record
    // that runs past the buffer is caught by the final comparison instead.
    if (size <= 0 || size % 4) return false;
    p += size;
  }
  return p == b.Length();
}

TEST(XMLFiles, SetXTextKeepsRecordsAlignedAndPathsRight) {
  XMLEngine e;
  Build(e);
  const std::string dir = test::MakeTempDir("xml-edit");
  // The edits build on each other in one engine. The first /r/a grows, shrinks and is then
  // emptied, while later edits work on records that earlier ones may have moved.
  const struct {
    const char* path;
    std::string text;
  } edits[] = {
      {"/r/a", "longer text than before"},
      {"/r/a[2]", "new"},
      {"/r/p:n", "nt"},
      {"/r/a", "s"},
      {"/r/a", ""},
      {"/r", "root text that is quite a bit longer than one record"},
      {"/r/p:n/q[2]", std::string(300, 'z')},
      {"/r/e", "1234567"},
  };
  for (const auto& edit : edits) {
    ASSERT_EQ(e.SetXPath(edit.path), 0) << edit.path;
    ASSERT_EQ(e.SetXText(edit.text.c_str()), 0);
    EXPECT_TRUE(Aligned(e.Records())) << edit.path;
    // The path is resolved again because the edit can shift records; reading through the old
    // cursor would not show that the stored offsets still lead to this element.
    EXPECT_EQ(e.SetXPath(edit.path), 0) << edit.path;
    EXPECT_EQ(e.GetXText(), edit.text) << edit.path;
  }
  EXPECT_EQ(DumpTree(e),
            "r {} 'root text that is quite a bit longer than one record'\n"
            ".a {} @x=1 ''\n.a {} @x=2 'new'\n.p:n {urn:p} @k=v 'nt'\n"
            "..q {} 'one'\n..q {} '" +
                std::string(300, 'z') + "'\n.e {} '1234567'\n");
  // The edited store passes the checks of a load.
  const std::string path = dir + "/edited.dom";
  ASSERT_EQ(e.SaveDOM(path.c_str()), 0);
  XMLEngine loaded;
  loaded.BuildDOM = true;
  ASSERT_EQ(loaded.LoadDOM(path.c_str()), 0);
  EXPECT_EQ(DumpTree(loaded), DumpTree(e));
  EXPECT_EQ(Answers(loaded), Answers(e));
}

TEST(XMLFiles, MarkupRecordsAndChildrenByName) {
  XMLEngine e;
  Build(e);
  ASSERT_EQ(e.WriteMarkupRecord(kRecordComment, " note ", -1, 0, 5, 17), 0);
  ASSERT_EQ(e.WriteMarkupRecord(kRecordInstruction, "pi x", -1, 0, 20, 30), 0);
  EXPECT_TRUE(Aligned(e.Records()));
  e.SetXPath("/r");
  // The comment and the instruction written above must not turn up as siblings of the root
  // element, so the move fails with 207.
  EXPECT_EQ(e.SelectNextSibling(), 207);
  StringList list;
  e.SetXPath("/r/p:n");
  EXPECT_EQ(e.FindChildrenByName(e.Cursor(), "q", list), 0);
  ASSERT_EQ(list.Count(), 2);
  // The list holds record positions as text, and a leading * turns one into a path. Items count
  // from 0, so Item(1) is the second q.
  e.SetXPath(("*" + std::string(list.Item(1))).c_str());
  EXPECT_STREQ(e.GetXText(), "two");
  StringList top;
  EXPECT_EQ(e.FindChildrenByName(0, "a", top), 0);
  EXPECT_EQ(top.Count(), 2);
  const std::string dir = test::MakeTempDir("xml-markup");
  const std::string path = dir + "/m.dom";
  ASSERT_EQ(e.SaveDOM(path.c_str()), 0);
  // BuildDOM is left at its default here, unlike in the other load tests, and the load must still
  // give the whole tree.
  XMLEngine loaded;
  ASSERT_EQ(loaded.LoadDOM(path.c_str()), 0);
  EXPECT_EQ(DumpTree(loaded), DumpTree(e));
}

}  // namespace
}  // namespace tavrel
