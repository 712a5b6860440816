#include <atomic>

#include "platform/qos_functions.h"
#include "platform/win32/win.h"

namespace plat {
namespace {

HMODULE g_qwave = nullptr;
QOSFunctions g_loaded;
std::atomic<const QOSFunctions*> g_testTable{nullptr};

template <typename Fn>
void Lookup(HMODULE module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

const QOSFunctions& QOS() {
  const QOSFunctions* test = g_testTable.load(std::memory_order_acquire);
  return test ? *test : g_loaded;
}

void SetQOSFunctionsForTest(const QOSFunctions* table) {
  g_testTable.store(table, std::memory_order_release);
}

void LoadQOSFunctions() {
  if (g_qwave) return;
  g_qwave = ::LoadLibraryA("qwave.dll");
  if (!g_qwave) return;
  Lookup(g_qwave, "QOSCreateHandle", g_loaded.QOSCreateHandle);
  Lookup(g_qwave, "QOSCloseHandle", g_loaded.QOSCloseHandle);
  Lookup(g_qwave, "QOSAddSocketToFlow", g_loaded.QOSAddSocketToFlow);
  Lookup(g_qwave, "QOSRemoveSocketFromFlow", g_loaded.QOSRemoveSocketFromFlow);
  Lookup(g_qwave, "QOSSetFlow", g_loaded.QOSSetFlow);
}

void UnloadQOSFunctions() {
  if (g_qwave) ::FreeLibrary(g_qwave);
  g_qwave = nullptr;
  g_loaded = QOSFunctions();
}

int QOSCloseHandleThunk(SysHandle handle) {
  const QOSFunctions& f = QOS();
  return f.QOSCloseHandle ? f.QOSCloseHandle(handle) : 0;
}

int QOSAddSocketToFlowThunk(SysHandle handle, SocketHandle socket, const void* destination,
                            int trafficType, uint32_t flags, uint32_t* flowId) {
  const QOSFunctions& f = QOS();
  return f.QOSAddSocketToFlow
             ? f.QOSAddSocketToFlow(handle, socket, destination, trafficType, flags, flowId)
             : 0;
}

int QOSRemoveSocketFromFlowThunk(SysHandle handle, SocketHandle socket, uint32_t flowId,
                                 uint32_t flags) {
  const QOSFunctions& f = QOS();
  return f.QOSRemoveSocketFromFlow ? f.QOSRemoveSocketFromFlow(handle, socket, flowId, flags) : 0;
}

int QOSSetFlowThunk(SysHandle handle, uint32_t flowId, int operation, uint32_t size, void* buffer,
                    uint32_t flags) {
  const QOSFunctions& f = QOS();
  return f.QOSSetFlow ? f.QOSSetFlow(handle, flowId, operation, size, buffer, flags, nullptr) : 0;
}

}  // namespace plat
