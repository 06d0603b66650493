// The message forms of `vcomms send`, parsed into library records; `vcomms
// serve` takes the same forms in its JSON send requests.
#pragma once

#include <string>

#include "corvane/vcomms.h"

namespace vcomms {

// "PGN,PRIORITY,DESTINATION,HEX" or the cansend form "IIIIIIII#HEX" (its
// source byte ignored: the gateway sends with its own address). False with
// `error` naming the field that is wrong; `label` names where the text came
// from, as the user gave it ("--n2k" on the command line, "\"n2k\"" in a
// JSON request).
bool ParseN2k(const std::string& text, N2kMessage& message, std::string& error,
              const std::string& label);
// "ID,HEX", the id in decimal or as 0x...
bool ParseBst(const std::string& text, BstMessage& message, std::string& error,
              const std::string& label);

}  // namespace vcomms
