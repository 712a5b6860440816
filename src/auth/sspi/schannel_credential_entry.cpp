#include "auth/sspi/schannel_credential_entry.h"

#include <cstring>

namespace tavrel {

namespace {
const char* OrEmpty(const char* text) {
  return text ? text : "";
}
}  // namespace

int SChannelCredentialEntry::Fill(const SChannelCredentialValues& v) {
  int result = FirstText.AssignCStr(OrEmpty(v.firstText));
  if (!result) result = SecondText.AssignCStr(OrEmpty(v.secondText));
  if (result) return result;
  for (int i = 0; i < 4; ++i) Values[i] = v.values[i];
  Flag = v.flag;
  LastValues[0] = v.lastValues[0];
  LastValues[1] = v.lastValues[1];
  return 0;
}

bool SChannelCredentialEntry::Matches(const SChannelCredentialValues& v) const {
  if (std::strcmp(FirstText.CStr(), OrEmpty(v.firstText)) != 0) return false;
  if (std::strcmp(SecondText.CStr(), OrEmpty(v.secondText)) != 0) return false;
  for (int i = 0; i < 4; ++i) {
    if (Values[i] != v.values[i]) return false;
  }
  return Flag == v.flag && LastValues[0] == v.lastValues[0] && LastValues[1] == v.lastValues[1];
}

}  // namespace tavrel
