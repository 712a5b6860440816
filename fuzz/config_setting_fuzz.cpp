// Configuration texts from the host through the parser, the value readers and the root keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config_setting.h"
#include "core/engine_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tavrel::ConfigSetting setting;
  setting.Parse(text.c_str(), false);
  setting.ValueAsInt();
  setting.ValueAsUInt();
  setting.ValueAsInt64();
  setting.ValueIsTrue();
  tavrel::EngineBase engine;
  const char* answer = nullptr;
  engine.ConfigText(text.c_str(), &answer);
  return 0;
}
