/*
 * Tests HPACK from its smallest parts upward: prefixed integers, Huffman strings, the header
 * table, whole header blocks and recorded stories. Expected results come from fixed byte strings,
 * from simple models written in the tests (a bit-by-bit Huffman walk, a plain list for the dynamic
 * table) and from a Python script run as a separate process. Encoder and decoder each change the
 * table they are given, so blocks must pass through one table in the order they were made. Random
 * tests use fixed seeds, so a failing step can be repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "net/http/http2/hpack_block.h"
#include "net/http/http2/hpack_coding.h"
#include "net/http/http2/hpack_huffman.h"
#include "net/http/http2/hpack_story.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::BytesToHex;
using test::HexToBytes;

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

// Declared here because a block test uses it well before its definition.
std::vector<std::string> StoryFiles(const std::string& dir);

// Clears the list first, so a list can be reused, and returns the same object the caller passed
// in.
HeaderFieldList* MakeList(const Fields& fields, HeaderFieldList& list) {
  list.Clear();
  for (const auto& f : fields) {
    EXPECT_EQ(0, AppendHeaderField(list, f.first.data(), static_cast<int32_t>(f.first.size()),
                                   f.second.data(), static_cast<int32_t>(f.second.size())));
  }
  return &list;
}

// Encodes one block into a new buffer, while the table carries over from call to call. A repeated
// field can therefore come out shorter the second time. withoutIndexing is a comma-separated list
// of names.
std::string Encode(HPACKTable& table, const Fields& fields, bool huffman = true,
                   const char* withoutIndexing = "") {
  HeaderFieldList list;
  MakeList(fields, list);
  ByteString out;
  EXPECT_EQ(0, HPACKEncodeHeaderBlock(huffman, list, table, withoutIndexing, out));
  return Str(out);
}

// The decoder returns a flat list of name, value, name, value, which is paired up here. fields is
// replaced on every call, also after an error. allowed is the largest table size a block may ask
// for; 4096 is the HTTP/2 default.
int Decode(HPACKTable& table, const std::string& block, Fields& fields,
           TextString* errorOut = nullptr, int32_t allowed = 4096) {
  StringList out;
  TextString error;
  int result =
      HPACKDecodeHeaderBlock(reinterpret_cast<const uint8_t*>(block.data()), 0,
                             static_cast<int32_t>(block.size()), table, allowed, out, error);
  fields.clear();
  // The i + 1 bound keeps Item(i + 1) inside the list when it is empty or ends on a name alone.
  for (int32_t i = 0; i + 1 < out.Count(); i += 2) {
    fields.emplace_back(std::string(out.Item(i), out.ItemLength(i)),
                        std::string(out.Item(i + 1), out.ItemLength(i + 1)));
  }
  if (errorOut) errorOut->AssignString(error);
  return result;
}

// A value below 2^prefix - 1 fits the first byte. Otherwise that part is filled with ones and the
// rest follows in 7-bit groups, lowest first. 1337 with prefix 5: 1337 - 31 = 1306 = 10 * 128 +
// 26, giving 1f, 9a (26 with the continuation bit), 0a. Exactly 31 still needs a second byte, 00.
TEST(HPACKInteger, EncodesAndDecodesWithPrefixes) {
  struct Case {
    uint32_t value;
    int prefix;
    const char* hex;
  } cases[] = {{10, 5, "0a"},
               {1337, 5, "1f9a0a"},
               {31, 5, "1f00"},
               {42, 8, "2a"},
               {0, 7, "00"},
               {127, 7, "7f00"},
               {4294967295u, 5, "1fe0ffffff0f"},
               {4294967295u, 8, "ff80feffff0f"}};
  for (const Case& c : cases) {
    ByteString out;
    ASSERT_EQ(0, HPACKEncodeInteger(c.value, c.prefix, out));
    EXPECT_EQ(c.hex, BytesToHex(Str(out))) << c.value;
    // With prefix 5 the mask is 0xE0, so 0a becomes ea and must still decode to 10. With prefix 8
    // the cast leaves no bits to set.
    std::string bytes = HexToBytes(c.hex);
    // The bits above the prefix do not change the value.
    bytes[0] = static_cast<char>(bytes[0] | static_cast<char>(0xFF << c.prefix));
    HPACKReader r{reinterpret_cast<const uint8_t*>(bytes.data()),
                  reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
    uint32_t value = 0;
    ASSERT_EQ(0, HPACKDecodeInteger(r, c.prefix, &value));
    EXPECT_EQ(c.value, value);
    // Nothing may be left over: a decoder that stopped early could still have the right value.
    EXPECT_EQ(0, r.Remaining());
  }
}

TEST(HPACKInteger, RefusesTruncatedAndOversizedValues) {
  // In order: no byte at all; a full prefix with nothing after it; a continuation bit on the last
  // byte; a last group that adds 0x10 << 28 = 2^32; a run of zero groups that would add nothing to
  // 31 but is too long; and a last group far out of range.
  for (const char* hex : {"", "1f", "1f9a", "1fe0ffffff10", "1f8080808080808000", "1fffffffff7f"}) {
    std::string bytes = HexToBytes(hex);
    HPACKReader r{reinterpret_cast<const uint8_t*>(bytes.data()),
                  reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
    uint32_t value = 0;
    EXPECT_EQ(kHPACKMalformed, HPACKDecodeInteger(r, 5, &value)) << hex;
  }
  // Through a ByteBuffer the cursor moves by what was read.
  ByteBuffer buffer = ByteBuffer::FromBytes("\x1f\x9a\x0a\x05", 0, 4);
  uint32_t value = 0;
  ASSERT_EQ(0, HPACKDecodeInteger(buffer, 5, &value));
  EXPECT_EQ(1337u, value);
  // The value takes 1f 9a 0a; the byte 05 belongs to whatever comes next and stays unread.
  EXPECT_EQ(3, buffer.Cursor());
}

// Codes are packed from the top bit and the last byte is filled with ones: "a" is 00011, so it
// becomes 00011111 = 1f.
TEST(HPACKHuffman, CodesTheRfcExamples) {
  struct Case {
    const char* text;
    const char* hex;
  } cases[] = {{"no-cache", "a8eb10649cbf"},
               {"custom-key", "25a849e95ba97d7f"},
               {"custom-value", "25a849e95bb8e8b4bf"},
               {"www.example.com", "f1e3c2e5f23a6ba0ab90f4ff"},
               {"a", "1f"},
               {"302", "6402"},
               {"Mon, 21 Oct 2013 20:13:21 GMT", "d07abe941054d444a8200595040b8166e082a62d1bff"}};
  for (const Case& c : cases) {
    ByteString out;
    ASSERT_EQ(0, HPACKHuffmanEncode(c.text, static_cast<int32_t>(std::strlen(c.text)), out));
    EXPECT_EQ(c.hex, BytesToHex(Str(out)));
    std::string bytes = HexToBytes(c.hex);
    // Starting with text in the buffer shows that decoding appends to it rather than replacing it.
    ByteString back("prefix:");
    ASSERT_EQ(0, HPACKHuffmanDecode(bytes.data(), static_cast<int32_t>(bytes.size()), back));
    EXPECT_EQ(std::string("prefix:") + c.text, Str(back));
  }
}

TEST(HPACKHuffman, EveryByteRoundTripsAndTheDecoderMatchesABitWalk) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (int rot = 0; rot < 8; ++rot) {
    // Rotating by 0, 7, up to 49 places changes which byte opens and which closes the text, while
    // each of the 256 values still occurs once.
    std::string text = all.substr(rot * 7) + all.substr(0, rot * 7);
    ByteString coded;
    ASSERT_EQ(0, HPACKHuffmanEncode(text.data(), static_cast<int32_t>(text.size()), coded));
    // A plain walk over the code table, one bit at a time, as the reference.
    std::string walked;
    // acc holds the bits since the last complete code and bits counts them. Both must match: "0"
    // is coded as five zero bits, so comparing acc alone would accept it after the first one. No
    // code is the start of another, so the first match is the right one.
    uint64_t acc = 0;
    int bits = 0;
    for (int32_t i = 0; i < coded.Length(); ++i) {
      for (int b = 7; b >= 0; --b) {
        acc = (acc << 1) | ((coded.Bytes()[i] >> b) & 1);
        ++bits;
        for (int s = 0; s < 256; ++s) {
          if (kHuffmanCodes[s].length == bits && kHuffmanCodes[s].bits == acc) {
            walked += static_cast<char>(s);
            acc = 0;
            bits = 0;
            break;
          }
        }
      }
    }
    EXPECT_EQ(text, walked);
    ByteString back;
    ASSERT_EQ(0, HPACKHuffmanDecode(coded.Data(), coded.Length(), back));
    EXPECT_EQ(text, Str(back));
  }
}

// Random bytes (mostly not a valid coding) decoded by a plain bit walk and by the decoder:
// the same bytes or the same refusal, whatever the length and the padding.
TEST(HPACKHuffman, DecoderAgreesWithABitWalkOnAnyInput) {
  // A fixed seed makes a failing round repeatable. The shift drops the low bits, which in this
  // kind of generator repeat after short periods.
  uint32_t seed = 0x5EEDu;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 6000; ++round) {
    std::string input;
    // Four kinds of input: 0 is random bytes, 1 an intact coding, 2 one with its last byte
    // replaced, 3 one with an extra 0xFF. The last must fail, since it adds eight bits to whatever
    // padding was there.
    const uint32_t kind = next(4);
    if (kind == 0) {
      const uint32_t n = next(24);
      for (uint32_t i = 0; i < n; ++i) input += static_cast<char>(next(256));
    } else {
      // A valid coding of random text, then perhaps damaged at the end.
      std::string text;
      const uint32_t n = next(60);
      for (uint32_t i = 0; i < n; ++i) {
        // About two thirds lower-case letters, which have short codes, and one third arbitrary
        // bytes, many with long ones.
        text += static_cast<char>(next(3) == 0 ? next(256) : 'a' + next(26));
      }
      ByteString coded;
      ASSERT_EQ(0, HPACKHuffmanEncode(text.data(), static_cast<int32_t>(text.size()), coded));
      input = Str(coded);
      if (kind == 2 && !input.empty()) input.back() = static_cast<char>(next(256));
      if (kind == 3) input += static_cast<char>(0xFF);
    }
    std::string walked;
    bool walkFails = false;
    uint64_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < input.size() && !walkFails; ++i) {
      for (int b = 7; b >= 0 && !walkFails; --b) {
        acc = (acc << 1) | ((static_cast<uint8_t>(input[i]) >> b) & 1);
        ++bits;
        // Entry 256 is the end-of-string code, so this walk goes one further than the 256 byte
        // values.
        for (int s = 0; s <= 256; ++s) {
          if (kHuffmanCodes[s].length == bits && kHuffmanCodes[s].bits == acc) {
            // A complete end-of-string code is an error wherever it occurs. The byte appended next
            // does no harm, as walked is not looked at after a failure.
            if (s == 256) walkFails = true;
            walked += static_cast<char>(s);
            acc = 0;
            bits = 0;
            break;
          }
        }
      }
    }
    // What is left must be shorter than a byte and all ones: with bits = 3, acc must be 7. With
    // bits = 0 both sides are 0, so an empty input and a coding that ends on a byte boundary pass.
    if (bits > 7 || acc != (uint64_t{1} << bits) - 1) walkFails = true;
    // The "x" shows both outcomes: success appends after it, and a refusal leaves the buffer as it
    // was.
    ByteString out("x");
    const int result = HPACKHuffmanDecode(input.data(), static_cast<int32_t>(input.size()), out);
    if (walkFails) {
      // 9 is HTTP/2's COMPRESSION_ERROR.
      EXPECT_EQ(9, result) << BytesToHex(input);
      EXPECT_EQ("x", Str(out));
    } else {
      EXPECT_EQ(0, result) << BytesToHex(input);
      EXPECT_EQ("x" + walked, Str(out)) << BytesToHex(input);
    }
  }
}

TEST(HPACKHuffman, RefusesEosAndBadPadding) {
  // EOS (30 one bits) inside the data; 8 bits of padding; padding with a 0 bit.
  for (const char* hex : {"ffffffff", "1fff", "fffffffc", "1e", "00"}) {
    // 1fff is "a" (00011) and then 11 one bits, more than the 7 allowed. 1e is "a" padded with
    // 110, and 00 is "0" (00000) padded with 000.
    std::string bytes = HexToBytes(hex);
    ByteString out("keep");
    EXPECT_EQ(9, HPACKHuffmanDecode(bytes.data(), static_cast<int32_t>(bytes.size()), out)) << hex;
    EXPECT_EQ("keep", Str(out));
  }
}

TEST(HPACKTable, StaticEntriesSizesAndEviction) {
  HPACKTable table;
  // Index 0 is counted although no field has it, so 61 static entries give 62, which is also the
  // index the first dynamic entry will get.
  ASSERT_EQ(62, table.Count());
  EXPECT_EQ(":authority", Str(table.Entry(1)->Name));
  EXPECT_EQ("www-authenticate", Str(table.Entry(61)->Name));
  EXPECT_EQ(2, table.FindEntry(ByteString(":method"), ByteString("GET")));
  // Look-ups are case-sensitive, and -1 means not found.
  EXPECT_EQ(-1, table.FindEntry(ByteString(":Method"), ByteString("GET")));
  EXPECT_EQ(58, table.FindName(ByteString("user-agent")));
  ASSERT_EQ(0, table.AddDynamic("custom-key", 10, "custom-header", 13));
  // An entry counts as name plus value plus 32: 10 + 13 + 32 = 55.
  EXPECT_EQ(55, table.DynamicSize);
  ASSERT_EQ(0, table.AddDynamic("second", 6, "v", 1));
  // The newest entry takes index 62 and pushes the older one to 63, so an index holds good only
  // until the next insertion.
  EXPECT_EQ("second", Str(table.Entry(62)->Name));
  EXPECT_EQ(63, table.FindEntry(ByteString("custom-key"), ByteString("custom-header")));
  // The two entries total 55 + 39 = 94. Dropping the oldest leaves 39, which is within 55, so
  // eviction stops there.
  table.EvictTo(55);
  EXPECT_EQ(63, table.Count());
  EXPECT_EQ("second", Str(table.Entry(62)->Name));
  table.EvictTo(0);
  EXPECT_EQ(62, table.Count());
  EXPECT_EQ(0, table.DynamicSize);
}

// The encoder's combined look-up, which skips entries by hash, finds what the plain scans find
// while the dynamic table fills, evicts and shrinks, with names and values that repeat.
TEST(HPACKTable, CombinedLookupMatchesThePlainScans) {
  // The mix has static names with several values, names that are not static, and an empty name and
  // value, so matches arise in both parts of the table and for the name alone.
  const std::vector<std::string> names = {":path", "cookie", "accept", "x-a", "x-b", "", ":method"};
  const std::vector<std::string> values = {"/", "GET", "a=1", "a=2", "", "gzip, deflate", "POST"};
  HPACKTable table;
  uint32_t seed = 0x1234567u;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    const std::string& name = names[next(static_cast<uint32_t>(names.size()))];
    const std::string& value = values[next(static_cast<uint32_t>(values.size()))];
    const ByteString n(name.data(), static_cast<int32_t>(name.size()));
    const ByteString v(value.data(), static_cast<int32_t>(value.size()));
    int32_t nameIndex = 0;
    // One call must give both answers, the index of the full match and that of the name, and each
    // is compared with its own scan on every step.
    const int32_t full = table.FindEntryAndName(n, v, &nameIndex);
    ASSERT_EQ(table.FindEntry(n, v), full) << step;
    ASSERT_EQ(table.FindName(n), nameIndex) << step;
    // Out of ten actions seven add a field, one sets a random limit from 0 to 4096, one restores
    // 4096, and one rebuilds the table, though only once in fifty times.
    const uint32_t action = next(10);
    if (action < 7) {
      ASSERT_EQ(0, table.AddDynamic(name.data(), static_cast<int32_t>(name.size()), value.data(),
                                    static_cast<int32_t>(value.size())));
      // Adding and evicting are separate calls here; this one brings the table back within its
      // limit.
      table.EvictTo(table.MaxSize);
    } else if (action == 7) {
      table.SetMaxSize(static_cast<int32_t>(next(4097)));
    } else if (action == 8) {
      table.SetMaxSize(4096);
    } else if (next(50) == 0) {
      ASSERT_EQ(0, table.InitStaticTable());
    }
  }
}

// The dynamic table against a plain model (a list, newest first) while entries are added,
// also from the table's own entries, the ring wraps and grows, and the limit moves.
TEST(HPACKTable, DynamicEntriesFollowAPlainList) {
  using Model = std::vector<std::pair<std::string, std::string>>;
  HPACKTable table;
  Model model;
  uint32_t seed = 0xC0FFEEu;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  // The size is summed anew each time, 32 extra per entry, so that the table's running DynamicSize
  // is checked against an independent figure.
  auto modelSize = [&] {
    int32_t size = 0;
    for (const auto& f : model) size += static_cast<int32_t>(f.first.size() + f.second.size()) + 32;
    return size;
  };
  // The newest entry is at the front, so eviction takes from the back. An entry larger than the
  // limit ends up removing everything, itself included.
  auto evict = [&](int32_t max) {
    while (!model.empty() && modelSize() > max) model.pop_back();
  };
  for (int step = 0; step < 4000; ++step) {
    // Of the adding actions, 0 to 9 use new text, 10 and 11 take the name from an existing entry,
    // 12 and 13 the value as well. Action 0 allows values up to 299 bytes, the others up to 39.
    const uint32_t action = next(20);
    if (action < 14) {
      // A new field, or one whose name (sometimes value) is read from an entry of the table.
      std::string name = "n" + std::to_string(next(40));
      std::string value(next(action == 0 ? 300 : 40), static_cast<char>('a' + next(26)));
      const char* nameData = name.data();
      int32_t nameLength = static_cast<int32_t>(name.size());
      const char* valueData = value.data();
      int32_t valueLength = static_cast<int32_t>(value.size());
      if (action >= 10 && table.Count() > 1) {
        // next gives 0 to Count() - 2, so the index runs from 1 to the last entry and may be
        // static or dynamic.
        const HeaderField* from = table.Entry(1 + static_cast<int32_t>(next(table.Count() - 1)));
        ASSERT_NE(nullptr, from);
        // The copy for the model is made before the insertion, while nameData goes on pointing
        // into the table. AddDynamic must therefore cope with input that its own storage change
        // could move.
        name = Str(from->Name);
        nameData = from->Name.Data();
        nameLength = from->Name.Length();
        if (action >= 12) {
          value = Str(from->Value);
          valueData = from->Value.Data();
          valueLength = from->Value.Length();
        }
      }
      ASSERT_EQ(0, table.AddDynamic(nameData, nameLength, valueData, valueLength)) << step;
      model.insert(model.begin(), {name, value});
      table.EvictTo(table.MaxSize);
      evict(table.MaxSize);
    } else if (action < 16) {
      const int32_t size = static_cast<int32_t>(next(4097));
      table.SetMaxSize(size);
      evict(size);
    } else if (action < 18) {
      table.SetMaxSize(4096);
    } else if (action == 18) {
      const int32_t size = static_cast<int32_t>(next(2000));
      table.EvictTo(size);
      evict(size);
    } else if (next(20) == 0) {
      ASSERT_EQ(0, table.InitStaticTable());
      // Rebuilding the static part also drops every dynamic entry, so the model starts empty
      // again.
      model.clear();
    }
    ASSERT_EQ(kHPACKFirstDynamic + static_cast<int32_t>(model.size()), table.Count()) << step;
    ASSERT_EQ(modelSize(), table.DynamicSize) << step;
    // One past the last index gives null, not a stale entry left behind by an eviction.
    EXPECT_EQ(nullptr, table.Entry(table.Count()));
    for (size_t i = 0; i < model.size(); ++i) {
      const HeaderField* e = table.Entry(kHPACKFirstDynamic + static_cast<int32_t>(i));
      ASSERT_NE(nullptr, e);
      ASSERT_EQ(model[i].first, Str(e->Name)) << step << " " << i;
      ASSERT_EQ(model[i].second, Str(e->Value)) << step << " " << i;
    }
    // Look-ups give the smallest index of the model's scan.
    const std::string probe = "n" + std::to_string(next(40));
    // Names of the form "n" and a number are not in the static table, so the model alone decides
    // the answer.
    int32_t wantName = -1;
    for (size_t i = 0; i < model.size() && wantName < 0; ++i) {
      if (model[i].first == probe) wantName = kHPACKFirstDynamic + static_cast<int32_t>(i);
    }
    ASSERT_EQ(wantName,
              table.FindName(ByteString(probe.data(), static_cast<int32_t>(probe.size()))));
    if (!model.empty()) {
      const auto& pick = model[next(static_cast<uint32_t>(model.size()))];
      // Names copied from the static entries may also match there, below every dynamic index.
      int32_t want = -1;
      // Static entries are scanned first because their indices, 1 to 61, are lower; then the model
      // from its newest entry. With duplicates the first hit is thus the smallest index.
      for (int32_t i = 1; i < kHPACKFirstDynamic && want < 0; ++i) {
        if (Str(table.Entry(i)->Name) == pick.first && Str(table.Entry(i)->Value) == pick.second) {
          want = i;
        }
      }
      for (size_t i = 0; i < model.size() && want < 0; ++i) {
        if (model[i] == pick) want = kHPACKFirstDynamic + static_cast<int32_t>(i);
      }
      const ByteString n(pick.first.data(), static_cast<int32_t>(pick.first.size()));
      const ByteString v(pick.second.data(), static_cast<int32_t>(pick.second.size()));
      ASSERT_EQ(want, table.FindEntry(n, v)) << step;
    }
  }
}

// Fields given by reference encode to the bytes the owned list gives, table state included.
TEST(HPACKBlock, FieldReferencesEncodeAsTheList) {
  std::vector<std::string> files = StoryFiles("raw-data");
  ASSERT_GE(files.size(), 30u);
  for (size_t f = 0; f < files.size(); f += 3) {
    std::vector<test::HPACKStoryCase> cases;
    ASSERT_TRUE(test::ReadHPACKStory(files[f], cases));
    for (bool huffman : {true, false}) {
      // Two tables run side by side through all cases of a story. If one way of encoding left
      // different state behind, later blocks would differ even where the first agreed.
      HPACKTable byList, byRef;
      for (const auto& c : cases) {
        std::vector<HeaderFieldRef> refs;
        for (const auto& h : c.headers) {
          // The references point into the strings of c.headers, which stay in place during the
          // call.
          refs.push_back({h.first.data(), static_cast<int32_t>(h.first.size()), h.second.data(),
                          static_cast<int32_t>(h.second.size())});
        }
        // Both buffers start with the same text, so the comparison also shows that each function
        // appends.
        ByteString out("kept:");
        ASSERT_EQ(0,
                  HPACKEncodeHeaderFields(huffman, refs.data(), static_cast<int32_t>(refs.size()),
                                          byRef, "x-no-index, Content-Type", out));
        HeaderFieldList list;
        MakeList(c.headers, list);
        ByteString want("kept:");
        ASSERT_EQ(0,
                  HPACKEncodeHeaderBlock(huffman, list, byList, "x-no-index, Content-Type", want));
        ASSERT_EQ(BytesToHex(Str(want)), BytesToHex(Str(out))) << files[f];
        ASSERT_EQ(byList.DynamicSize, byRef.DynamicSize);
        ASSERT_EQ(byList.Count(), byRef.Count());
      }
    }
  }
}

TEST(HPACKBlock, EncodesThePartsCases) {
  HPACKTable table;
  // An indexed field is 0x80 plus the index; ":method: GET" is entry 2.
  EXPECT_EQ("82", BytesToHex(Encode(table, {{":method", "GET"}})));
  // 0x40 plus index 58 (user-agent) is 7a, a literal that is added to the table; 03 is the plain
  // length. The next call relies on this: the field is then entry 62 and shrinks to 0x80 + 62 =
  // be.
  EXPECT_EQ("7a03" + BytesToHex("abc"), BytesToHex(Encode(table, {{"user-agent", "abc"}}, false)));
  EXPECT_EQ("be", BytesToHex(Encode(table, {{"user-agent", "abc"}})));
  // Credentials go never-indexed, whatever the list says, and never into the table.
  HPACKTable t2;
  // Never-indexed literals start with 0001 and a 4-bit index: 1f 08 is 15 + 8 = 23, the static
  // name authorization. For cookie below, 15 + 17 = 32.
  EXPECT_EQ("1f0803" + BytesToHex("xyz"),
            BytesToHex(Encode(t2, {{"authorization", "xyz"}}, false, "authorization")));
  EXPECT_EQ("1f0803" + BytesToHex("xyz"),
            BytesToHex(Encode(t2, {{"authorization", "xyz"}}, false)));
  EXPECT_EQ(0, t2.DynamicSize);
  EXPECT_EQ("1f1103" + BytesToHex("a=b"), BytesToHex(Encode(t2, {{"cookie", "a=b"}}, false)));
  // Other listed names keep the plain literal without indexing (0000).
  EXPECT_EQ("0f0902" + BytesToHex("no"),
            BytesToHex(Encode(t2, {{"cache-control", "no"}}, false, "X-Foo, Cache-Control")));
  EXPECT_EQ(0, t2.DynamicSize);
  // No fields give an empty block, not an error.
  EXPECT_EQ("", Encode(t2, {}));
}

TEST(HPACKBlock, DecodesASizeUpdateAndRefusesBadOnes) {
  HPACKTable table;
  Fields fields;
  // A size update is 001 and a 5-bit prefix: 31 + 97 + 31 * 128 = 4096, exactly the allowed limit.
  // With e2 in place of e1 it is one more and is refused.
  EXPECT_EQ(0, Decode(table, HexToBytes("3fe11f"), fields));
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(4096, table.MaxSize);
  TextString error;
  EXPECT_EQ(9, Decode(table, HexToBytes("3fe21f"), fields, &error));  // 4097
  EXPECT_NE(-1, error.Find("COMPRESSION_ERROR", 0));
  // The size here, 31, would be allowed; its place is the error, as updates must come before the
  // first field of a block.
  EXPECT_EQ(9, Decode(table, HexToBytes("823f00"), fields, &error));  // after a field
  EXPECT_EQ(0, Decode(table, HexToBytes("20"), fields));
  EXPECT_EQ(0, table.MaxSize);
}

TEST(HPACKBlock, RefusesMalformedBlocksWithoutGrowingTheTable) {
  struct Case {
    const char* hex;
  } cases[] = {{"80"},              // index 0
               {"ff8901"},          // index 200
               {"be"},              // 62 with an empty dynamic table
               {"4005616263"},      // name literal past the end
               {"410561"},          // value literal past the end
               {"41"},              // value missing
               {"ffffffffff0f"},    // index above 2^32 - 1
               {"4185ffffffffff"},  // EOS in a Huffman value
               {"4182ffff"},        // padding over 7 bits
               {"418100"}};         // padding with zeros
  for (const Case& c : cases) {
    // Each case gets its own table, so that nothing from an earlier one can make an index valid.
    HPACKTable table;
    Fields fields;
    TextString error;
    EXPECT_EQ(9, Decode(table, HexToBytes(c.hex), fields, &error)) << c.hex;
    EXPECT_FALSE(error.IsEmpty());
    // Blocks starting with 40 or 41 ask for their field to be added, but the entry may be made
    // only once name and value have both been decoded.
    EXPECT_EQ(62, table.Count()) << c.hex;
  }
}

TEST(HPACKBlock, BoundsTheDecodedList) {
  // A 4000-byte value in the table, then indexed again and again.
  HPACKTable table;
  // A literal with a new one-byte name, "x", to be added to the table. With its 4000-byte value it
  // counts 1 + 4000 + 32 = 4033, which still fits 4096; otherwise the references below would point
  // at nothing.
  std::string block = HexToBytes("400178");
  std::string value(4000, 'v');
  ByteString literal;
  HPACKEncodeInteger(4000, 7, literal);
  block += Str(literal) + value;
  // Each of these single bytes unpacks to 4001 bytes, so a block of little over 4 KB would grow to
  // about 1.2 MB.
  for (int i = 0; i < 300; ++i) block += HexToBytes("be");
  Fields fields;
  TextString error;
  EXPECT_EQ(9, Decode(table, block, fields, &error));
  // The text shows that the limit stopped it, not a bad index, which gives the same code 9.
  EXPECT_NE(-1, error.Find("too large", 0));
}

// RFC 7541 C.3 to C.6: requests and responses in sequence on one table each, encoded by us to
// the same bytes and decoded back.
TEST(HPACKBlock, RfcExamplesEncodeAndDecode) {
  struct Step {
    Fields fields;
    const char* plain;
    const char* huffman;
  };
  // The first request adds :authority as entry 62, so the second sends it as be. That one adds
  // cache-control, which moves :authority to 63, hence bf in the third. Running the steps alone or
  // in another order would give other bytes.
  const std::vector<Step> requests = {
      {{{":method", "GET"}, {":scheme", "http"}, {":path", "/"}, {":authority", "www.example.com"}},
       "828684410f7777772e6578616d706c652e636f6d",
       "828684418cf1e3c2e5f23a6ba0ab90f4ff"},
      {{{":method", "GET"},
        {":scheme", "http"},
        {":path", "/"},
        {":authority", "www.example.com"},
        {"cache-control", "no-cache"}},
       "828684be58086e6f2d6361636865",
       "828684be5886a8eb10649cbf"},
      {{{":method", "GET"},
        {":scheme", "https"},
        {":path", "/index.html"},
        {":authority", "www.example.com"},
        {"custom-key", "custom-value"}},
       "828785bf400a637573746f6d2d6b65790c637573746f6d2d76616c7565",
       "828785bf408825a849e95ba97d7f8925a849e95bb8e8b4bf"}};
  // Written for a 256-byte table. The first response fills 42 + 52 + 65 + 63 = 222; the new
  // :status of the second would make 264, so the oldest entry, the 302, goes, and the other three
  // are sent as indices c1, c0 and bf.
  const std::vector<Step> responses = {
      {{{":status", "302"},
        {"cache-control", "private"},
        {"date", "Mon, 21 Oct 2013 20:13:21 GMT"},
        {"location", "https://www.example.com"}},
       "4803333032580770726976617465611d4d6f6e2c203231204f637420323031332032303a31333a323120474d"
       "546e1768747470733a2f2f7777772e6578616d706c652e636f6d",
       "488264025885aec3771a4b6196d07abe941054d444a8200595040b8166e082a62d1bff6e919d29ad171863c7"
       "8f0b97c8e9ae82ae43d3"},
      {{{":status", "307"},
        {"cache-control", "private"},
        {"date", "Mon, 21 Oct 2013 20:13:21 GMT"},
        {"location", "https://www.example.com"}},
       "4803333037c1c0bf",
       "4883640effc1c0bf"},
      {{{":status", "200"},
        {"cache-control", "private"},
        {"date", "Mon, 21 Oct 2013 20:13:22 GMT"},
        {"location", "https://www.example.com"},
        {"content-encoding", "gzip"},
        {"set-cookie", "foo=ASDJKHQKBZXOQWEOPIUAXQWEOIU; max-age=3600; version=1"}},
       "88c1611d4d6f6e2c203231204f637420323031332032303a31333a323220474d54c05a04677a697077386"
       "66f6f3d4153444a4b48514b425a584f5157454f50495541585157454f49553b206d61782d6167653d33363030"
       "3b2076657273696f6e3d31",
       "88c16196d07abe941054d444a8200595040b8166e084a62d1bffc05a839bd9ab77ad94e7821dd7f2e6c7b335df"
       "dfcd5b3960d5af27087f3672c1ab270fb5291f9587316065c003ed4ee5b1063d5007"}};
  for (bool huffman : {false, true}) {
    // Encoder and decoder have a table each, as two ends of a connection would; they stay in step
    // only through the blocks.
    HPACKTable enc, dec;
    for (const Step& s : requests) {
      std::string block = Encode(enc, s.fields, huffman);
      EXPECT_EQ(huffman ? s.huffman : s.plain, BytesToHex(block));
      Fields back;
      ASSERT_EQ(0, Decode(dec, block, back));
      EXPECT_EQ(s.fields, back);
    }
    HPACKTable renc, rdec;
    // Setting the limit directly on both sides leaves no size update to announce, which would put
    // extra bytes in front of the expected block. Both must be equal, or the two would evict at
    // different moments.
    renc.MaxSize = 256;
    rdec.MaxSize = 256;
    for (const Step& s : responses) {
      std::string block = Encode(renc, s.fields, huffman);
      EXPECT_EQ(huffman ? s.huffman : s.plain, BytesToHex(block));
      Fields back;
      ASSERT_EQ(0, Decode(rdec, block, back));
      EXPECT_EQ(s.fields, back);
    }
    // After the evictions the date, content-encoding and set-cookie remain: 65 + 52 + 98 = 215.
    EXPECT_EQ(215, rdec.DynamicSize);
  }
  // C.2: the literal representations.
  HPACKTable t;
  Fields back;
  // Starting with 40, this literal is added and counts 10 + 13 + 32 = 55. The next two, starting
  // with 04 (not indexed, name from entry 4) and 10 (never indexed), must leave the size alone.
  ASSERT_EQ(0, Decode(t, HexToBytes("400a637573746f6d2d6b65790d637573746f6d2d686561646572"), back));
  EXPECT_EQ(55, t.DynamicSize);
  ASSERT_EQ(0, Decode(t, HexToBytes("040c2f73616d706c652f70617468"), back));
  EXPECT_EQ((Fields{{":path", "/sample/path"}}), back);
  ASSERT_EQ(0, Decode(t, HexToBytes("100870617373776f726406736563726574"), back));
  EXPECT_EQ((Fields{{"password", "secret"}}), back);
  EXPECT_EQ(55, t.DynamicSize);
}

// Tries numbers 00 to 99 in order and keeps the files that can be read, so gaps are allowed. If
// the whole directory is absent the result is empty, which is why callers ask for at least 30.
std::vector<std::string> StoryFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/story_%02d.json", i);
    std::string path = test::VectorPath("hpack-test-case/" + dir + name);
    std::string content;
    if (test::ReadFile(path, content)) files.push_back(path);
  }
  return files;
}

TEST(HPACKStories, EveryWireStoryDecodesToItsHeaders) {
  for (const char* dir : {"nghttp2", "nghttp2-change-table-size", "haskell-http2-static"}) {
    std::vector<std::string> files = StoryFiles(dir);
    ASSERT_GE(files.size(), 30u) << dir;
    for (const std::string& file : files) {
      std::vector<test::HPACKStoryCase> cases;
      ASSERT_TRUE(test::ReadHPACKStory(file, cases)) << file;
      // One table for the whole story: later cases refer to entries that earlier ones added.
      HPACKTable table;
      int32_t allowed = 4096;
      for (size_t i = 0; i < cases.size(); ++i) {
        // A size given by one case stays in force for those after it. It is only the upper bound;
        // the change of the table itself comes from the update inside the block.
        if (cases[i].headerTableSize >= 0) allowed = cases[i].headerTableSize;
        Fields back;
        TextString error;
        ASSERT_EQ(0, Decode(table, cases[i].wire, back, &error, allowed))
            << file << " case " << i << " " << error.CStr();
        ASSERT_EQ(cases[i].headers, back) << file << " case " << i;
      }
    }
  }
}

TEST(HPACKStories, OurEncodingOfTheRawStoriesDecodesHereAndWithThePeer) {
  std::vector<std::string> files = StoryFiles("raw-data");
  ASSERT_GE(files.size(), 30u);
  const std::string dir = test::PeerTempDir("hpack-raw");
  const std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/net/http/http2/hpack_peer.py");
  int runs = 0;
  for (int32_t peerSize : {4096, 1365, 256, 0}) {
    for (bool huffman : {true, false}) {
      // All files run with size 4096 and Huffman coding, every eighth with the other seven
      // combinations.
      for (size_t f = 0; f < files.size(); f += (peerSize == 4096 && huffman) ? 1 : 8) {
        std::vector<test::HPACKStoryCase> cases;
        ASSERT_TRUE(test::ReadHPACKStory(files[f], cases));
        HPACKTable enc, dec;
        // Puts the encoder in the state it has after the peer lowered its table size: the change
        // is still to be announced at the start of the next block. At 4096 nothing is pending.
        enc.MaxSize = peerSize;
        enc.SizeUpdatePending = peerSize < 4096;
        enc.SmallestPendingSize = peerSize;
        std::string blocks = "size " + std::to_string(peerSize) + "\n";
        std::vector<std::string> expected;
        for (const auto& c : cases) {
          std::string block = Encode(enc, c.headers, huffman);
          EXPECT_LE(enc.DynamicSize, peerSize);
          Fields back;
          TextString error;
          // dec is not told the new size beforehand; it has to learn it from the block, with
          // peerSize as the bound.
          ASSERT_EQ(0, Decode(dec, block, back, &error, peerSize)) << error.CStr();
          ASSERT_EQ(c.headers, back);
          // An empty block becomes "-", so that it still has a line of its own and lines and cases
          // keep pace.
          blocks += (block.empty() ? std::string("-") : BytesToHex(block)) + "\n";
          // The form the peer prints: a header a: b gives [["61", "62"]], and no headers give [].
          // Hex spares both sides any escaping.
          std::string line = "[";
          for (size_t i = 0; i < c.headers.size(); ++i) {
            if (i) line += ", ";
            line += "[\"" + BytesToHex(c.headers[i].first) + "\", \"" +
                    BytesToHex(c.headers[i].second) + "\"]";
          }
          expected.push_back(line + "]");
        }
        const std::string in = dir + "/blocks-" + std::to_string(runs) + ".txt";
        const std::string outName = dir + "/fields-" + std::to_string(runs) + ".txt";
        // The counter keeps each run's input and output files apart in the shared directory.
        ++runs;
        {
          // The inner scope closes the stream, and so flushes it, before the peer opens the file.
          std::ofstream o(in, std::ios::binary);
          o << blocks;
        }
        ASSERT_EQ(0, test::RunPeerCommand("/usr/bin/python3 " + script + " " + test::PeerPath(in) +
                                          " " + test::PeerPath(outName)));
        std::string got;
        ASSERT_TRUE(test::ReadFile(outName, got));
        std::string want;
        for (const auto& l : expected) want += l + "\n";
        // Compares the whole output at once, so a missing or extra line fails as well as a wrong
        // one.
        EXPECT_EQ(want, got) << files[f] << " size " << peerSize << " huffman " << huffman;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel
