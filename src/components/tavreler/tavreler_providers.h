// The three mail engines of the Tavreler facade. Each is its service's engine with a pointer to
// the owning facade, to which it passes Error, Log, SSLServerAuthentication and SSLStatus; with
// no owner those answer 0. Every other notification goes to the engine's own sink, which stays
// empty, so the identity and list notifications of the engines reach no host.
#pragma once

#include "components/amazonses/ses_core.h"
#include "components/gmail/gmail_core.h"
#include "components/office365/office365_core.h"

namespace tavrel {

class TavrelerFacade;

// The four forwarded notifications, written once for the three engines.
template <class Engine>
class TavrelerProvider : public Engine {
 public:
  ~TavrelerProvider() override = default;
  int OnError(int code, const char* description) override;
  int FireLog(int level, const char* message, const char* type) override;
  int OnSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override;
  int OnSSLStatus(const char* message) override;

  TavrelerFacade* Owner = nullptr;
};

using TavrelerSESProvider = TavrelerProvider<SESCore>;
using TavrelerGmailProvider = TavrelerProvider<GmailCore>;
using TavrelerOffice365Provider = TavrelerProvider<Office365Core>;

extern template class TavrelerProvider<SESCore>;
extern template class TavrelerProvider<GmailCore>;
extern template class TavrelerProvider<Office365Core>;

}  // namespace tavrel
