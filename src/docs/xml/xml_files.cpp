// XMLEngine files: parsing a file with its encoding found from a byte-order mark or its first
// bytes, and the DOM file that keeps the record store (magic 07 01, the first-record offset,
// then the records byte for byte). A loaded store is checked record by record before use.
#include <cstring>
#include <vector>

#include "core/codec/charset_document_encoding.h"
#include "core/file_handle.h"
#include "docs/xml/xml_engine.h"

namespace tavrel {

namespace {

constexpr const char kCantOpenFile[] = "Can't open file for reading.";
constexpr const char kCantOpenDOM[] = "Can't open DOM file.";
constexpr const char kCantReadDOM[] = "Can't read from DOM file.";
constexpr const char kCantWriteDOM[] = "Error writing to DOM file.";
constexpr const char kNoTree[] = "DOM tree unavailable (set BuildDOM to TRUE and reparse).";
// The unit in which ParseFile reads whatever DetectFileEncoding has not already fed to the parser.
constexpr uint32_t kFileBlock = 64 * 1024;

// Shifts make the result independent of host byte order and of p's alignment. The top byte is
// widened to unsigned first, since it can reach the sign bit. Bytes 10 01 00 00 (hex) give 0x110,
// which is 272.
int32_t GetLE(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

// On success the file stands at the first byte the caller still has to parse: just after a mark,
// or after the opening bytes that this method has itself passed to ParseBuffer.
int XMLEngine::DetectFileEncoding(int64_t* position, FileHandle& file) {
  uint8_t head[4] = {};
  int32_t count = 0;
  // Reading singly leaves count at the number of bytes really present, so for a file of under four
  // bytes at() cannot match the zeros that fill the rest of head.
  for (; count < 4; ++count) {
    uint32_t got = 0;
    if (int r = file.ReadSome(head + count, 1, &got)) return r;
    if (got == 0) break;
  }
  const char* name = "UTF-8";
  int64_t start = 0;
  auto at = [&](int i, uint8_t b) { return count > i && head[i] == b; };
  if (at(0, 0xEF) && at(1, 0xBB) && at(2, 0xBF)) {
    start = 3;
  } else if (at(0, 0) && at(1, 0) && at(2, 0xFE) && at(3, 0xFF)) {
    name = "UTF-32BE";
    start = 4;
  } else if (at(0, 0xFE) && at(1, 0xFF)) {
    name = "UTF-16BE";
    start = 2;
  } else if (at(0, 0xFF) && at(1, 0xFE)) {
    // FF FE begins both little-endian marks, so the next two bytes decide: FF FE 00 00 skips four
    // bytes, FF FE 3C 00 skips two. A file of just FF FE counts as UTF-16LE.
    const bool wide = at(2, 0) && at(3, 0);
    name = wide ? "UTF-32LE" : "UTF-16LE";
    start = wide ? 4 : 2;
  } else if (count > 0 && head[0] != 0) {
    // Without a mark, 3C 00 3F 00 is "<?" in UTF-16LE; any other nonzero first byte leaves UTF-8.
    if (at(0, 0x3C) && at(1, 0) && at(2, 0x3F) && at(3, 0)) name = "UTF-16LE";
  } else if (count > 0) {
    if (at(0, 0) && at(1, 0x3C) && at(2, 0) && at(3, 0x3F)) name = "UTF-16BE";
  }
  DocumentEncoding encoding;
  encoding.id = InputEncoding;
  SetDocumentEncoding(encoding, name);
  InputEncoding = encoding.id;
  EncodingRecognised = !encoding.unknown;
  // Needed without a mark too, because the bytes read into head belong to the document and must be
  // read again.
  if (file.Seek(start, 0) < 0) return kFileSeekFailed;
  *position = start;
  if (start != 0) return 0;
  // No mark: the bytes up to the first ">" one at a time, so that a declaration is read
  // before the rest is transcoded; then up to a whole character.
  const int32_t width = InputEncoding == 2 || InputEncoding == 3   ? 2
                        : InputEncoding == 4 || InputEncoding == 5 ? 4
                                                                   : 1;
  int64_t fed = 0;
  bool sawGt = false;
  // In UTF-16LE ">" is 3E 00, so sawGt turns true at an odd count and one more byte is fed before
  // the loop ends. A file with no ">" is consumed here entirely.
  while (!sawGt || fed % width != 0) {
    uint8_t b = 0;
    uint32_t got = 0;
    if (int r = file.ReadSome(&b, 1, &got)) return r;
    if (got == 0) break;
    ++fed;
    if (b == '>') sawGt = true;
    if (int r = ParseBuffer(&b, 1)) return r;
  }
  *position = fed;
  return 0;
}

int XMLEngine::ParseFile(const char* fileName) {
  Reset();
  FileHandle file;
  if (int r = file.OpenForRead(fileName, 0, static_cast<uint32_t>(CodePage))) {
    SetErrorText(kXMLErrorOpenFile, kCantOpenFile);
    (void)r;
    return kXMLErrorOpenFile;
  }
  int64_t position = 0;
  if (int r = DetectFileEncoding(&position, file)) {
    // A parse error met during detection may already have left its text, which is kept.
    if (ErrorText.IsEmpty()) SetError(r);
    return r;
  }
  std::vector<uint8_t> block(kFileBlock);
  for (;;) {
    uint32_t got = 0;
    // A read may return less than a full block; only zero bytes means the end.
    if (int r = file.ReadSome(block.data(), kFileBlock, &got)) return SetError(r);
    if (got == 0) break;
    if (int r = ParseBuffer(block.data(), static_cast<int32_t>(got))) return r;
  }
  return CheckEndState(true);
}

int XMLEngine::SaveDOM(const char* fileName) {
  if (!BuildDOM) return SetErrorText(kXMLErrorNoTree, kNoTree);
  FileHandle file;
  if (int r = file.OpenForWrite(fileName, 0, static_cast<uint32_t>(CodePage), true)) {
    SetErrorText(r, kCantOpenDOM);
    return r;
  }
  uint8_t head[6] = {7, 1};
  const uint32_t first = static_cast<uint32_t>(firstRecord_);
  // Low byte first, the order GetLE reads back.
  for (int i = 0; i < 4; ++i) head[2 + i] = static_cast<uint8_t>(first >> (8 * i));
  int r = file.WriteAll(head, sizeof head);
  if (!r) r = file.WriteAll(records_.CStr(), static_cast<uint32_t>(records_.Length()));
  if (r) SetErrorText(r, kCantWriteDOM);
  return r;
}

// Discards a partly loaded store, then sets the error, so that the text outlasts the reset.
int XMLEngine::FailLoad(int code) {
  Reset();
  SetErrorText(code, kCantReadDOM);
  return code;
}

// Gives -1 for a file shorter than its header, -2 for a wrong magic, -3 for an oversized or
// inconsistent store and 200 when the buffer cannot be sized. The root, top-level count and cursor
// are not in the file and are rebuilt from the records.
int XMLEngine::LoadDOM(const char* fileName) {
  Reset();
  FileHandle file;
  if (int r = file.OpenForRead(fileName, 0, static_cast<uint32_t>(CodePage))) {
    SetErrorText(r, kCantOpenDOM);
    return r;
  }
  const int64_t size = file.Size();
  if (size < 6) return FailLoad(-1);
  if (size - 6 > 0x7FFFFFF0) return FailLoad(-3);
  records_.Clear();
  uint8_t head[6];
  if (int r = file.ReadExact(head, sizeof head)) return FailLoad(r);
  if (head[0] != 7 || head[1] != 1) return FailLoad(-2);
  const int32_t first = GetLE(head + 2);
  const int32_t length = static_cast<int32_t>(size - 6);
  if (records_.SetLength(length)) return FailLoad(200);
  if (length > 0) {
    if (int r = file.ReadExact(records_.Data(), static_cast<uint32_t>(length))) {
      return FailLoad(r);
    }
  }
  firstRecord_ = first;
  // Must precede the walk below, which advances by stored sizes and would not end on a size of
  // zero.
  if (!ValidateRecords()) return FailLoad(-3);
  // The root is the first element of the top level.
  root_ = 0;
  for (int32_t p = 0; p < records_.Length(); p += SizeAt(p)) {
    if (KindAt(p) == kRecordElement && Field(p, kElemParent) == 0) {
      root_ = p;
      break;
    }
  }
  for (int32_t p = root_; p; p = NextSiblingOf(p)) ++topLevel_;
  cursor_ = root_;
  return 0;
}

// The first pass proves that the records fill the store exactly and notes where each starts; the
// second checks stored offsets against that map. One pass would not do, as offsets may point
// forward.
bool XMLEngine::ValidateRecords() const {
  const int32_t length = records_.Length();
  const uint8_t* b = records_.Bytes();
  if (length < 16 || (length & 3) || (firstRecord_ & 3) || firstRecord_ < 0 ||
      firstRecord_ >= length) {
    return false;
  }
  // The kind of the record starting at each multiple of 4, 0 where none starts.
  std::vector<uint8_t> kinds(static_cast<size_t>(length / 4) + 1, 0);
  auto terminated = [&](int32_t from, int32_t end) {
    return from < end && std::memchr(b + from, 0, static_cast<size_t>(end - from)) != nullptr;
  };
  for (int32_t p = 0; p < length;) {
    if (length - p < 8) return false;
    const uint8_t kind = b[p];
    const int32_t size = GetLE(b + p + 4);
    // Comparing with length - p avoids overflow in p + size. At p = 40 in a store of 100 bytes, a
    // size of 64 fails because 60 remain.
    if (size <= 0 || (size & 3) || size > length - p) return false;
    const int32_t end = p + size;
    if (kind != kRecordText && (b[p + 1] || b[p + 2] || b[p + 3])) return false;
    switch (kind) {
      case kRecordElement:
      case kRecordComment:
      case kRecordInstruction:
        if (size < kElemName + 1 || !terminated(p + kElemName, end)) return false;
        break;
      case kRecordAttribute:
      case kRecordNamespace: {
        if (size < 14 || !terminated(p + 12, end)) return false;
        const int32_t second =
            p + 12 + static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(b + p + 12))) +
            1;
        // The strlen above is bounded by the check before it. With p = 100 and a first string
        // "id", the second string starts at 115 and needs its own terminator before end.
        if (!terminated(second, end)) return false;
        break;
      }
      case kRecordText:
        if (size < 9 || !terminated(p + 8, end)) return false;
        break;
      default:
        return false;
    }
    kinds[static_cast<size_t>(p / 4)] = kind;
    p = end;
  }
  // With a namespace record at offset 0, no element can start there, so 0 is free to mean "none"
  // in element references.
  if (b[0] != kRecordNamespace || kinds[static_cast<size_t>(firstRecord_ / 4)] == 0) return false;
  // A kind of 0 accepts any record start; endAllowed also admits the offset just past the last
  // record.
  auto names = [&](int32_t offset, uint8_t kind, bool endAllowed) {
    if (offset == 0) return true;
    if (offset == length) return endAllowed;
    if (offset < 0 || offset > length || (offset & 3)) return false;
    const uint8_t at = kinds[static_cast<size_t>(offset / 4)];
    return kind ? at == kind : at != 0;
  };
  for (int32_t p = 0; p < length; p += GetLE(b + p + 4)) {
    const uint8_t kind = b[p];
    if (kind == kRecordElement) {
      // A parent must lie before its child, so following parents always moves backwards and cannot
      // loop.
      const int32_t parent = GetLE(b + p + kElemParent);
      if (!names(GetLE(b + p + kElemSubtreeEnd), 0, true) ||
          !names(parent, kRecordElement, false) || parent >= p ||
          !names(GetLE(b + p + kElemNamespace), kRecordNamespace, false) ||
          !names(GetLE(b + p + kElemTagRecords), 0, false) ||
          !names(GetLE(b + p + kElemText), kRecordText, false)) {
        return false;
      }
      const int32_t subtreeEnd = GetLE(b + p + kElemSubtreeEnd);
      if (subtreeEnd != 0 && subtreeEnd <= p) return false;
      // A text record added to the element goes in at its subtree end, which must therefore
      // not split a run of attribute records (its own or a later element's).
      if (subtreeEnd != 0 && subtreeEnd < length &&
          kinds[static_cast<size_t>(subtreeEnd / 4)] == kRecordAttribute) {
        return false;
      }
      // The attribute records the element counts follow it.
      const int32_t attributes = GetLE(b + p + kElemAttributeCount);
      // An attribute record takes at least 16 bytes, so 80 remaining bytes allow a count of at
      // most 5.
      if (attributes < 0 || attributes > (length - p) / 16) return false;
      int32_t q = p + GetLE(b + p + 4);
      for (int32_t i = 0; i < attributes; ++i) {
        // The bound is tested first, since q equals length after the last record.
        if (q >= length || b[q] != kRecordAttribute) return false;
        q += GetLE(b + q + 4);
      }
    } else if (kind == kRecordAttribute) {
      if (!names(GetLE(b + p + 8), kRecordNamespace, false)) return false;
    } else if (kind == kRecordNamespace) {
      if (!names(GetLE(b + p + 8), 0, true)) return false;
    } else if (kind == kRecordComment || kind == kRecordInstruction) {
      if (!names(GetLE(b + p + 8), 0, true) || !names(GetLE(b + p + 16), kRecordElement, false)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tavrel
