// Encoder: codes data between memory, files and host streams in one of seventeen formats
// (0 uuencode, 1 base64, 2 quoted-printable, 3 URL, 4 ISO-2022-JP, 5 yEnc, 6 MD5, 7 SHA-1, 8 hex,
// 9 XML entities, 10 HMAC, 11 UTF-8, 12 UTF-7, 13 base32, 14 base64url, 15 SHA-256,
// 16 punycode). A run takes its input from InputStream, else the file, else the memory text of
// its direction, and writes to OutputStream, else the file, else memory.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/engine_base.h"
#include "core/events/event_sink.h"
#include "core/text/byte_string.h"

namespace tavrel {

class EncoderEventSink : public EventSink {
 public:
  // The percentage of the source read so far.
  virtual void OnProgress(int32_t* percent) = 0;
};

constexpr int32_t kEncoderDecode = 1;
constexpr int32_t kEncoderEncode = 2;

class Encoder : public EngineBase {
 public:
  Encoder() { Reset(); }

  // The defaults of every field.
  void Reset();
  // kEncoderDecode or kEncoderEncode; any other action only clears the last error text.
  int Run(int32_t action);
  int Config(ConfigSetting& setting, const char** answer) override;
  int GetEncodedData(const char** data, int32_t* length) const;
  int GetDecodedData(const char** data, int32_t* length) const;
  virtual int FireProgress(int32_t percent);

  uint16_t ProgressStep = 1;
  uint8_t Overwrite = 0;
  uint8_t StrictUUDecode = 1;
  uint16_t Format = 0;
  int32_t MaxFileSize = 0;
  TextString FileName;
  char FileMode[12] = "755";
  TextString EncodedData;
  TextString DecodedData;
  int32_t PartCounter = 0;
  uint8_t EncodeHash = 1;
  uint8_t UpperCaseHex = 0;
  TextString HMACKey;
  TextString HMACAlgorithm;
  uint8_t UseModifiedUTF7 = 0;
  uint8_t Base64LineBreak = 1;
  uint8_t UseExtendedHexBase32 = 0;
  uint8_t RequireBase64Chars = 1;
  TextString URLUnreservedChars;
  DataStream* InputStream = nullptr;
  DataStream* OutputStream = nullptr;
  TextString DecodedFile;
  TextString EncodedFile;

 private:
  int Decode();
  int Encode();
  // The last error of a run's result; negative results leave the text as it is.
  int Finish(int result);
  // 0, or 500 with badKeyText_ set when an HMACKey in hex form ("0x" then digits) has a
  // character that is no hex digit or a digit without its pair.
  int CheckHexHMACKey();

  TextString badKeyText_;  // the text of a refused HMACKey, for Finish
};

// Hex text (lower case) of data through a local encoder with format 8. Each step's result is
// also stored in *lastResult.
int EncodeWithEncoder(const ByteString& data, ByteString& output, int32_t* lastResult);

// The provider HMAC id that an algorithm name starts with (-1 for none), and the output length
// in bytes that follows it ("SHA-256-128": 16; -1 for the whole MAC).
int32_t HMACAlgorithmId(const char* name, int32_t* outputLength);

}  // namespace tavrel
