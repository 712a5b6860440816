// The typed view of the SSPI dispatch table (SecurityFunctionTableA): slot 0 is the version,
// then the entry points in the order the system lists them.
#include <atomic>

#include "platform/sspi_calls.h"

namespace plat {
namespace {

enum Slot {
  kAcquireCredentialsHandleA = 3,
  kFreeCredentialsHandle = 4,
  kInitializeSecurityContextA = 6,
  kAcceptSecurityContext = 7,
  kDeleteSecurityContext = 9,
  kApplyControlToken = 10,
  kQueryContextAttributesA = 11,
  kFreeContextBuffer = 16,
  kEncryptMessage = 25,
  kDecryptMessage = 26,
};

std::atomic<const SSPICalls*> g_testCalls{nullptr};

template <class F>
void Take(const SecurityFunctionTable& table, Slot slot, F& entry) {
  entry = reinterpret_cast<F>(table.slots[slot]);
}

}  // namespace

const SSPICalls* SSPI(SSPICalls& c) {
  if (const SSPICalls* test = g_testCalls.load()) return test;
  const SecurityFunctionTable* table = SSPIFunctions();
  if (!table) return nullptr;
  // Read from the start-up's copy each time: a tear-down and a new start-up may load secur32
  // elsewhere.
  Take(*table, kAcquireCredentialsHandleA, c.AcquireCredentialsHandleA);
  Take(*table, kFreeCredentialsHandle, c.FreeCredentialsHandle);
  Take(*table, kInitializeSecurityContextA, c.InitializeSecurityContextA);
  Take(*table, kAcceptSecurityContext, c.AcceptSecurityContext);
  Take(*table, kDeleteSecurityContext, c.DeleteSecurityContext);
  Take(*table, kApplyControlToken, c.ApplyControlToken);
  Take(*table, kQueryContextAttributesA, c.QueryContextAttributesA);
  Take(*table, kFreeContextBuffer, c.FreeContextBuffer);
  Take(*table, kEncryptMessage, c.EncryptMessage);
  Take(*table, kDecryptMessage, c.DecryptMessage);
  return &c;
}

void SetSSPICallsForTest(const SSPICalls* calls) {
  g_testCalls.store(calls);
}

}  // namespace plat
