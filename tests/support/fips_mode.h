// FIPS mode (UseFIPSCompliantAPI) switched on for the life of the object, off again afterwards.
#pragma once

#include "core/process_switches.h"

namespace tavrel::test {

class FIPSMode {
 public:
  FIPSMode() { Switches().useFIPSCompliantAPI = true; }
  ~FIPSMode() { Switches().useFIPSCompliantAPI = false; }
  FIPSMode(const FIPSMode&) = delete;
  FIPSMode& operator=(const FIPSMode&) = delete;
};

}  // namespace tavrel::test
