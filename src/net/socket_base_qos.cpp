// Quality of service of a socket: the qWAVE flow it joins and the DSCP value of its packets.
#include "net/socket_base.h"
#include "platform/qos_functions.h"

namespace tavrel {

// Returned when the QoS handle cannot be created, before a flow or a socket is touched.
constexpr int kResultQOSUnavailable = 307;
constexpr int kResultQOSRefused = 308;

// Moves the flow membership from one socket to another. Either argument may be kInvalidSocket, so
// the same call serves joining, leaving and swapping. The subsystem handle is opened on the first
// call that needs it and kept for later ones.
int SocketBase::ApplyQOS(plat::SocketHandle removeSocket, plat::SocketHandle addSocket,
                         const void* destination) {
  if (QOSTrafficType == 0 && QOSDSCPValue == 0) return 0;
  if (!QOSFlowHandle) {
    const plat::QOSFunctions& f = plat::QOS();
    plat::QOSVersion version;
    plat::SysHandle handle = nullptr;
    if (!f.QOSCreateHandle || !f.QOSCreateHandle(&version, &handle)) {
      SetErrorWithSystemError("Could not initialize the QOS/QWave subsystem");
      return kResultQOSUnavailable;
    }
    QOSFlowHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  }
  const auto handle = reinterpret_cast<plat::SysHandle>(static_cast<uintptr_t>(QOSFlowHandle));
  // A flow id of 0 stands for no membership, so a socket that never joined is not taken out.
  if (removeSocket != plat::kInvalidSocket && QOSFlowId) {
    plat::QOSRemoveSocketFromFlowThunk(handle, removeSocket, QOSFlowId, 0);
    QOSFlowId = 0;
  }
  if (addSocket == plat::kInvalidSocket) return 0;
  uint32_t flowId = 0;
  if (!plat::QOSAddSocketToFlowThunk(handle, addSocket, destination,
                                     static_cast<int>(QOSTrafficType), plat::kQOSNonAdaptiveFlow,
                                     &flowId)) {
    QOSFlowId = 0;
    SetErrorWithSystemError("Could not set QOS parameters on socket");
    return kResultQOSRefused;
  }
  // Stored before the DSCP step: if that step is refused, the socket is still in the flow, and a
  // later call needs this id to take it out.
  QOSFlowId = flowId;
  if (QOSDSCPValue == 0) return 0;
  uint32_t dscp = QOSDSCPValue;
  if (!plat::QOSSetFlowThunk(handle, flowId, plat::kQOSSetOutgoingDSCPValue, sizeof dscp, &dscp,
                             0)) {
    SetErrorWithSystemError("Could not set QOS DSCP Value on socket");
    return kResultQOSRefused;
  }
  return 0;
}

}  // namespace tavrel
