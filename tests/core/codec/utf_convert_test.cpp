/*
 * Checks the converters between UTF-8 and UTF-16, first as raw buffer functions and then as
 * in-place conversions of a ByteString. The raw ones return false on bad input but keep what was
 * converted before it, whereas the in-place ones return an error code and leave the string as it
 * was. Convert makes the sizing and the converting call for each table row and requires them to
 * agree. Some tests set process-wide heap hooks or switches, which they must reset before they
 * end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/codec/utf_convert.h"
#include "core/process_switches.h"
#include "core/text/byte_string.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

// With ok false, bytes holds the part converted before the failure.
struct Result {
  bool ok;
  std::string bytes;
};

using Converter = bool (*)(uint8_t*, int32_t*, const uint8_t*, int32_t);

// The two-call pattern: the size first, then the conversion into exactly that room.
Result Convert(Converter convert, const std::string& in) {
  int32_t needed = 0;
  auto data = reinterpret_cast<const uint8_t*>(in.data());
  // A null output only counts. The size is reported even when the input is bad, and then covers
  // the part before the fault.
  bool counted = convert(nullptr, &needed, data, int32_t(in.size()));
  std::string out(static_cast<size_t>(needed), '\0');
  int32_t n = needed;
  // out.data() is not null even for an empty string, so this call converts rather than counts when
  // needed is 0.
  bool ok = convert(reinterpret_cast<uint8_t*>(out.data()), &n, data, int32_t(in.size()));
  EXPECT_EQ(ok, counted);
  EXPECT_EQ(n, needed);
  return {ok, out};
}

Result ToUtf16(const std::string& in) {
  return Convert(&UTF8ToUTF16, in);
}
Result ToUtf8(const std::string& in) {
  return Convert(&UTF16ToUTF8, in);
}

TEST(OwnUTF8ToUTF16, EdgeCases) {
  // Broken sequences keep the bits gathered so far: E2 gives 2, shifted by six and joined with the
  // 2 of 82 to make 0x82. U+1F600 less 0x10000 is 0xF600, which splits into the pair D83D DE00,
  // low byte first.
  struct {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, ""},
      {"A", true, std::string("A\0", 2)},
      {"\xF0\x9F\x98\x80", true, std::string("\x3D\xD8\x00\xDE", 4)},
      {"\xC3(", true, std::string("\x03\x00", 2)},  // the "(" is consumed by the broken sequence
      {"\x80", false, ""},
      {"a\xBFz", false, std::string("a\0", 2)},
      {"\xC3\xA9", true, std::string("\xE9\x00", 2)},
      {"\xE2\x82\xAC", true, "\xAC\x20"},
      {"\xC0\x80", true, std::string("\0\0", 2)},          // overlong forms pass
      {"\xED\xA0\x80", true, std::string("\x00\xD8", 2)},  // and surrogate values
      {"\xE2\x82", true, std::string("\x82\x00", 2)},      // cut short by the end: the bits so far
      {"\xF4\x90\x80\x80", false, ""},                     // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false, ""},
      {"\xF4\x8F\xBF\xBF", true, "\xFF\xDB\xFF\xDF"},
  };
  for (auto& c : cases) {
    Result r = ToUtf16(c.in);
    EXPECT_EQ(r.ok, c.ok) << c.in;
    EXPECT_EQ(r.bytes, c.out) << c.in;
  }
}

TEST(OwnUTF16ToUTF8, EdgeCases) {
  // Literals with zero bytes carry a length, or they would end early. One is split before "b",
  // since a hex escape would take that letter as another digit.
  struct {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, ""},
      {std::string("A\0", 2), true, "A"},
      {std::string("\x3D\xD8\x00\xDE", 4), true, "\xF0\x9F\x98\x80"},
      {std::string("\x00\xDE", 2), false, ""},
      {std::string("a\0\x00\xD8", 4), false, "a"},  // high surrogate at the end
      {std::string("\x00\xD8"
                   "b\0",
                   4),
       false, ""},  // followed by no low one
      {std::string("\xE9\x00", 2), true, "\xC3\xA9"},
      {"\xAC\x20", true, "\xE2\x82\xAC"},
      {std::string("\xFF\xFF", 2), true, "\xEF\xBF\xBF"},
      {std::string("a\0b", 3), false, "a"},  // half a unit at the end
  };
  for (auto& c : cases) {
    Result r = ToUtf8(c.in);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.bytes, c.out);
  }
}

TEST(OwnUTFConverters, OutputCapacityIsRespected) {
  // The third byte is a guard: n offers two bytes, so 0xEE must survive both calls. "ab" needs
  // four bytes and U+20AC needs three.
  uint8_t out[3] = {0, 0, 0xEE};
  int32_t n = 2;
  EXPECT_FALSE(UTF8ToUTF16(out, &n, reinterpret_cast<const uint8_t*>("ab"), 2));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[2], 0xEE);
  n = 2;
  EXPECT_FALSE(UTF16ToUTF8(out, &n, reinterpret_cast<const uint8_t*>("\xAC\x20"), 2));
  EXPECT_EQ(out[2], 0xEE);
}

TEST(InPlaceConversions, BothDirections) {
  ByteString s(std::string("\xE9\x00\x3D\xD8\x00\xDE", 6).data(), 6);
  EXPECT_EQ(UTF16LEToUTF8InPlace(s), 0);
  EXPECT_EQ(Str(s), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(UTF8ToUTF16LEInPlace(s), 0);
  EXPECT_EQ(Str(s), std::string("\xE9\x00\x3D\xD8\x00\xDE", 6));
  ByteString be(std::string("\x00\xE9\xD8\x3D\xDE\x00", 6).data(), 6);
  EXPECT_EQ(UTF16BEToUTF8InPlace(be), 0);
  EXPECT_EQ(Str(be), "\xC3\xA9\xF0\x9F\x98\x80");
  // Its one caller hands it ASCII digits, pairwise swapped.
  ByteString digits("2143");
  // "2143" is swapped to "1234" and each digit widened to two bytes, so four bytes become eight.
  EXPECT_EQ(SwapPairsToUTF16InPlace(digits), 0);
  EXPECT_EQ(Str(digits), std::string("1\0"
                                     "2\0"
                                     "3\0"
                                     "4\0",
                                     8));
  ByteString empty;
  EXPECT_EQ(UTF16LEToUTF8InPlace(empty), 0);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(InPlaceConversions, LongContentMovesToTheHeap) {
  std::string text;
  // 300 characters of three bytes each make 900 bytes of UTF-8 and 600 of UTF-16.
  for (int i = 0; i < 300; ++i) text += "\xE6\x97\xA5";
  ByteString s(text.data(), int32_t(text.size()));
  EXPECT_EQ(UTF8ToUTF16LEInPlace(s), 0);
  EXPECT_EQ(s.Length(), 600);
  EXPECT_EQ(UTF16LEToUTF8InPlace(s), 0);
  EXPECT_EQ(Str(s), text);
}

TEST(InPlaceConversions, FailureKeepsContent) {
  // The valid "a" before the lone low surrogate must not leave a half-converted string behind.
  ByteString lone(std::string("a\0\x00\xDC", 4).data(), 4);
  EXPECT_EQ(UTF16LEToUTF8InPlace(lone), 434);
  EXPECT_EQ(Str(lone), std::string("a\0\x00\xDC", 4));
  ByteString be(std::string("\xDC\x00", 2).data(), 2);
  EXPECT_EQ(UTF16BEToUTF8InPlace(be), 434);
  EXPECT_EQ(Str(be), std::string("\xDC\x00", 2));
  ByteString stray("ab\x80");
  EXPECT_EQ(UTF8ToUTF16LEInPlace(stray), 434);
  EXPECT_EQ(Str(stray), "ab\x80");
}

TEST(InPlaceConversions, ExhaustedHeapGives200) {
  ByteString s("abc");
  plat::SetHeapFailureAfter(0);
  int result = UTF8ToUTF16LEInPlace(s);
  // Allocation is restored before the checks, so that they and later tests run with a working
  // heap.
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(result, 200);
  EXPECT_EQ(Str(s), "abc");
}

TEST(InPlaceConversions, WorkBufferIsWipedWithZeroMemory) {
  struct Seen {
    bool secretLeft = false;
    static void Observe(const void* block, std::size_t size, void* context) {
      std::string bytes(static_cast<const char*>(block), size);
      // Looks for the start of "secret" in UTF-16, which only the conversion can have produced.
      if (bytes.find(std::string("s\0e\0c", 5)) != std::string::npos)
        static_cast<Seen*>(context)->secretLeft = true;
    }
  } seen;
  Switches().zeroMemory = true;
  plat::SetHeapReleaseObserver(&Seen::Observe, &seen);
  {
    // The inner scope destroys the string while the observer is still set, so its release is seen
    // as well.
    ByteString s("secret");
    EXPECT_EQ(UTF8ToUTF16LEInPlace(s), 0);
  }
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  Switches().zeroMemory = false;
  EXPECT_FALSE(seen.secretLeft);
}

TEST(SevenBit, Table) {
  EXPECT_TRUE(IsSevenBit("plain text\r\n", 12));
  EXPECT_FALSE(IsSevenBit("caf\xE9", 4));
  // With a length of zero or less no byte is examined, so even a high byte or a null pointer
  // counts as seven-bit.
  EXPECT_TRUE(IsSevenBit("\xE9", 0));
  EXPECT_TRUE(IsSevenBit(nullptr, -1));
}

}  // namespace
}  // namespace tavrel
