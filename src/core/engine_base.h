// EngineBase: the root of every engine of the library. It keeps the state every engine shares
// (last error and event error, the answer of configuration queries, code page, log settings,
// identity texts, character-set mode, the event sink and the hidden window of the socket
// classes) and answers the configuration keys common to all engines.
//
// Results are 32-bit codes, 0 for success; the text explaining a failure stays on the engine.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class ConfigSetting;
class EventSink;

// Result codes of the error model shared by every engine.
constexpr int kResultOK = 0;
constexpr int kResultInterrupted = 301;
constexpr int kResultNotImplemented = 306;
constexpr int kResultUnknownConfig = -1;

constexpr const char kTextOutOfMemory[] = "Out of memory.";
constexpr const char kTextInterrupted[] = "Interrupted.";
constexpr const char kTextTimeout[] = "Timeout.";  // a wait that ran out of time (also 301)
constexpr const char kTextNotImplemented[] = "This functionality is not yet implemented";
constexpr const char kTextUnknownConfig[] = "Unknown config setting.";

// The ANSI code page whose systems get the Japanese mail handling by default.
constexpr uint32_t kCodePageShiftJIS = 932;

// A number unique to each engine of the process, for the debug-log prefix.
int32_t NextDebugLogId();

class EngineBase {
 public:
  EngineBase();
  virtual ~EngineBase() = default;
  EngineBase(const EngineBase&) = delete;
  EngineBase& operator=(const EngineBase&) = delete;

  // ---- overridable operations (the root behaviour)
  virtual void SetVersionTag(const char* text);
  virtual void NoOpHook() {}
  virtual int SetLogLevel(int32_t level);
  virtual int32_t GetCodePage() { return CodePage; }
  virtual int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  virtual int Perform() { return 0; }
  // Answers the settings common to every engine; -1 and "Unknown config setting." for the rest.
  // Derived classes answer their own keys and hand every other setting to their base.
  virtual int Config(ConfigSetting& setting, const char** answer);
  virtual int SetUseWindowsMessages(bool on);

  // ---- configuration
  // Parses text and runs it through Config. For a query, *answer points into ConfigAnswer
  // until the next query on this engine; otherwise it points to an empty text.
  int ConfigText(const char* text, const char** answer);
  int AnswerConfigInt(int32_t n, const char** answer);
  int AnswerConfigIntB(int32_t n, const char** answer) { return AnswerConfigInt(n, answer); }
  int AnswerConfigIntC(int32_t n, const char** answer) { return AnswerConfigInt(n, answer); }
  int AnswerConfigUInt(uint32_t n, const char** answer);
  int AnswerConfigInt64(int64_t n, const char** answer);
  int AnswerConfigText(const char* text, const char** answer);
  int AnswerConfigBool(bool on, const char** answer) {
    return AnswerConfigText(on ? "True" : "False", answer);
  }
  int SetLogDebugFile(const char* name);

  // ---- connection debug log (debug_log.cpp): lines appended to LogDebugFile, each headed by
  // "[id][yyyy/mm/dd hh:mm:ss] "; the file is opened and closed for every write.
  int WriteDebugLogPrefix(ByteString& out, bool localTime);
  int WriteDebugLogLine(const char* text);
  int WriteDebugLogDump(const char* label, const void* data, int32_t length);

  // ---- errors (each returns 0, or 200 when the text cannot be stored)
  int SetLastErrorText(const char* text);
  int SetLastErrorAndCode(int32_t code, const char* text);
  int SetErrorParts(const char* a, const char* b = nullptr, const char* c = nullptr,
                    const char* d = nullptr);
  int SetErrorWithNumber(const char* prefix, int32_t n, const char* suffix);
  int AppendErrorWithNumber(const char* prefix, int32_t n, const char* suffix);
  int SetErrorWithHex(const char* prefix, uint32_t n, const char* suffix);
  // The text followed by " (error 0x..)." with the calling thread's last system error.
  int SetErrorWithSystemError(const char* text);
  // Stores the event-handler failure; returns the code.
  int SetEventErrorAndCode(int32_t code, const char* text);
  void ClearEventError();
  // Clears the last error and sets CharsetMode from the ANSI code page; returns 1.
  int ResetErrorAndCharset();

  // 200 leaves "Out of memory."; every result is returned unchanged.
  int CheckOutOfMemory(int result);
  // Makes sure a failure leaves a text: 301 and 200 get their fixed texts, any other failure
  // without a text gets its Winsock description. Returns the result unchanged.
  int MapResult(int result);
  // Sets the text "[code] " and the Winsock description of the code; 0 when the code is known,
  // 1 when the text says "(no description available)".
  int DescribeSocketError(int32_t code);

  // ---- shared state (public: the component wrappers and every engine read and write it)
  int32_t LastErrorCode = 0;
  int32_t EventErrorCode = 0;
  TextString LastErrorText;
  TextString EventErrorText;
  TextString ConfigAnswer;
  int32_t CodePage = 0;
  ShortString LogDebugFile;
  int32_t DebugLogOn = 0;
  uint32_t LogDebugOption = 0;
  int32_t LogLevel = 1;
  TextString ProductName;
  ShortString VersionTag;
  int32_t CharsetMode = 0;
  EventSink* Sink = nullptr;              // the owner's event sink; null drops every event
  void* Window = nullptr;                 // hidden notification window of the socket classes
  int32_t DebugLogId = NextDebugLogId();  // identifies this engine's lines in a shared log
};

// Appends the system's text for a Win32 or SSPI error code ("Unknown error." when there is
// none) and trims the surrounding white space of the text. Returns 0 or 200.
int GetSystemErrorText(uint32_t code, TextString& text);

// The Winsock description of a code, or null when the table has none.
const char* WinsockErrorDescription(int32_t code);

}  // namespace tavrel
