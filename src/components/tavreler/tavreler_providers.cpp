/*
 * Passes four notifications of a mail engine up to the facade that owns it and returns the
 * facade's answer to the engine.
 */
#include "components/tavreler/tavreler_providers.h"

#include "components/tavreler/tavreler_facade.h"

namespace tavrel {

template <class Engine>
int TavrelerProvider<Engine>::OnError(int code, const char* description) {
  return Owner ? Owner->FireError(code, description) : 0;
}

template <class Engine>
int TavrelerProvider<Engine>::FireLog(int level, const char* message, const char* type) {
  return Owner ? Owner->FireLog(level, message, type) : 0;
}

// The accept pointer is passed through, so a handler's decision lands directly in the engine's
// variable; without an owner that variable keeps its value.
template <class Engine>
int TavrelerProvider<Engine>::OnSSLServerAuthentication(const void* certificate, int32_t length,
                                                        const char* subject, const char* issuer,
                                                        const char* status, int* accept) {
  return Owner ? Owner->FireSSLServerAuthentication(certificate, length, subject, issuer, status,
                                                    accept)
               : 0;
}

template <class Engine>
int TavrelerProvider<Engine>::OnSSLStatus(const char* message) {
  return Owner ? Owner->FireSSLStatus(message) : 0;
}

// The bodies need the complete TavrelerFacade, which the header only declares, so they are
// instantiated here. Another engine needs a line here too.
template class TavrelerProvider<SESCore>;
template class TavrelerProvider<GmailCore>;
template class TavrelerProvider<Office365Core>;

}  // namespace tavrel
