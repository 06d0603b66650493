// A GNSS position (129029) built by hand from its layout, shared by the
// decoder's and the converter's tests: 52.3676 N 4.9041 W, 12.5 m, fixed by
// DGNSS from 9 satellites at 2021-01-01 12:30:15.50, HDOP 0.9, PDOP 1.6,
// geoidal separation 47 m, one reference station (17) with corrections 2.5 s old.
#ifndef CORVANE_TESTS_N2K_GNSS_MESSAGE_H
#define CORVANE_TESTS_N2K_GNSS_MESSAGE_H

#include "n2k/message_builder.h"

namespace corvane::n2k::test {

inline const Message kGnss = Message()
                                 .Bits(8, 1)
                                 .Bits(16, 18628)
                                 .Bits(32, 450155000)
                                 .Bits(64, 523676000000000000)
                                 .Bits(64, -49041000000000000)
                                 .Bits(64, 12500000)
                                 .Bits(4, 0)
                                 .Bits(4, 2)
                                 .Bits(2, 1)
                                 .Ones(6)
                                 .Bits(8, 9)
                                 .Bits(16, 90)
                                 .Bits(16, 160)
                                 .Bits(32, 4700)
                                 .Bits(8, 1)
                                 .Bits(4, 0)
                                 .Bits(12, 17)
                                 .Bits(16, 250);

}  // namespace corvane::n2k::test

#endif  // CORVANE_TESTS_N2K_GNSS_MESSAGE_H
