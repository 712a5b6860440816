// The attachment operations of the Office365 core.
#include "components/office365/office365_core.h"

namespace tavrel {

int Office365Core::AttachmentOperation(int32_t op, intptr_t a1, intptr_t a2) {
  (void)a1, (void)a2;
  switch (op) {
    case kDeleteAttachment:
      return Send(kDelete);
    default:
      return 0;
  }
}

}  // namespace tavrel
