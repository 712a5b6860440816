#include "net/portable/happy_eyeballs_choice.h"

namespace tavrel {

bool LooksLikeIPv6(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                    c == ':' || c == '%';
    if (!ok) return false;
  }
  return true;
}

HappyEyeballsChoice ChooseAddressFamily(const char* localText, bool localIsIPv4,
                                        const char* remoteText, bool remoteIsIPv4) {
  HappyEyeballsChoice choice;
  const bool remoteV6 = LooksLikeIPv6(remoteText);
  if (!localText || !*localText) {
    if (remoteIsIPv4 || remoteV6) {
      choice.decided = true;
      choice.preferIPv6 = remoteV6;
    }
    return choice;
  }
  const bool localV6 = LooksLikeIPv6(localText);
  if (localIsIPv4 || localV6 || remoteIsIPv4 || remoteV6) {
    choice.decided = true;
    choice.preferIPv6 = localV6 && remoteV6;
  }
  return choice;
}

}  // namespace tavrel
