#include "net/proxy/proxy_query_record.h"

#include <new>

namespace tavrel {

ProxyQueryRecord* ProxyQueryRecord::Create() {
  return new (std::nothrow) ProxyQueryRecord;
}

void ProxyQueryRecord::Release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void ProxyQueryRecord::Publish(const ProxyChoice& answer, int32_t winhttpScheme,
                               const char* answerList) {
  if (done_.load(std::memory_order_relaxed)) return;
  list.AssignCStr(answerList ? answerList : "");
  choice.found = answer.found;
  choice.firewallType = answer.firewallType;
  choice.host.AssignString(answer.host);
  choice.port = answer.port;
  scheme = winhttpScheme;
  done_.store(true, std::memory_order_release);
}

}  // namespace tavrel
