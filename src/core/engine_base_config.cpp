// The configuration entry of every engine and the keys that every engine answers.
#include "core/config_setting.h"
#include "core/engine_base.h"
#include "core/process_switches.h"

namespace tavrel {

namespace {

// Takes the answer when a caller of ConfigText passes no pointer, so that Config can store through
// answer without a test.
const char* gNoAnswer = nullptr;

// A switch of the process: set from ValueIsTrue, answered "True" or "False".
int ConfigSwitch(EngineBase& engine, ConfigSetting& setting, std::atomic<bool>& value,
                 const char** answer) {
  if (setting.IsQuery) return engine.AnswerConfigBool(value.load(), answer);
  // Whatever ValueIsTrue does not accept turns the switch off, including a misspelt word or an
  // empty value.
  value.store(setting.ValueIsTrue());
  return 0;
}

}  // namespace

int EngineBase::ConfigText(const char* text, const char** answer) {
  if (!answer) answer = &gNoAnswer;
  *answer = kEmptyText;
  ConfigSetting setting;
  // Null and empty texts come through with an empty name, which matches none of the keys in
  // EngineBase::Config and so ends there as an unknown setting.
  int result = setting.Parse(text, false);
  if (result != 0) return result;
  return Config(setting, answer);
}

int EngineBase::AnswerConfigInt(int32_t n, const char** answer) {
  ConfigAnswer.Clear();
  if (ConfigAnswer.AppendInt(n) != 0) return kResultOutOfMemory;
  // The pointer is taken only after the append, which may move the buffer. If the append fails,
  // the caller's pointer stays as it was.
  if (answer) *answer = ConfigAnswer.CStr();
  return 0;
}

int EngineBase::AnswerConfigUInt(uint32_t n, const char** answer) {
  ConfigAnswer.Clear();
  if (ConfigAnswer.AppendUInt(n) != 0) return kResultOutOfMemory;
  if (answer) *answer = ConfigAnswer.CStr();
  return 0;
}

int EngineBase::AnswerConfigInt64(int64_t n, const char** answer) {
  ConfigAnswer.Clear();
  if (ConfigAnswer.AppendInt64(n) != 0) return kResultOutOfMemory;
  if (answer) *answer = ConfigAnswer.CStr();
  return 0;
}

int EngineBase::AnswerConfigText(const char* text, const char** answer) {
  // The text is copied, so an answer taken from LastErrorText or LogDebugFile does not change when
  // those fields do.
  if (ConfigAnswer.AssignCStr(text) != 0) return kResultOutOfMemory;
  if (answer) *answer = ConfigAnswer.CStr();
  return 0;
}

int EngineBase::SetLogDebugFile(const char* name) {
  int result = LogDebugFile.AssignCStr(name);
  // Taken from the stored name and not from the argument, so that the flag agrees with the file
  // the log would open. An empty name turns the log off.
  DebugLogOn = LogDebugFile.IsEmpty() ? 0 : 1;
  return result;
}

// Each matching key returns from its own branch, so the end is reached only by names that matched
// nothing. The answer pointer must not be null, since that end stores through it; ConfigText sees
// to this.
int EngineBase::Config(ConfigSetting& setting, const char** answer) {
  const bool query = setting.IsQuery != 0;
  if (setting.NameIs("CodePage")) {
    // The query goes through the virtual getter, so a derived class may report something other
    // than the field that a set writes.
    if (query) return AnswerConfigInt(GetCodePage(), answer);
    CodePage = setting.ValueAsInt();
    return 0;
  }
  if (setting.NameIs("LogLevel")) {
    if (query) return AnswerConfigInt(LogLevel, answer);
    // Setting through the virtual method lets a derived class act on the new level.
    SetLogLevel(setting.ValueAsInt());
    return 0;
  }
  if (setting.NameIs("CharsetMode")) {
    if (query) return AnswerConfigInt(CharsetMode, answer);
    CharsetMode = setting.ValueAsInt();
    return 0;
  }
  if (setting.NameIs("LogDebugFile")) {
    if (query) return AnswerConfigText(LogDebugFile.CStr(), answer);
    return SetLogDebugFile(setting.Value.CStr());
  }
  if (setting.NameIs("LogDebugOption")) {
    if (query) return AnswerConfigUInt(LogDebugOption, answer);
    // Read as 64 bits and then cut to 32, so that a value such as 3000000000, too large for a
    // signed 32-bit number, still fits the field.
    LogDebugOption = static_cast<uint32_t>(setting.ValueAsInt64());
    return 0;
  }
  if (setting.NameIs("LastError")) {
    if (query) return AnswerConfigText(LastErrorText.CStr(), answer);
    // A set is accepted and ignored; the text can only be read through this key.
    return 0;
  }
  // The keys from here on act on switches of the whole process, so a set through one engine shows
  // in the queries of the others.
  ProcessSwitches& switches = Switches();
  if (setting.NameIs("ZeroMemory")) {
    return ConfigSwitch(*this, setting, switches.zeroMemory, answer);
  }
  if (setting.NameIs("UseInternalCryptoAPI")) {
    if (query) return AnswerConfigBool(IsInternalCryptoAPIOn(), answer);
    // Stores a constant rather than true or false, which is why this key does not go through
    // ConfigSwitch.
    switches.useInternalCryptoAPI.store(setting.ValueIsTrue() ? kInternalCryptoAPIOn : 0);
    return 0;
  }
  if (setting.NameIs("UseFIPSCompliantAPI")) {
    return ConfigSwitch(*this, setting, switches.useFIPSCompliantAPI, answer);
  }
  if (setting.NameIs("Allow3DESInFIPS")) {
    return ConfigSwitch(*this, setting, switches.allow3DESInFIPS, answer);
  }
  if (setting.NameIs("AllowPKCS1InFIPS")) {
    return ConfigSwitch(*this, setting, switches.allowPKCS1InFIPS, answer);
  }
  if (setting.NameIs("AllowSHA1InFIPS")) {
    return ConfigSwitch(*this, setting, switches.allowSHA1InFIPS, answer);
  }
  *answer = kEmptyText;
  SetLastErrorText(kTextUnknownConfig);
  return kResultUnknownConfig;
}

}  // namespace tavrel
