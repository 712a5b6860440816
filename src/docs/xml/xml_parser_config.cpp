// Configuration keys of XMLParser: the engine's reading options, its input encoding and the
// text queries of the selected element.
#include "core/config_setting.h"
#include "docs/xml/xml_parser.h"

namespace tavrel {

// Looks a key up in one table after another and either answers its present value or stores a new
// one, chosen by IsQuery. Keys that match here return at once, apart from an assigned CodePage,
// which is stored and then also goes to EngineBase::Config together with the keys unknown here.
// Most values live in engine_, so they act on the engine directly.
int XMLParser::Config(ConfigSetting& setting, const char** answer) {
  XMLEngine& e = engine_;
  const bool query = setting.IsQuery != 0;

  // The four prefix flags: True sets one bit, False clears all four.
  struct FlagKey {
    const char* key;
    uint32_t bit;
  };
  static const FlagKey kFlagKeys[] = {
      {"IgnoreBadAttributePrefixes", kIgnoreBadAttributePrefixes},
      {"IgnoreBadElementPrefixes", kIgnoreBadElementPrefixes},
      {"AllowMoreThanOneRoot", kAllowMoreThanOneRoot},
      {"AllowTextOutsideRoot", kAllowTextOutsideRoot},
  };
  for (const FlagKey& k : kFlagKeys) {
    if (!setting.NameIs(k.key)) continue;
    if (query) return AnswerConfigBool((e.PrefixFlags & k.bit) != 0, answer);
    if (setting.ValueIsTrue()) {
      e.PrefixFlags |= k.bit;
    } else {
      // After True for two of the keys, False for either one leaves both off, so a caller who
      // wants to keep the other must set it again afterwards.
      e.PrefixFlags &= ~(kIgnoreBadAttributePrefixes | kIgnoreBadElementPrefixes |
                         kAllowMoreThanOneRoot | kAllowTextOutsideRoot);
    }
    return 0;
  }

  // Flags answered "True" / "False".
  struct BoolKey {
    const char* key;
    bool* value;
  };
  // Not static, unlike the table above: it holds addresses of fields of this very object.
  const BoolKey boolKeys[] = {
      {"IncludeUnknownPrefixes", &e.IncludeUnknownPrefixes},
      {"DisableEvalEntityEvent", &e.DisableEvalEntityEvent},
      {"PreserveWhitespace", &e.PreserveWhitespace},
      {"ErrorOnEmptyAttr", &ErrorOnEmptyAttr},
      {"XPathCaseSensitive", &e.XPathCaseSensitive},
      {"ValidateLessThanSign", &e.ValidateLessThanSign},
      {"AllowReservedCharacters", &e.AllowReservedCharacters},
  };
  for (const BoolKey& k : boolKeys) {
    if (!setting.NameIs(k.key)) continue;
    if (query) return AnswerConfigBool(*k.value, answer);
    *k.value = setting.ValueIsTrue();
    return 0;
  }
  if (setting.NameIs("AllowLeadingDigit")) {
    if (query) return AnswerConfigBool(e.AllowLeadingDigit, answer);
    // Kept out of the table because the engine takes this value through a setter, not a plain
    // store.
    e.SetAllowLeadingDigit(setting.ValueIsTrue());
    return 0;
  }

  // Flags answered 0 / 1.
  if (setting.NameIs("CacheContent") || setting.NameIs("KeepOriginalText")) {
    // Both names share one field, so setting either changes what the other answers.
    if (query) return AnswerConfigInt(e.KeepOriginalText ? 1 : 0, answer);
    e.KeepOriginalText = setting.ValueIsTrue();
    return 0;
  }
  if (setting.NameIs("HTMLComments")) {
    if (query) return AnswerConfigInt(e.HTMLComments ? 1 : 0, answer);
    e.HTMLComments = setting.ValueIsTrue();
    return 0;
  }

  if (setting.NameIs("XSubTree") || setting.NameIs("XContents")) {
    // Assigning to these two is accepted and does nothing.
    if (!query) return 0;
    const char* text = "";
    const int r = setting.NameIs("XSubTree") ? GetXSubTree(&text) : GetXContents(&text);
    if (r) return r;
    return AnswerConfigText(text, answer);
  }
  if (setting.NameIs("UseEncoding")) {
    if (query) return AnswerConfigText(e.EncodingName(), answer);
    e.UseEncoding(setting.Value.CStr(), setting.Value.Length());
    return 0;
  }
  if (setting.NameIs("CodePage") && !query) {
    e.CodePage = setting.ValueAsInt();
  }
  return EngineBase::Config(setting, answer);
}

}  // namespace tavrel
