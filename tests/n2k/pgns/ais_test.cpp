// The AIS PGNs, each built by hand from its layout: positions in 1e-7
// degrees, courses and headings in 0.0001 rad, speeds in 0.01 m/s,
// dimensions in 0.1 m, names padded with '@' as AIS pads them.
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

// Message ID, repeat indicator, MMSI.
Message Header(int id, int64_t mmsi) { return Message().Bits(6, id).Bits(2, 0).Bits(32, mmsi); }
// The same 40 bits as Header. Only the MMSI turns into null: the message ID and repeat indicator
// have no such code and come out as plain 63 and 3.
Message HeaderNa() { return Message().Ones(6).Ones(2).Ones(32); }

// Longitude, latitude, accuracy, RAIM, time stamp, COG, SOG.
Message& Motion(Message& m, int second, int cog, int sog) {
  // Appends 104 bits, which bring a message that starts with a header to 18 bytes. Longitude comes
  // before latitude here: -13000000 is -1.3 degrees and 508000000 is 50.8. The accuracy bit is set
  // and the RAIM bit clear, so the cases expect "High" and "Not in use". The message is changed in
  // place and must be a named variable, since a temporary does not bind to this reference.
  return m.Bits(32, -13000000)
      .Bits(32, 508000000)
      .Bits(1, 1)
      .Bits(1, 0)
      .Bits(6, second)
      .Bits(16, cog)
      .Bits(16, sog);
}
// Covers the same 104 bits as Motion. The two coordinates are signed and need SignedNa: all ones
// would read as -1, a valid position just off zero. The accuracy and RAIM bits have no spare code
// and come out as "High" and "In use", and the 6-bit time stamp of 63 has a name of its own.
Message& MotionNa(Message& m) {
  return m.SignedNa(32).SignedNa(32).Ones(1).Ones(1).Ones(6).Ones(16).Ones(16);
}

// 27 bytes, the last of them 0x12 lying beyond the known fields, so it must come back as
// undecodedBytes "12". Cut to 16 bytes, the message ends right after the course at bytes 14 and
// 15, and the speed is the first field lost.
const Message kClassA = [] {
  Message m = Header(1, 235001234);
  Motion(m, 34, 15288, 610);
  // Heading 15533 is 1.5533 rad, the rate of turn keeps its raw -100, and status 5 is "Moored".
  // Bits returns a reference to the local m, but the lambda's deduced return type drops the
  // reference, so the caller gets a copy and not a dangling reference. The other lambdas here rely
  // on the same.
  return m.Bits(19, 4660).Bits(5, 1).Bits(16, 15533).Bits(16, -100).Bits(4, 5).Ones(4).Bits(8,
                                                                                            0x12);
}();
// One byte shorter than kClassA, as nothing follows the last known field, so undecodedBytes is an
// empty string. The rate of turn is the one signed field after the motion block. Status 15 is a
// named value, "Not defined", and so does not become null.
const Message kClassANa = [] {
  Message m = HeaderNa();
  MotionNa(m);
  return m.Ones(19).Ones(5).Ones(16).SignedNa(16).Ones(4).Ones(4);
}();

// 25 bytes. Cut to 12, the message keeps three of the latitude's four bytes; a field that is there
// in part counts as missing, so the JSON ends with the longitude.
const Message kClassB = [] {
  Message m = Header(18, 338123456);
  Motion(m, 12, 34994, 250);
  // After the heading and a byte of zeros, the last eight bits are flags filled from the lowest
  // bit up: two regional bits, then unit type, display, DSC, band, message 22 and assigned mode.
  // The values here make that byte 0x34.
  return m.Bits(19, 0)
      .Bits(5, 3)
      .Bits(16, 35081)
      .Bits(8, 0)
      .Bits(2, 0)
      .Bits(1, 1)
      .Bits(1, 0)
      .Bits(1, 1)
      .Bits(1, 1)
      .Bits(1, 0)
      .Bits(1, 0);
}();
// One-bit flags cannot say "not available", so the set bits read as ordinary values such as
// "Assigned", and the two regional bits as 3. The final Ones(6) covers the six flags in one call.
const Message kClassBNa = [] {
  Message m = HeaderNa();
  MotionNa(m);
  return m.Ones(19).Ones(5).Ones(16).Ones(8).Ones(2).Ones(6);
}();

// 54 bytes, with the name at bytes 32 to 51. The cut to 40 falls inside the name, and the expected
// JSON drops it whole rather than showing its first 8 characters; the dimensions just before it
// survive.
const Message kClassBExtended = [] {
  Message m = Header(19, 338999888);
  Motion(m, 20, 1780, 150);
  // The dimensions 120, 40, 20 and 80 are 12, 4, 2 and 8 m. "SEA BREEZE" has 10 characters, so 10
  // '@' follow, which the decoder must strip. Towards the end the 5-bit transceiver field starts
  // at bit 6 of a byte, so two of its bits lie there and three in the next one.
  return m.Bits(8, 0)
      .Bits(4, 0)
      .Ones(4)
      .Bits(8, 37)
      .Bits(16, 1920)
      .Ones(4)
      .Bits(4, 1)
      .Bits(16, 120)
      .Bits(16, 40)
      .Bits(16, 20)
      .Bits(16, 80)
      .Fixed("SEA BREEZE", 20, '@')
      .Bits(1, 0)
      .Bits(1, 1)
      .Ones(4)
      .Bits(5, 2)
      .Ones(5);
}();
// Ones(64) stands for the four 16-bit dimensions, each of which must come out as null.
const Message kClassBExtendedNa = [] {
  Message m = HeaderNa();
  MotionNa(m);
  // Fixed pads with 0xFF by default, so the name is twenty such bytes. The JSON gives an empty
  // string for it and not null, unlike the numeric fields around it.
  return m.Ones(8).Ones(4).Ones(4).Ones(8).Ones(16).Ones(4).Ones(4).Ones(64).Fixed("", 20).Ones(16);
}();

// The five bytes after the header have no fields of their own and must appear as hex in the order
// they were sent. -13000000 is 0xFF39A2C0, which lies in the message as c0 a2 39 ff, followed by
// ab. The cut to 3 bytes leaves two of the MMSI's four.
const Message kAidToNavigation = Header(21, 992351234).Bits(32, -13000000).Bits(8, 0xAB);

// The position is written out instead of calling Motion, because time and date follow it here
// where Motion would add a course and a speed. The six bits after the RAIM flag are no time stamp
// in this message and show up as "undecoded":63.
const Message kUtcDate = [] {
  Message m = Header(4, 2320123);
  // The time of 432105000 is 43210.5 s, or 12:00:10.5. The cut to 20 bytes leaves 16 of the
  // communication state's 19 bits, so the time is the last field shown.
  return m.Bits(32, -9000000)
      .Bits(32, 507000000)
      .Bits(1, 1)
      .Bits(1, 1)
      .Ones(6)
      .Bits(32, 432105000)
      .Bits(19, 0)
      .Bits(5, 0)
      .Bits(16, 20450)
      .Ones(4)
      .Bits(4, 7);
}();
// Some calls span several fields: Ones(8) is accuracy, RAIM and the six undecoded bits, and
// Ones(24) the communication state with the transceiver information. Those come out as numbers or
// names, while position, time and date become null.
const Message kUtcDateNa = [] {
  Message m = HeaderNa();
  return m.SignedNa(32).SignedNa(32).Ones(8).Ones(32).Ones(24).Ones(16).Ones(4).Ones(4);
}();

// 75 bytes, the longest message here. The call sign ends at byte 16 and the name at byte 36, so
// the cut to 30 falls inside the name and keeps everything up to the call sign.
const Message kClassAStatic = [] {
  Message m = Header(5, 235001234);
  // Lengths are in 0.1 m but the draught in 0.01 m: 1500 is 150 m, while 85 is 0.85 m. The arrival
  // time of 540000000 is 54000 s, or 15:00, and ship type 70 reads as "Cargo".
  return m.Bits(32, 9876543)
      .Fixed("GBAB1", 7, '@')
      .Fixed("ENDEAVOUR", 20, '@')
      .Bits(8, 70)
      .Bits(16, 1500)
      .Bits(16, 250)
      .Bits(16, 100)
      .Bits(16, 1200)
      .Bits(16, 20450)
      .Bits(32, 540000000)
      .Bits(16, 85)
      .Fixed("SOUTHAMPTON", 20, '@')
      .Bits(2, 2)
      .Bits(4, 1)
      .Bits(1, 0)
      .Ones(1)
      .Bits(5, 1)
      .Ones(3);
}();
// The three padded strings become empty strings. An 8-bit ship type of all ones is null, but the
// 2-bit version, the 4-bit epfd and the DTE bit have names for their top values and show those.
const Message kClassAStaticNa = [] {
  Message m = HeaderNa();
  // Ones(64) covers the four dimensions; the date, the time and the draught follow in 16, 32 and
  // 16 bits. The last Ones(16) packs six small fields, from the version to the three undecoded
  // bits.
  return m.Ones(32)
      .Fixed("", 7)
      .Fixed("", 20)
      .Ones(8)
      .Ones(64)
      .Ones(16)
      .Ones(32)
      .Ones(16)
      .Fixed("", 20)
      .Ones(16);
}();

// 31 bytes, the altitude being a 64-bit field at bytes 21 to 28. The cut to 25 leaves half of it,
// so it is missing. Course 47124 is 4.7124 rad, or 270.0 degrees, and speed 5144 is 51.44 m/s,
// about 100 knots.
const Message kSarAircraft = [] {
  Message m = Header(9, 111232511);
  Motion(m, 40, 47124, 5144);
  return m.Bits(19, 0).Bits(5, 0).Bits(64, 304800000).Bits(8, 0).Bits(1, 0).Ones(7);
}();
// The altitude is filled with ones and expected to be null, so the field counts as unsigned; a
// signed one would read -1 and need SignedNa instead.
const Message kSarAircraftNa = [] {
  Message m = HeaderNa();
  MotionNa(m);
  return m.Ones(24).Ones(64).Ones(8).Ones(8);
}();

// Header does not fit here, as the MMSI has 30 bits and two undecoded ones complete its 32. "MOB"
// fills the last three bytes and must come out as the hex 4d4f42. The cut to 4 bytes leaves 24
// bits of the MMSI, too few for the field.
const Message kSafetyBroadcast = Message()
                                     .Bits(6, 14)
                                     .Bits(2, 0)
                                     .Bits(30, 235001234)
                                     .Bits(2, 0)
                                     .Bits(5, 0)
                                     .Bits(3, 0)
                                     .Bytes("MOB");
// The 30-bit MMSI must become null from thirty ones, so the code for "not available" follows the
// field's own width. The message stops where the text would begin, which gives an empty text
// without marking the message as truncated.
const Message kSafetyBroadcastNa = Message().Ones(6).Ones(2).Ones(30).Ones(2).Ones(5).Ones(3);

// 26 bytes: the header, a name of 11 characters with nine '@', and one byte shared by the
// transceiver information and three spare bits. The cut to 12 bytes falls inside the name.
const Message kClassBStaticA =
    Header(24, 338123456).Fixed("LITTLE WING", 20, '@').Bits(5, 1).Ones(3);
// Ones(8) fills both parts of the last byte, which read as 31 and 7.
const Message kClassBStaticANa = HeaderNa().Fixed("", 20).Ones(8);

// 34 bytes. "ABC1234" fills its seven bytes with no padding and "MB1234" leaves room for one '@',
// so both forms of a string are covered. The mothership MMSI of 0 must stay a number and not
// become null. The cut to 16 bytes falls inside the call sign, at bytes 13 to 19.
const Message kClassBStaticB = Header(24, 338123456)
                                   .Bits(8, 37)
                                   .Fixed("ABC1234", 7, '@')
                                   .Fixed("MB1234", 7, '@')
                                   .Bits(16, 95)
                                   .Bits(16, 30)
                                   .Bits(16, 15)
                                   .Bits(16, 70)
                                   .Bits(32, 0)
                                   .Ones(8)
                                   .Bits(5, 0)
                                   .Ones(3);
// Ones(64) covers the four dimensions and Ones(32) the mothership MMSI, all null in the result.
// The last Ones(16) is the undecoded byte, the transceiver information and three spare bits, which
// stay numbers: 255, 31 and 7.
const Message kClassBStaticBNa =
    HeaderNa().Ones(8).Fixed("", 7).Fixed("", 7).Ones(64).Ones(32).Ones(16);

// Each PGN has three cases: a filled message, one with its fields not available and one cut short.
// The JSON strings fix the order of the keys and the way numbers are written as well as the
// values. In a truncated case the fields that are not wholly there are left out, and
// "truncated":true follows the fields object. The messages are copied in at startup, so their
// definitions have to stay above this table.
const PgnCase kCases[] = {
    // 1.5288 rad is 87.6 degrees, 6.1 m/s 11.9 knots.
    {"ClassAPosition", 129038, kClassA,
     R"({"pgn":129038,"name":"AIS Class A Position Report","fields":{"messageId":1,)"
     R"("repeatIndicator":0,"mmsi":235001234,"longitude":-1.3,"latitude":50.8,)"
     R"("positionAccuracy":"High","raim":"Not in use","timeStamp":34,"cog":1.5288,"sog":6.1,)"
     R"("communicationState":4660,"transceiverInformation":1,"heading":1.5533,)"
     R"("rateOfTurn":-100,"navigationalStatus":"Moored","undecoded":15,)"
     R"("undecodedBytes":"12"}})"},
    {"ClassAPositionNotAvailable", 129038, kClassANa,
     R"({"pgn":129038,"name":"AIS Class A Position Report","fields":{"messageId":63,)"
     R"("repeatIndicator":3,"mmsi":null,"longitude":null,"latitude":null,)"
     R"("positionAccuracy":"High","raim":"In use",)"
     R"("timeStamp":"Positioning system inoperative","cog":null,"sog":null,)"
     R"("communicationState":524287,"transceiverInformation":31,"heading":null,)"
     R"("rateOfTurn":null,"navigationalStatus":"Not defined","undecoded":15,)"
     R"("undecodedBytes":""}})"},
    {"ClassAPositionTruncated", 129038, kClassA.Cut(16),
     R"({"pgn":129038,"name":"AIS Class A Position Report","fields":{"messageId":1,)"
     R"("repeatIndicator":0,"mmsi":235001234,"longitude":-1.3,"latitude":50.8,)"
     R"("positionAccuracy":"High","raim":"Not in use","timeStamp":34,"cog":1.5288},)"
     R"("truncated":true})"},

    {"ClassBPosition", 129039, kClassB,
     R"({"pgn":129039,"name":"AIS Class B Position Report","fields":{"messageId":18,)"
     R"("repeatIndicator":0,"mmsi":338123456,"longitude":-1.3,"latitude":50.8,)"
     R"("positionAccuracy":"High","raim":"Not in use","timeStamp":12,"cog":3.4994,"sog":2.5,)"
     R"("communicationState":0,"transceiverInformation":3,"heading":3.5081,"undecoded":0,)"
     R"("regional":0,"unitType":"Carrier sense","display":"No display",)"
     R"("dsc":"Equipped with DSC","band":"Whole marine band",)"
     R"("message22":"No frequency management","assignedMode":"Autonomous and continuous",)"
     R"("undecodedBytes":""}})"},
    {"ClassBPositionNotAvailable", 129039, kClassBNa,
     R"({"pgn":129039,"name":"AIS Class B Position Report","fields":{"messageId":63,)"
     R"("repeatIndicator":3,"mmsi":null,"longitude":null,"latitude":null,)"
     R"("positionAccuracy":"High","raim":"In use",)"
     R"("timeStamp":"Positioning system inoperative","cog":null,"sog":null,)"
     R"("communicationState":524287,"transceiverInformation":31,"heading":null,)"
     R"("undecoded":255,"regional":3,"unitType":"Carrier sense",)"
     R"("display":"Equipped with display","dsc":"Equipped with DSC",)"
     R"("band":"Whole marine band","message22":"Frequency management by message 22",)"
     R"("assignedMode":"Assigned","undecodedBytes":""}})"},
    {"ClassBPositionTruncated", 129039, kClassB.Cut(12),
     R"({"pgn":129039,"name":"AIS Class B Position Report","fields":{"messageId":18,)"
     R"("repeatIndicator":0,"mmsi":338123456,"longitude":-1.3},"truncated":true})"},

    {"ClassBExtendedPosition", 129040, kClassBExtended,
     R"({"pgn":129040,"name":"AIS Class B Extended Position Report",)"
     R"("fields":{"messageId":19,"repeatIndicator":0,"mmsi":338999888,"longitude":-1.3,)"
     R"("latitude":50.8,"positionAccuracy":"High","raim":"Not in use","timeStamp":20,)"
     R"("cog":0.178,"sog":1.5,"regionalReserved":0,"regional":0,"undecoded":15,)"
     R"("shipType":"Pleasure craft","heading":0.192,"undecoded2":15,"epfd":"GPS",)"
     R"("length":12,"beam":4,"referenceFromStarboard":2,"referenceFromBow":8,)"
     R"("name":"SEA BREEZE","dte":"Available","assignedMode":"Assigned","undecoded3":15,)"
     R"("transceiverInformation":2,"undecoded4":31,"undecodedBytes":""}})"},
    {"ClassBExtendedPositionNotAvailable", 129040, kClassBExtendedNa,
     R"({"pgn":129040,"name":"AIS Class B Extended Position Report",)"
     R"("fields":{"messageId":63,"repeatIndicator":3,"mmsi":null,"longitude":null,)"
     R"("latitude":null,"positionAccuracy":"High","raim":"In use",)"
     R"("timeStamp":"Positioning system inoperative","cog":null,"sog":null,)"
     R"("regionalReserved":255,"regional":15,"undecoded":15,"shipType":null,"heading":null,)"
     R"("undecoded2":15,"epfd":"Internal GNSS","length":null,"beam":null,)"
     R"("referenceFromStarboard":null,"referenceFromBow":null,"name":"",)"
     R"("dte":"Not available","assignedMode":"Assigned","undecoded3":15,)"
     R"("transceiverInformation":31,"undecoded4":31,"undecodedBytes":""}})"},
    {"ClassBExtendedPositionTruncated", 129040, kClassBExtended.Cut(40),
     R"({"pgn":129040,"name":"AIS Class B Extended Position Report",)"
     R"("fields":{"messageId":19,"repeatIndicator":0,"mmsi":338999888,"longitude":-1.3,)"
     R"("latitude":50.8,"positionAccuracy":"High","raim":"Not in use","timeStamp":20,)"
     R"("cog":0.178,"sog":1.5,"regionalReserved":0,"regional":0,"undecoded":15,)"
     R"("shipType":"Pleasure craft","heading":0.192,"undecoded2":15,"epfd":"GPS",)"
     R"("length":12,"beam":4,"referenceFromStarboard":2,"referenceFromBow":8},)"
     R"("truncated":true})"},

    // Only the header is decoded; the rest comes as bytes.
    {"AidToNavigation", 129041, kAidToNavigation,
     R"({"pgn":129041,"name":"AIS Aids to Navigation (AtoN) Report",)"
     R"("fields":{"messageId":21,"repeatIndicator":0,"mmsi":992351234,)"
     R"("undecodedBytes":"c0a239ffab"}})"},
    {"AidToNavigationNotAvailable", 129041, HeaderNa(),
     R"({"pgn":129041,"name":"AIS Aids to Navigation (AtoN) Report",)"
     R"("fields":{"messageId":63,"repeatIndicator":3,"mmsi":null,"undecodedBytes":""}})"},
    {"AidToNavigationTruncated", 129041, kAidToNavigation.Cut(3),
     R"({"pgn":129041,"name":"AIS Aids to Navigation (AtoN) Report",)"
     R"("fields":{"messageId":21,"repeatIndicator":0},"truncated":true})"},

    // 43210.5 s after midnight of 2025-12-28 (day 20450).
    {"UtcDateReport", 129793, kUtcDate,
     R"({"pgn":129793,"name":"AIS UTC and Date Report","fields":{"messageId":4,)"
     R"("repeatIndicator":0,"mmsi":2320123,"longitude":-0.9,"latitude":50.7,)"
     R"("positionAccuracy":"High","raim":"In use","undecoded":63,"time":43210.5,)"
     R"("communicationState":0,"transceiverInformation":0,"date":20450,"undecoded2":15,)"
     R"("epfd":"Surveyed","undecodedBytes":""}})"},
    {"UtcDateReportNotAvailable", 129793, kUtcDateNa,
     R"({"pgn":129793,"name":"AIS UTC and Date Report","fields":{"messageId":63,)"
     R"("repeatIndicator":3,"mmsi":null,"longitude":null,"latitude":null,)"
     R"("positionAccuracy":"High","raim":"In use","undecoded":63,"time":null,)"
     R"("communicationState":524287,"transceiverInformation":31,"date":null,"undecoded2":15,)"
     R"("epfd":"Internal GNSS","undecodedBytes":""}})"},
    {"UtcDateReportTruncated", 129793, kUtcDate.Cut(20),
     R"({"pgn":129793,"name":"AIS UTC and Date Report","fields":{"messageId":4,)"
     R"("repeatIndicator":0,"mmsi":2320123,"longitude":-0.9,"latitude":50.7,)"
     R"("positionAccuracy":"High","raim":"In use","undecoded":63,"time":43210.5},)"
     R"("truncated":true})"},

    {"ClassAStatic", 129794, kClassAStatic,
     R"({"pgn":129794,"name":"AIS Class A Static and Voyage Related Data",)"
     R"("fields":{"messageId":5,"repeatIndicator":0,"mmsi":235001234,"imo":9876543,)"
     R"("callsign":"GBAB1","name":"ENDEAVOUR","shipType":"Cargo","length":150,"beam":25,)"
     R"("referenceFromStarboard":10,"referenceFromBow":120,"etaDate":20450,"etaTime":54000,)"
     R"("draught":0.85,"destination":"SOUTHAMPTON","aisVersion":"ITU-R M.1371-5",)"
     R"("epfd":"GPS","dte":"Available","undecoded":1,"transceiverInformation":1,)"
     R"("undecoded2":7,"undecodedBytes":""}})"},
    {"ClassAStaticNotAvailable", 129794, kClassAStaticNa,
     R"({"pgn":129794,"name":"AIS Class A Static and Voyage Related Data",)"
     R"("fields":{"messageId":63,"repeatIndicator":3,"mmsi":null,"imo":null,"callsign":"",)"
     R"("name":"","shipType":null,"length":null,"beam":null,"referenceFromStarboard":null,)"
     R"("referenceFromBow":null,"etaDate":null,"etaTime":null,"draught":null,)"
     R"("destination":"","aisVersion":"Future edition","epfd":"Internal GNSS",)"
     R"("dte":"Not available","undecoded":1,"transceiverInformation":31,"undecoded2":7,)"
     R"("undecodedBytes":""}})"},
    {"ClassAStaticTruncated", 129794, kClassAStatic.Cut(30),
     R"({"pgn":129794,"name":"AIS Class A Static and Voyage Related Data",)"
     R"("fields":{"messageId":5,"repeatIndicator":0,"mmsi":235001234,"imo":9876543,)"
     R"("callsign":"GBAB1"},"truncated":true})"},

    // 304.8 m of altitude in µm.
    {"SarAircraftPosition", 129798, kSarAircraft,
     R"({"pgn":129798,"name":"AIS SAR Aircraft Position Report","fields":{"messageId":9,)"
     R"("repeatIndicator":0,"mmsi":111232511,"longitude":-1.3,"latitude":50.8,)"
     R"("positionAccuracy":"High","raim":"Not in use","timeStamp":40,"cog":4.7124,)"
     R"("sog":51.44,"communicationState":0,"transceiverInformation":0,"altitude":304.8,)"
     R"("regional":0,"dte":"Available","undecoded":127,"undecodedBytes":""}})"},
    {"SarAircraftPositionNotAvailable", 129798, kSarAircraftNa,
     R"({"pgn":129798,"name":"AIS SAR Aircraft Position Report","fields":{"messageId":63,)"
     R"("repeatIndicator":3,"mmsi":null,"longitude":null,"latitude":null,)"
     R"("positionAccuracy":"High","raim":"In use",)"
     R"("timeStamp":"Positioning system inoperative","cog":null,"sog":null,)"
     R"("communicationState":524287,"transceiverInformation":31,"altitude":null,)"
     R"("regional":255,"dte":"Not available","undecoded":127,"undecodedBytes":""}})"},
    {"SarAircraftPositionTruncated", 129798, kSarAircraft.Cut(25),
     R"({"pgn":129798,"name":"AIS SAR Aircraft Position Report","fields":{"messageId":9,)"
     R"("repeatIndicator":0,"mmsi":111232511,"longitude":-1.3,"latitude":50.8,)"
     R"("positionAccuracy":"High","raim":"Not in use","timeStamp":40,"cog":4.7124,)"
     R"("sog":51.44,"communicationState":0,"transceiverInformation":0},"truncated":true})"},

    // A 30-bit MMSI; the text as bytes.
    {"SafetyBroadcast", 129802, kSafetyBroadcast,
     R"({"pgn":129802,"name":"AIS Safety Related Broadcast Message",)"
     R"("fields":{"messageId":14,"repeatIndicator":0,"mmsi":235001234,"undecoded":0,)"
     R"("transceiverInformation":0,"undecoded2":0,"text":"4d4f42"}})"},
    {"SafetyBroadcastNotAvailable", 129802, kSafetyBroadcastNa,
     R"({"pgn":129802,"name":"AIS Safety Related Broadcast Message",)"
     R"("fields":{"messageId":63,"repeatIndicator":3,"mmsi":null,"undecoded":3,)"
     R"("transceiverInformation":31,"undecoded2":7,"text":""}})"},
    {"SafetyBroadcastTruncated", 129802, kSafetyBroadcast.Cut(4),
     R"({"pgn":129802,"name":"AIS Safety Related Broadcast Message",)"
     R"("fields":{"messageId":14,"repeatIndicator":0},"truncated":true})"},

    {"ClassBStaticA", 129809, kClassBStaticA,
     R"({"pgn":129809,"name":"AIS Class B Static Data Report, Part A",)"
     R"("fields":{"messageId":24,"repeatIndicator":0,"mmsi":338123456,"name":"LITTLE WING",)"
     R"("transceiverInformation":1,"undecoded":7,"undecodedBytes":""}})"},
    {"ClassBStaticANotAvailable", 129809, kClassBStaticANa,
     R"({"pgn":129809,"name":"AIS Class B Static Data Report, Part A",)"
     R"("fields":{"messageId":63,"repeatIndicator":3,"mmsi":null,"name":"",)"
     R"("transceiverInformation":31,"undecoded":7,"undecodedBytes":""}})"},
    {"ClassBStaticATruncated", 129809, kClassBStaticA.Cut(12),
     R"({"pgn":129809,"name":"AIS Class B Static Data Report, Part A",)"
     R"("fields":{"messageId":24,"repeatIndicator":0,"mmsi":338123456},"truncated":true})"},

    {"ClassBStaticB", 129810, kClassBStaticB,
     R"({"pgn":129810,"name":"AIS Class B Static Data Report, Part B",)"
     R"("fields":{"messageId":24,"repeatIndicator":0,"mmsi":338123456,)"
     R"("shipType":"Pleasure craft","vendorId":"ABC1234","callsign":"MB1234","length":9.5,)"
     R"("beam":3,"referenceFromStarboard":1.5,"referenceFromBow":7,"mothershipMmsi":0,)"
     R"("undecoded":255,"transceiverInformation":0,"undecoded2":7,"undecodedBytes":""}})"},
    {"ClassBStaticBNotAvailable", 129810, kClassBStaticBNa,
     R"({"pgn":129810,"name":"AIS Class B Static Data Report, Part B",)"
     R"("fields":{"messageId":63,"repeatIndicator":3,"mmsi":null,"shipType":null,)"
     R"("vendorId":"","callsign":"","length":null,"beam":null,"referenceFromStarboard":null,)"
     R"("referenceFromBow":null,"mothershipMmsi":null,"undecoded":255,)"
     R"("transceiverInformation":31,"undecoded2":7,"undecodedBytes":""}})"},
    {"ClassBStaticBTruncated", 129810, kClassBStaticB.Cut(16),
     R"({"pgn":129810,"name":"AIS Class B Static Data Report, Part B",)"
     R"("fields":{"messageId":24,"repeatIndicator":0,"mmsi":338123456,)"
     R"("shipType":"Pleasure craft","vendorId":"ABC1234"},"truncated":true})"},
};

TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
// The labels turn into test names, so a new case needs one that is not yet in the table and has no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Ais, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
