// A line for the clients of `vcomms serve`: made once and shared by every
// client and output that sends it, however many there are.
#pragma once

#include <memory>
#include <string>

namespace vcomms::serve {

using Line = std::shared_ptr<const std::string>;

}  // namespace vcomms::serve
