// The qWAVE functions of "qwave.dll" (quality of service), loaded by the process start-up. A
// missing library or function leaves its entry null. Tests may put a table of their own in
// place (a recording one, or an empty one that stands for a system without qWAVE).
#pragma once

#include <cstdint>

#include "platform/socket_api.h"
#include "platform/system_tables.h"

namespace plat {

struct QOSVersion {
  uint16_t major = 1;
  uint16_t minor = 0;
};

constexpr uint32_t kQOSNonAdaptiveFlow = 2;
constexpr int kQOSSetOutgoingDSCPValue = 2;

struct QOSFunctions {
  int(TAVREL_SYSAPI* QOSCreateHandle)(QOSVersion*, SysHandle*) = nullptr;
  int(TAVREL_SYSAPI* QOSCloseHandle)(SysHandle) = nullptr;
  int(TAVREL_SYSAPI* QOSAddSocketToFlow)(SysHandle, SocketHandle, const void*, int, uint32_t,
                                         uint32_t*) = nullptr;
  int(TAVREL_SYSAPI* QOSRemoveSocketFromFlow)(SysHandle, SocketHandle, uint32_t,
                                              uint32_t) = nullptr;
  int(TAVREL_SYSAPI* QOSSetFlow)(SysHandle, uint32_t, int, uint32_t, void*, uint32_t,
                                 void*) = nullptr;
};

// The table in use: the test's when one is set, else the loaded one.
const QOSFunctions& QOS();
// Null puts the loaded table back.
void SetQOSFunctionsForTest(const QOSFunctions* table);

// Loaded by the start-up once per process (when the module is not loaded yet); the tear-down
// frees the module and empties the table.
void LoadQOSFunctions();
void UnloadQOSFunctions();

// Thunks that answer 0 (failure, nothing called) when the function is missing.
int QOSCloseHandleThunk(SysHandle handle);
int QOSAddSocketToFlowThunk(SysHandle handle, SocketHandle socket, const void* destination,
                            int trafficType, uint32_t flags, uint32_t* flowId);
int QOSRemoveSocketFromFlowThunk(SysHandle handle, SocketHandle socket, uint32_t flowId,
                                 uint32_t flags);
int QOSSetFlowThunk(SysHandle handle, uint32_t flowId, int operation, uint32_t size, void* buffer,
                    uint32_t flags);

}  // namespace plat
