#include "core/process_switches.h"

namespace tavrel {

ProcessSwitches& Switches() {
  static ProcessSwitches switches;
  return switches;
}

}  // namespace tavrel
