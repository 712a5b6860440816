// The choice between IPv6 and IPv4 that a connect makes before it races the families: address
// literals decide it, host names leave it open with IPv6 tried first.
#pragma once

namespace tavrel {

// True for a null or empty text, and for a text made only of hex digits, ':' and '%'.
bool LooksLikeIPv6(const char* text);

struct HappyEyeballsChoice {
  bool decided = false;
  bool preferIPv6 = true;
};

// localIsIPv4 and remoteIsIPv4 are the IPv4 literal tests (inet_addr) of the two texts.
HappyEyeballsChoice ChooseAddressFamily(const char* localText, bool localIsIPv4,
                                        const char* remoteText, bool remoteIsIPv4);

}  // namespace tavrel
