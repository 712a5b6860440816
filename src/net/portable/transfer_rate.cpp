#include "net/portable/transfer_rate.h"

namespace tavrel {

int64_t TransferRateWindow::Rate(int64_t maxRate, uint64_t now) {
  if (now - lastSend >= 60001) {
    windowStart = now;
    lastSend = now;
    bytes = 0;
  }
  if (maxRate <= 0) return -1;
  if (now == windowStart) return 0;
  if (bytes < 0) bytes = 0;
  const double seconds = static_cast<double>(now - windowStart) / 1000.0;
  return static_cast<int64_t>(static_cast<double>(bytes) / seconds + 0.5);
}

}  // namespace tavrel
