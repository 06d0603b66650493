// The conversion of `vcomms serve`: NMEA 2000 messages made NMEA 0183
// sentences by libcorvane-n2k's converter, for the clients of programs that
// read only NMEA 0183 (gpsd, chart plotters). It counts what it made and
// the messages it had no sentence for, and names the source it takes each
// PGN from.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "convert_options.h"
#include "corvane/n2k.h"
#include "output/value.h"
#include "record.h"

namespace vcomms::serve {

class Conversion {
 public:
  explicit Conversion(const ConvertOptions& options);

  bool On() const { return on_; }
  // Appends the sentences a message makes, stamped as it, marked converted.
  void Convert(const Received& message, std::vector<Received>& out);
  // "converted", "notConverted", "convertSources" ({"PGN": address}).
  Value Statistics() const;

 private:
  bool on_;
  cvn2k_converter converter_{};
  std::map<uint32_t, bool> pgnsSeen_;  // of the PGNs it converts
  uint64_t converted_ = 0, notConverted_ = 0;
};

}  // namespace vcomms::serve
