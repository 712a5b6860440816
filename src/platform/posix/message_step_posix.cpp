#include "platform/message_step.h"

namespace plat {

// No window messages natively: the loop always goes on.
int PumpOneMessage() {
  return 1;
}

}  // namespace plat
