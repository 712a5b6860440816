#include "core/codec/encoder.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/codec/encoder_sizes.h"
#include "core/codec/idn.h"
#include "core/codec/iso2022jp.h"
#include "core/codec/stream_coders.h"
#include "core/codec/utf_coder_streams.h"
#include "core/codec/uu_coding.h"
#include "core/codec/yenc.h"
#include "core/codec_file_stream.h"
#include "core/config_setting.h"
#include "core/events/event_fire.h"
#include "core/text/text_utils.h"

namespace tavrel {
namespace {

void ReportProgress(void* context, int percent) {
  static_cast<Encoder*>(context)->FireProgress(percent);
}

// What every run needs of its two ends.
struct RunStreams {
  std::unique_ptr<CodecStream> source;
  std::unique_ptr<CodecStream> sink;
};

template <class T, class... Args>
std::unique_ptr<CodecStream> Make(Args&&... args) {
  return std::unique_ptr<CodecStream>(new (std::nothrow) T(static_cast<Args&&>(args)...));
}

// Source estimate of a decoding run; -1 for an unknown format.
int64_t DecodedEstimate(uint32_t format, uint32_t s) {
  switch (format) {
    case 0:
      return UUEncodedSize(s);
    case 1:
    case 14:
      return Base64DecodedSize(s);
    case 2:
    case 3:
      return QPEncodedSize(s);
    case 4:
    case 5:
    case 11:
    case 12:
      return uint32_t{2u * s + 2u};
    case 6:
    case 7:
    case 10:
    case 15:
      return 0;
    case 8:
      return s / 2u + 2u;
    case 9:
      return s;
    case 13:
      return uint32_t{s * 5u / 8u};
    case 16:
      return uint32_t{2u * s};
    default:
      return -1;
  }
}

int64_t EncodedEstimate(uint32_t format, uint32_t s) {
  switch (format) {
    case 0:
      return uint32_t{s * 63u / 45u + 1181u};
    case 1:
    case 14:
      return Base64EncodedSizeWithBreaks(s);
    case 2:
    case 3:
      return uint32_t{(s + 1u) * 3u};
    case 4:
    case 5:
    case 8:
    case 10:
    case 11:
    case 12:
      return uint32_t{2u * s + 2u};
    case 6:
    case 7:
      return 30;
    case 9:
      return uint32_t{6u * s + 2u};
    case 13:
      return uint32_t{s / 5u * 8u + 8u};
    case 15:
      return 40;
    case 16:
      return uint32_t{4u * s};
    default:
      return -1;
  }
}

}  // namespace

int32_t HMACAlgorithmId(const char* name, int32_t* outputLength) {
  static const struct {
    const char* name;
    int32_t id;
  } kNames[] = {{"SHA1", 45},    {"MD5", 46},     {"SHA-224", 48},  {"SHA-256", 47},
                {"SHA-384", 50}, {"SHA-512", 49}, {"RIPEMD160", 51}};
  if (outputLength) *outputLength = -1;
  if (!name) return -1;
  for (const auto& entry : kNames) {
    size_t n = std::strlen(entry.name);
    if (std::strncmp(name, entry.name, n) != 0) continue;
    // A separator and the length in bits may follow the name; a length that is not a positive
    // number of bits keeps the whole MAC.
    if (outputLength && std::strlen(name) > n) {
      int32_t bits = StrToInt(name + n + 1);
      if (bits >= 8) *outputLength = bits / 8;
    }
    return entry.id;
  }
  return -1;
}

void Encoder::Reset() {
  ProgressStep = 1;
  Overwrite = 0;
  StrictUUDecode = 1;
  Format = 0;
  MaxFileSize = 0;
  FileName.Clear();
  std::memcpy(FileMode, "755", 4);
  EncodedData.Clear();
  DecodedData.Clear();
  PartCounter = 0;
  EncodeHash = 1;
  UpperCaseHex = 0;
  HMACKey.Clear();
  HMACAlgorithm.AssignCStr("MD5");
  UseModifiedUTF7 = 0;
  Base64LineBreak = 1;
  UseExtendedHexBase32 = 0;
  RequireBase64Chars = 1;
  URLUnreservedChars.AssignCStr("*");
  InputStream = nullptr;
  OutputStream = nullptr;
  DecodedFile.Clear();
  EncodedFile.Clear();
}

int Encoder::FireProgress(int32_t percent) {
  return FireEvent<EncoderEventSink>(*this,
                                     [&](EncoderEventSink& sink) { sink.OnProgress(&percent); });
}

int Encoder::GetEncodedData(const char** data, int32_t* length) const {
  if (data) *data = EncodedData.CStr();
  if (length) *length = EncodedData.Length();
  return 0;
}

int Encoder::GetDecodedData(const char** data, int32_t* length) const {
  if (data) *data = DecodedData.CStr();
  if (length) *length = DecodedData.Length();
  return 0;
}

int Encoder::Config(ConfigSetting& setting, const char** answer) {
  const bool query = setting.IsQuery != 0;
  if (setting.NameIs("MaxFileSize")) {
    if (query) return AnswerConfigInt(MaxFileSize, answer);
    MaxFileSize = setting.ValueAsInt();
    return 0;
  }
  struct Text {
    const char* key;
    TextString* field;
  };
  for (const Text& t : {Text{"HMACKey", &HMACKey}, Text{"HMACAlgorithm", &HMACAlgorithm},
                        Text{"URLUnreservedChars", &URLUnreservedChars}}) {
    if (!setting.NameIs(t.key)) continue;
    if (query) return AnswerConfigText(t.field->CStr(), answer);
    t.field->AssignString(setting.Value);
    return 0;
  }
  struct Flag {
    const char* key;
    uint8_t* field;
  };
  for (const Flag& f :
       {Flag{"UseModifiedUTF7", &UseModifiedUTF7}, Flag{"Base64LineBreak", &Base64LineBreak},
        Flag{"UseExtendedHexBase32", &UseExtendedHexBase32},
        Flag{"RequireBase64Chars", &RequireBase64Chars}, Flag{"EncodeHash", &EncodeHash}}) {
    if (!setting.NameIs(f.key)) continue;
    if (query && f.field == &EncodeHash) return AnswerConfigBool(EncodeHash != 0, answer);
    if (query) return AnswerConfigInt(*f.field, answer);
    *f.field = setting.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  return EngineBase::Config(setting, answer);
}

int Encoder::Run(int32_t action) {
  badKeyText_.Clear();
  if (action == kEncoderDecode) return Finish(Decode());
  if (action == kEncoderEncode) return Finish(Encode());
  SetLastErrorText("");
  return 0;
}

int Encoder::Finish(int result) {
  if (result < 0) return result;
  if (result == kResultOutOfMemory) {
    SetLastErrorAndCode(result, kTextOutOfMemory);
  } else if (result == kResultNotImplemented) {
    SetLastErrorAndCode(result, kTextNotImplemented);
  } else if (result == kEncoderBadHMACAlgorithm && !badKeyText_.IsEmpty()) {
    SetLastErrorAndCode(result, badKeyText_.CStr());
  } else if (result == kEncoderBadHMACAlgorithm) {
    SetLastErrorAndCode(result, "Invalid HMACAlgorithm.");
  } else {
    SetLastErrorAndCode(result, EncoderErrorText(result));
  }
  return result;
}

int Encoder::CheckHexHMACKey() {
  const char* key = HMACKey.CStr();
  if (key[0] != '0' || key[1] != 'x') return 0;
  // A stray character would pair into a key byte of 0xFF and give a MAC under another key
  // without a word: the hex form is taken only when it is hex throughout.
  const char* digits = key + 2;
  int32_t count = 0;
  for (; digits[count]; ++count) {
    if (IsHexDigit(digits[count])) continue;
    const unsigned char bad = static_cast<unsigned char>(digits[count]);
    char shown[8];
    if (bad >= 0x20 && bad < 0x7F) {
      shown[0] = '\'';
      shown[1] = static_cast<char>(bad);
      shown[2] = '\'';
      shown[3] = 0;
    } else {
      const char* hex = "0123456789ABCDEF";
      shown[0] = '0';
      shown[1] = 'x';
      shown[2] = hex[bad >> 4];
      shown[3] = hex[bad & 15];
      shown[4] = 0;
    }
    badKeyText_.AssignCStr("Invalid hex digit ");
    badKeyText_.AppendCStr(shown);
    badKeyText_.AppendCStr(" in HMACKey.");
    return kEncoderBadHMACAlgorithm;
  }
  if (count % 2) {
    badKeyText_.AssignCStr("HMACKey has an odd number of hex digits.");
    return kEncoderBadHMACAlgorithm;
  }
  return 0;
}

int Encoder::Decode() {
  PartCounter = 0;
  const uint16_t step = ProgressStep;
  std::unique_ptr<CodecStream> source;
  if (InputStream) {
    source = Make<CodecStreamOverStream>(InputStream, false, &ReportProgress, this, step);
  } else if (!EncodedFile.IsEmpty()) {
    source = Make<CodecFileStream>(&ReportProgress, this, step, &PartCounter, int32_t{Format},
                                   static_cast<uint32_t>(CodePage));
  } else {
    source = Make<CodecMemoryStream>(EncodedData.Data(), EncodedData.Length(), &ReportProgress,
                                     this, step);
  }
  if (!source) return kResultOutOfMemory;
  if (!InputStream && !EncodedFile.IsEmpty()) {
    if (int result = source->Open(EncodedFile.CStr(), kCodecAccessRead, 0, 0)) return result;
  }
  source->Binary = 0;
  int64_t estimate = DecodedEstimate(Format, static_cast<uint32_t>(source->TotalSize()));
  if (estimate < 0) return kEncoderBadFormat;

  // Memory output grows as it is written, so no estimate can be too small for it.
  std::unique_ptr<CodecStream> sink;
  if (OutputStream) {
    sink = Make<CodecStreamOverStream>(OutputStream, false);
  } else if (!DecodedFile.IsEmpty()) {
    sink = Make<CodecFileStream>(nullptr, nullptr, 0, nullptr, int32_t{Format},
                                 static_cast<uint32_t>(CodePage));
  } else {
    sink = Make<CodecBufferStream>(&DecodedData, CodecBufferStream::kReplace, estimate);
  }
  if (!sink) return kResultOutOfMemory;
  sink->Overwrite = Overwrite;
  if (!OutputStream && !DecodedFile.IsEmpty() && Format != 0) {
    if (int result = sink->Open(DecodedFile.CStr(), kCodecAccessWrite, 1,
                                MaxFileSize ? MaxFileSize : estimate))
      return result;
  }
  sink->Binary = 1;
  if (Format == 3 && !OutputStream && !DecodedFile.IsEmpty()) sink->Binary = 0;
  if (Format == 4 || Format == 11) source->Binary = 1;

  CodecStream& in = *source;
  CodecStream& out = *sink;
  int result = 0;
  // A name read from the data is put into DecodedFile only when that names the output file or
  // folder; memory and stream output leave it alone.
  TextString scratch;
  TextString& decodedName = (!OutputStream && !DecodedFile.IsEmpty()) ? DecodedFile : scratch;
  switch (Format) {
    case 0:
      result = UUDecoder(in, out, decodedName, FileName, StrictUUDecode != 0, FileMode, false);
      break;
    case 5:
      result = YEncDecode(in, out, FileName);
      break;
    case 4:
      result = ISO2022JPDecodeStream(in, out);
      break;
    case 1:
    case 14:
      result = Base64DecodeStream(in, out, RequireBase64Chars != 0, Format == 14);
      break;
    case 2:
      result = QPDecodeStream(in, out, false);
      break;
    case 3:
      result = URLDecodeStream(in, out);
      break;
    case 6:
    case 7:
    case 10:
    case 15:
      result = kEncoderCannotDecode;
      break;
    case 8:
      result = HexDecodeStream(in, out);
      break;
    case 9:
      result = HTMLEntityDecodeStream(in, out);
      break;
    case 11:
      result = UTF8DecodeStream(in, out, CodePage);
      break;
    case 12:
      result = UTF7DecodeStream(in, out, UseModifiedUTF7 != 0, CodePage);
      break;
    case 13:
      result = Base32DecodeStream(in, out, UseExtendedHexBase32 != 0);
      break;
    case 16:
      result = PunycodeDecodeStream(in, out);
      break;
    default:
      result = kResultNotImplemented;
      break;
  }
  if (int flushed = sink->Flush(); !result && flushed) result = flushed;
  sink->Close();
  source->Close();
  return result;
}

int Encoder::Encode() {
  PartCounter = 0;
  const uint16_t step = ProgressStep;
  std::unique_ptr<CodecStream> source;
  if (InputStream) {
    source = Make<CodecStreamOverStream>(InputStream, false, &ReportProgress, this, step);
  } else if (!DecodedFile.IsEmpty()) {
    source = Make<CodecFileStream>(&ReportProgress, this, step, nullptr, int32_t{Format},
                                   static_cast<uint32_t>(CodePage));
  } else {
    source = Make<CodecMemoryStream>(DecodedData.Data(), DecodedData.Length(), &ReportProgress,
                                     this, step);
  }
  if (!source) return kResultOutOfMemory;
  if (!InputStream && !DecodedFile.IsEmpty()) {
    if (int result = source->Open(DecodedFile.CStr(), kCodecAccessRead, 1, 0)) return result;
  }
  // A host stream is read as it is, like a file: text-mode reading would lose its CR bytes.
  source->Binary = (InputStream || !DecodedFile.IsEmpty()) ? 1 : 0;
  const uint32_t size = static_cast<uint32_t>(source->TotalSize());
  int64_t estimate = EncodedEstimate(Format, size);
  if (estimate < 0) return kEncoderBadFormat;
  int32_t hmacId = -1, hmacLength = -1;
  if (Format == 10) {
    hmacId = HMACAlgorithmId(HMACAlgorithm.CStr(), &hmacLength);
    if (hmacId < 0) return kEncoderBadHMACAlgorithm;
    if (int result = CheckHexHMACKey()) return result;
  }

  std::unique_ptr<CodecStream> sink;
  if (OutputStream) {
    sink = Make<CodecStreamOverStream>(OutputStream, false);
  } else if (!EncodedFile.IsEmpty()) {
    sink = Make<CodecFileStream>(nullptr, nullptr, 0, &PartCounter, int32_t{Format},
                                 static_cast<uint32_t>(CodePage));
  } else {
    sink = Make<CodecBufferStream>(&EncodedData, CodecBufferStream::kReplace, estimate);
    MaxFileSize = 0;  // memory output is never split
  }
  if (!sink) return kResultOutOfMemory;
  sink->Overwrite = Overwrite;
  if (!OutputStream && !EncodedFile.IsEmpty()) {
    if (int result = sink->Open(EncodedFile.CStr(), kCodecAccessWrite, 1,
                                MaxFileSize ? MaxFileSize : estimate))
      return result;
  }
  sink->Binary = Format == 9 ? 0 : 1;
  if (Format != 0 && Format != 1 && Format != 13 && Format != 14) source->Binary = 1;

  CodecStream& in = *source;
  CodecStream& out = *sink;
  const int32_t limit = MaxFileSize;
  int result = 0;
  switch (Format) {
    case 0: {
      if (FileName.IsEmpty()) {
        const char* path = DecodedFile.CStr();
        const char* base = path;
        for (const char* p = path; *p; ++p)
          if (*p == '\\' || *p == '/') base = p + 1;
        FileName.AssignCStr(base);
      }
      uint32_t parts = 0;
      if (!EncodedFile.IsEmpty() && MaxFileSize != 0) {
        const uint32_t partSize = static_cast<uint32_t>(MaxFileSize);
        parts =
            partSize <= 244u
                ? 1u
                : (UUEncodedSizeWithName(size, FileName.CStr()) - 135u) / (partSize - 244u) + 1u;
      }
      result = UUEncodeMultipart(in, out, FileName.CStr(), FileMode, static_cast<uint16_t>(parts),
                                 MaxFileSize);
      break;
    }
    case 5:
      result = YEncEncode(in, out, EncodedFile.CStr(), MaxFileSize);
      break;
    case 4:
      result = ISO2022JPEncodeStream(in, out, MaxFileSize);
      break;
    case 1:
    case 14:
      result = Base64EncodeStream(in, out, limit, Base64LineBreak != 0, true, Format == 14);
      break;
    case 2:
      result = QPEncodeStream(in, out, limit);
      break;
    case 3:
      result = URLEncodeStream(in, out, URLUnreservedChars.CStr());
      break;
    case 6:
      result = MD5HexStream(in, out, limit, EncodeHash != 0, UpperCaseHex != 0);
      break;
    case 7:
      result = SHA1HexStream(in, out, limit, EncodeHash != 0, UpperCaseHex != 0);
      break;
    case 8:
      result = HexEncodeStream(in, out, limit, UpperCaseHex != 0);
      break;
    case 9:
      result = XMLEscapeStream(in, out);
      break;
    case 10:
      result = HMACStream(in, out, HMACKey.CStr(), hmacId, hmacLength);
      break;
    case 11:
      result = UTF8EncodeStream(in, out, CodePage);
      break;
    case 12:
      result = UTF7EncodeStream(in, out, UseModifiedUTF7 != 0, CodePage);
      break;
    case 13:
      result = Base32EncodeStream(in, out, limit, UseExtendedHexBase32 != 0);
      break;
    case 15:
      result = SHA256HexStream(in, out, limit, EncodeHash != 0, UpperCaseHex != 0);
      break;
    case 16:
      result = PunycodeEncodeStream(in, out);
      break;
    default:
      result = kResultNotImplemented;
      break;
  }
  if (int flushed = sink->Flush(); !result && flushed) result = flushed;
  sink->Close();
  source->Close();
  return result;
}

int EncodeWithEncoder(const ByteString& data, ByteString& output, int32_t* lastResult) {
  Encoder encoder;
  int result = encoder.DecodedData.Assign(data.CStr(), data.Length());
  if (lastResult) *lastResult = result;
  if (result) return result;
  encoder.Format = 8;
  result = encoder.Run(kEncoderEncode);
  if (lastResult) *lastResult = result;
  if (result) return result;
  result = output.Assign(encoder.EncodedData.CStr(), encoder.EncodedData.Length());
  if (lastResult) *lastResult = result;
  return result;
}

}  // namespace tavrel
