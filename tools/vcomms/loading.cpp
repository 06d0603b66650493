/*
 * Reads a link's receive and transmit loading, with 0 standing in for a failed read, and formats
 * such figures as percentages.
 */
#include <cstdio>

#include "corvane/vcomms.h"
#include "link.h"

namespace vcomms {

uint32_t RxLoading(const Link& link) {
  uint32_t value = 0;
  return VCommsGetRxLoading(link.handle(), &value) == RC_OK ? value : 0;
}

uint32_t TxLoading(const Link& link) {
  uint32_t value = 0;
  return VCommsGetTxLoading(link.handle(), &value) == RC_OK ? value : 0;
}

std::string LoadingText(uint32_t thousandths) {
  char buffer[32];
  // Zero padding keeps the decimals right: 5 gives "0.005 %".
  std::snprintf(buffer, sizeof buffer, "%u.%03u %%", thousandths / 1000, thousandths % 1000);
  return buffer;
}

}  // namespace vcomms
