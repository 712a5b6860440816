// Byte string operations driven by the input, each checked against a std::string model of what
// it must do (and, under the sanitizers, for memory safety).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text/byte_string.h"

namespace {

// Deals the input out as small operands without moving p_ past end_. Once the bytes run out, Byte
// gives 0, Small gives -4 and Text gives an empty string, so a step begun on the last byte still
// gets its operands.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  int32_t Small() { return static_cast<int32_t>(Byte() % 40) - 4; }  // -4..35
  std::string Text() {
    size_t n = Byte() % 12;
    if (n > static_cast<size_t>(end_ - p_)) n = static_cast<size_t>(end_ - p_);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

// The length is compared first, so memcmp stays within both sides; the byte after the content must
// be zero even when the string is empty.
void Same(const tavrel::ByteString& s, const std::string& model) {
  Check(s.Length() == static_cast<int32_t>(model.size()));
  Check(std::memcmp(s.Data(), model.data(), model.size()) == 0 && s.Data()[s.Length()] == 0);
}

// A positive end limits where a match may finish, but only when it is above the pattern length and
// below the string length; otherwise the whole string is searched. With 10 bytes and a pattern of
// 3, end 6 gives last = 3, while end 3 gives last = 7.
int32_t ModelFind(const std::string& s, const std::string& pattern, int32_t start, int32_t end) {
  int32_t n = static_cast<int32_t>(pattern.size());
  int32_t length = static_cast<int32_t>(s.size());
  if (n == 0 || start < 0) return -1;
  int32_t last = (end > n && end < length) ? end - n : length - n;
  for (int32_t i = start; i <= last; ++i)
    if (s.compare(static_cast<size_t>(i), static_cast<size_t>(n), pattern) == 0) return i;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  tavrel::ByteString s;
  std::string model;
  // Each step uses up at least one byte. The size cap is tested before a step, so it stops
  // repeated doubling by case 1 but does not limit what a single step produces.
  for (int steps = 0; !in.empty() && steps < 64 && model.size() < 4096; ++steps) {
    switch (in.Byte() % 10) {
      case 0: {
        std::string t = in.Text();
        Check(s.Append(t.data(), static_cast<int64_t>(t.size())) == 0);
        model += t;
        break;
      }
      case 1: {  // the string's own bytes, which a growth may move
        int32_t from = in.Small();
        if (from >= 0 && from < s.Length()) {
          Check(s.Append(s.Data() + from, s.Length() - from) == 0);
          model += model.substr(static_cast<size_t>(from));
        }
        break;
      }
      case 2: {
        int32_t start = in.Small();
        int32_t end = in.Small();
        int code = s.Mid(start, end);
        int32_t length = static_cast<int32_t>(model.size());
        // The end is exclusive and clipped to the length, and a start equal to the length is
        // refused, so Mid(0, 0) must fail on an empty string. From "abcdef", 2 and 4 leave "cd"; 2
        // and 35 leave "cdef".
        if (start < 0 || end < 0 || start >= length) {
          Check(code == tavrel::kResultBadIndex);
        } else {
          Check(code == 0);
          model = end < start
                      ? std::string()
                      : model.substr(static_cast<size_t>(start),
                                     static_cast<size_t>((end < length ? end : length) - start));
        }
        break;
      }
      case 3: {
        int32_t pos = in.Small();
        int32_t count = in.Small();
        int code = s.Erase(pos, count);
        // Erasing nothing at the very end, with pos equal to the length and count 0, must succeed.
        if (pos < 0 || count < 0 || pos + count > static_cast<int32_t>(model.size())) {
          Check(code == tavrel::kResultBadIndex);
        } else {
          Check(code == 0);
          model.erase(static_cast<size_t>(pos), static_cast<size_t>(count));
        }
        break;
      }
      case 4: {
        std::string pattern = in.Text();
        std::string replacement = in.Text();
        Check(s.ReplaceAll(pattern.data(), static_cast<int32_t>(pattern.size()), replacement.data(),
                           static_cast<int32_t>(replacement.size())) == 0);
        // An empty pattern must change nothing; in the loop below it would match at the same pos
        // without end.
        if (!pattern.empty() && model.size() >= pattern.size()) {
          std::string out;
          size_t pos = 0;
          // Matches are taken left to right without overlap, and replaced text is not searched
          // again: "aa" to "b" turns "aaa" into "ba".
          for (size_t hit; (hit = model.find(pattern, pos)) != std::string::npos;
               pos = hit + pattern.size())
            out += model.substr(pos, hit - pos) + replacement;
          model = out + model.substr(pos);
        }
        break;
      }
      case 5: {
        std::string pattern = in.Text();
        int32_t start = in.Small();
        int32_t end = in.Small();
        Check(s.FindBytes(pattern.data(), static_cast<int32_t>(pattern.size()), start, end) ==
              ModelFind(model, pattern, start, end));
        std::string text = pattern.c_str();
        int32_t found = s.Find(text.c_str(), start);
        // Find must report an empty text at 0 for any start that is not negative, where FindBytes
        // gives -1. The end of -1 leaves ModelFind unbounded.
        int32_t expected = start < 0 ? -1 : text.empty() ? 0 : ModelFind(model, text, start, -1);
        Check(found == expected);
        break;
      }
      case 6: {
        Check(s.TrimSpace() == 0);
        // Zero bytes count as space here. The unsigned cast keeps bytes from 0x80 up from
        // comparing as negative and being trimmed.
        size_t b = 0, e = model.size();
        while (b < e && static_cast<uint8_t>(model[b]) <= 0x20) ++b;
        while (e > b && static_cast<uint8_t>(model[e - 1]) <= 0x20) --e;
        model = model.substr(b, e - b);
        break;
      }
      case 7: {
        int32_t pos = in.Small();
        int32_t oldLength = in.Small();
        std::string t = in.Text();
        int code = s.Splice(pos, oldLength, t.data(), static_cast<int32_t>(t.size()));
        if (pos < 0 || oldLength < 0 || pos + oldLength > static_cast<int32_t>(model.size())) {
          Check(code == tavrel::kResultBadIndex);
        } else {
          Check(code == 0);
          model.replace(static_cast<size_t>(pos), static_cast<size_t>(oldLength), t);
        }
        break;
      }
      case 8: {
        int32_t width = in.Small();
        std::string copy = model;
        tavrel::ByteString folded;
        Check(folded.AssignFolded(copy.data(), static_cast<int32_t>(copy.size()), width) == 0);
        // Folding only turns CR and LF into spaces and inserts CRLFs before blanks (dropping a
        // final blank at a fold point): removing those gives the data back.
        std::string unfolded(folded.Data(), static_cast<size_t>(folded.Length()));
        std::string expected = copy;
        if (width != 0)
          for (char& c : expected)
            if (c == '\r' || c == '\n') c = ' ';
        if (width != 0) {
          std::string plain;
          for (size_t i = 0; i < unfolded.size(); ++i) {
            // In "ab\r\n cd" the inner ++i and the loop's own step pass over CR and LF, and the
            // blank stays, giving "ab cd".
            if (unfolded.compare(i, 2, "\r\n") == 0 && i + 2 < unfolded.size() &&
                (unfolded[i + 2] == ' ' || unfolded[i + 2] == '\t')) {
              ++i;
              continue;
            }
            plain += unfolded[i];
          }
          Check(plain == expected || plain + expected.back() == expected);
        } else {
          Check(unfolded == expected);
        }
        break;
      }
      default: {
        // The split has no counterpart in the model, so it runs on a copy and only the returned
        // pointer's range is checked; pointing at the terminator is allowed.
        tavrel::ByteString copy(s);
        char* value = copy.SplitHeaderLine();
        Check(model.empty() ? value == nullptr
                            : value >= copy.Data() && value <= copy.Data() + copy.Length());
        break;
      }
    }
    // Refused calls leave the model alone, so this also proves that they left the string
    // unchanged.
    Same(s, model);
  }
  return 0;
}
