// The settings of the mailer chain that SMTPClient answers; the rest go to ProtocolClient.
#include "core/config_setting.h"
#include "docs/smtp/smtp_client.h"

namespace tavrel {

namespace {

struct FlagKey {
  const char* name;
  uint8_t SMTPClient::*narrow;
  int32_t SMTPClient::*wide;
};

}  // namespace

int SMTPClient::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  static const FlagKey kFlags[] = {
      {"KeepQueue", &SMTPClient::KeepQueue, nullptr},
      {"AllowEmptyTo", &SMTPClient::AllowEmptyTo, nullptr},
      {"StopOnBCCErrors", nullptr, &SMTPClient::StopOnBCCErrors},
      {"StopOnCcErrors", nullptr, &SMTPClient::StopOnCcErrors},
      {"StopOnToErrors", nullptr, &SMTPClient::StopOnToErrors},
      {"SendRSET", nullptr, &SMTPClient::SendRSET},
  };
  for (const FlagKey& key : kFlags) {
    if (!s.NameIs(key.name)) continue;
    if (key.narrow) {
      if (query) return AnswerConfigBool(this->*key.narrow != 0, answer);
      this->*key.narrow = s.ValueIsTrue() ? 1 : 0;
    } else {
      if (query) return AnswerConfigBool(this->*key.wide != 0, answer);
      this->*key.wide = s.ValueIsTrue() ? 1 : 0;
    }
    return 0;
  }
  if (s.NameIs("AddExtraDot")) {
    if (query) return AnswerConfigBool(AddExtraDot != 0, answer);
    AddExtraDot = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("AddBCcHeader")) {
    if (query) return AnswerConfigBool(AddBCcHeader, answer);
    AddBCcHeader = s.ValueIsTrue();
    return 0;
  }
  if (s.NameIs("AuthorizationIdentity")) {
    if (query) return AnswerConfigText(AuthorizationIdentity.CStr(), answer);
    return AuthorizationIdentity.AssignString(s.Value);
  }
  if (s.NameIs("Hello")) {
    if (query) return AnswerConfigText(Hello.CStr(), answer);
    return Hello.AssignString(s.Value);
  }
  if (s.NameIs("ReturnPath")) {
    if (query) return AnswerConfigText(ReturnPath.CStr(), answer);
    return ReturnPath.AssignString(s.Value);
  }
  if (s.NameIs("OtherHeaders")) {
    if (query) return AnswerConfigText(OtherHeaders.CStr(), answer);
    return OtherHeaders.AssignString(s.Value);
  }
  if (s.NameIs("MessageIdAlgorithm")) {
    if (query) return AnswerConfigText(MessageIdAlgorithm.CStr(), answer);
    return MessageIdAlgorithm.AssignString(s.Value);
  }
  if (s.NameIs("Charset")) {
    if (query) return AnswerConfigText(Charset.CStr(), answer);
    // A name that could end a parameter or an encoded word is refused; the old one stays.
    if (SetCharset(s.Value.CStr()) == kResultBadHeaderSetting) {
      SetLastErrorText(kTextInvalidCharset);
      return kResultBadHeaderSetting;
    }
    return 0;
  }
  if (s.NameIs("MaxHeaderLength")) {
    if (query) return AnswerConfigInt(MaxHeaderLength, answer);
    SetMaxHeaderLength(static_cast<uint16_t>(s.ValueAsInt()));
    return 0;
  }
  if (s.NameIs("CharsetMode") && !query) {
    Recipients.CharsetMode = static_cast<uint8_t>(s.ValueAsInt());
  }
  if (s.NameIs("MessageHeadersString") && query) {
    return AnswerConfigText(GetMessageHeaders(), answer);
  }
  return ProtocolClient::Config(s, answer);
}

}  // namespace tavrel
