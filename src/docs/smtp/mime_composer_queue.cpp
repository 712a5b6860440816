// Queuing a composed message: the send action composes it (as its class does) and, with the
// queue flag up, hands it to SMTPClient::QueueMessage in place of the connection.
#include "docs/smtp/mime_composer.h"

namespace tavrel {

int MIMEComposer::Queue(const char* folder, const char** result) {
  if (result) *result = "";
  if (CurrentAction || Sending) {
    SetLastErrorAndCode(kResultComposerBusy, kTextComposerBusy);
    return kResultComposerBusy;
  }
  QueueFolder.AssignCStr(folder ? folder : "");
  QueueInsteadOfSend = 1;
  const int r = DoAction(1);
  QueueInsteadOfSend = 0;
  if (r == 0 && result) *result = QueueResult.CStr();
  return r;
}

}  // namespace tavrel
