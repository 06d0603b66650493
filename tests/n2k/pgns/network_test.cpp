// The network-management PGNs, each built by hand from its layout.
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

// A NAME: unique number 123456, manufacturer 229, instance 1/2, function
// 130, class 25, system 3, industry group 4 (marine), self-configurable.
const Message kName = Message()
                          .Bits(21, 123456)
                          .Bits(11, 229)
                          .Bits(3, 1)
                          .Bits(5, 2)
                          .Bits(8, 130)
                          .Bits(1, 0)
                          .Bits(7, 25)
                          .Bits(4, 3)
                          .Bits(3, 4)
                          .Bits(1, 1);

// Builds a full 134-byte message: two 16-bit numbers, four text fields of 32 bytes and two single
// bytes. The order of the calls is the layout, so moving one shifts the fields after it. The first
// number is scaled, 2100 decoding to 2.1. "Rev B  " brings two spaces of its own before the space
// padding, and both kinds are stripped. Cut(40) in the table leaves 4 + 32 bytes for the numbers
// and the model, then only 4 of the next 32, so decoding stops there. It must stand above kCases,
// since objects at namespace scope are initialised in order of definition.
const Message kProduct = Message()
                             .Bits(16, 2100)
                             .Bits(16, 1234)
                             .Fixed("Depth Sounder", 32)
                             .Fixed("1.2.3", 32, 0x00)
                             .Fixed("Rev B  ", 32, ' ')
                             .Fixed("SN-0042", 32)
                             .Bits(8, 1)
                             .Bits(8, 2);

// The JSON is compared as exact text, so field order, spacing and number format all count.
// Truncated rows keep the fields that fit whole, drop the first that does not and end with
// "truncated":true: kName.Cut(4) leaves 32 bits, exactly 21 + 11, hence two fields. A list behaves
// differently: 1 + 3 + 2 bytes give one entry and no truncated mark. Reserved bits, written as
// ones, never show in the JSON. The R"j( delimiter is needed where a name contains a closing
// parenthesis followed by a quote, which would end a plain raw string. The UTF-16 text passes its
// length, 8, because it contains NULs.
const PgnCase kCases[] = {
    {"IsoAcknowledgement", 59392, Message().Bits(8, 1).Bits(8, 7).Ones(24).Bits(24, 127250),
     R"({"pgn":59392,"name":"ISO Acknowledgement","fields":{"control":"NAK",)"
     R"("groupFunction":7,"pgn":127250}})"},
    {"IsoAcknowledgementNotAvailable", 59392, Message().Ones(8).Ones(8).Ones(24).Ones(24),
     R"({"pgn":59392,"name":"ISO Acknowledgement","fields":{"control":null,)"
     R"("groupFunction":null,"pgn":null}})"},
    {"IsoAcknowledgementTruncated", 59392, Message().Bits(8, 1).Bits(8, 7).Ones(24).Bits(8, 0),
     R"({"pgn":59392,"name":"ISO Acknowledgement","fields":{"control":"NAK",)"
     R"("groupFunction":7},"truncated":true})"},

    {"IsoRequest", 59904, Message().Bits(24, 126996),
     R"({"pgn":59904,"name":"ISO Request","fields":{"pgn":126996}})"},
    {"IsoRequestNotAvailable", 59904, Message().Ones(24),
     R"({"pgn":59904,"name":"ISO Request","fields":{"pgn":null}})"},
    {"IsoRequestTruncated", 59904, Message().Bits(16, 0xF014),
     R"({"pgn":59904,"name":"ISO Request","fields":{},"truncated":true})"},

    // Every value of a NAME is a value: all ones are ones.
    {"IsoAddressClaim", 60928, kName,
     R"({"pgn":60928,"name":"ISO Address Claim","fields":{"uniqueNumber":123456,)"
     R"("manufacturerCode":229,"deviceInstanceLower":1,"deviceInstanceUpper":2,)"
     R"("deviceFunction":130,"deviceClass":25,"systemInstance":3,"industryGroup":"Marine",)"
     R"("arbitraryAddressCapable":"Yes"}})"},
    {"IsoAddressClaimAllOnes", 60928, Message().Ones(64),
     R"({"pgn":60928,"name":"ISO Address Claim","fields":{"uniqueNumber":2097151,)"
     R"("manufacturerCode":2047,"deviceInstanceLower":7,"deviceInstanceUpper":31,)"
     R"("deviceFunction":255,"deviceClass":127,"systemInstance":15,"industryGroup":null,)"
     R"("arbitraryAddressCapable":"Yes"}})"},
    {"IsoAddressClaimTruncated", 60928, kName.Cut(4),
     R"({"pgn":60928,"name":"ISO Address Claim","fields":{"uniqueNumber":123456,)"
     R"("manufacturerCode":229},"truncated":true})"},

    {"NmeaGroupFunction", 126208, Message().Bits(8, 0).Bits(24, 126998).Bytes("\x01\x02"),
     R"({"pgn":126208,"name":"NMEA Group Function","fields":{"functionCode":"Request",)"
     R"("pgn":126998,"parameters":"0102"}})"},
    {"NmeaGroupFunctionNotAvailable", 126208, Message().Ones(8).Ones(24),
     R"({"pgn":126208,"name":"NMEA Group Function","fields":{"functionCode":null,)"
     R"("pgn":null,"parameters":""}})"},
    {"NmeaGroupFunctionTruncated", 126208, Message().Bits(8, 2).Bits(8, 0x12),
     R"({"pgn":126208,"name":"NMEA Group Function","fields":{"functionCode":"Acknowledge"},)"
     R"("truncated":true})"},

    // The list runs to the end of the data; a partial entry is left out.
    {"PgnList", 126464, Message().Bits(8, 0).Bits(24, 59392).Bits(24, 126993).Bits(24, 129025),
     R"j({"pgn":126464,"name":"PGN List (Transmit and Receive)","fields":{)j"
     R"("functionCode":"Transmit PGN list","pgns":[{"pgn":59392},{"pgn":126993},)"
     R"({"pgn":129025}]}})"},
    {"PgnListNotAvailable", 126464, Message().Ones(8).Ones(24),
     R"j({"pgn":126464,"name":"PGN List (Transmit and Receive)","fields":{)j"
     R"("functionCode":null,"pgns":[{"pgn":null}]}})"},
    {"PgnListTruncated", 126464, Message().Bits(8, 1).Bits(24, 59392).Bits(16, 0xF010),
     R"j({"pgn":126464,"name":"PGN List (Transmit and Receive)","fields":{)j"
     R"("functionCode":"Receive PGN list","pgns":[{"pgn":59392}]}})"},

    // 2021-01-01 is day 18628; 12:30:15.5 is 450155000 ten-thousandths.
    {"SystemTime", 126992,
     Message().Bits(8, 9).Bits(4, 0).Ones(4).Bits(16, 18628).Bits(32, 450155000),
     R"({"pgn":126992,"name":"System Time","fields":{"sid":9,"source":"GPS","date":18628,)"
     R"("time":45015.5}})"},
    {"SystemTimeNotAvailable", 126992, Message().Ones(8).Ones(4).Ones(4).Ones(16).Ones(32),
     R"({"pgn":126992,"name":"System Time","fields":{"sid":null,"source":null,"date":null,)"
     R"("time":null}})"},
    {"SystemTimeTruncated", 126992, Message().Bits(8, 9).Bits(4, 0).Ones(4).Bits(16, 18628),
     R"({"pgn":126992,"name":"System Time","fields":{"sid":9,"source":"GPS","date":18628},)"
     R"("truncated":true})"},

    {"Heartbeat", 126993,
     Message().Bits(16, 60000).Bits(8, 4).Bits(2, 0).Bits(2, 1).Bits(2, 0).Ones(34),
     R"({"pgn":126993,"name":"Heartbeat","fields":{"interval":60,"sequenceCounter":4,)"
     R"("controller1State":"Error Active","controller2State":"Error Passive",)"
     R"("equipmentStatus":"Operational"}})"},
    {"HeartbeatNotAvailable", 126993, Message().Ones(16).Ones(8).Ones(2).Ones(2).Ones(2).Ones(34),
     R"({"pgn":126993,"name":"Heartbeat","fields":{"interval":null,"sequenceCounter":null,)"
     R"("controller1State":null,"controller2State":null,"equipmentStatus":null}})"},
    {"HeartbeatTruncated", 126993, Message().Bits(16, 60000),
     R"({"pgn":126993,"name":"Heartbeat","fields":{"interval":60},"truncated":true})"},

    // Strings lose their padding: 0xFF, NUL, spaces.
    {"ProductInformation", 126996, kProduct,
     R"({"pgn":126996,"name":"Product Information","fields":{"nmea2000Version":2.1,)"
     R"("productCode":1234,"modelId":"Depth Sounder","softwareVersionCode":"1.2.3",)"
     R"("modelVersion":"Rev B","modelSerialCode":"SN-0042","certificationLevel":1,)"
     R"("loadEquivalency":2}})"},
    {"ProductInformationNotAvailable", 126996,
     Message().Ones(16).Ones(16).Ones(256).Ones(256).Ones(256).Ones(256).Ones(8).Ones(8),
     R"({"pgn":126996,"name":"Product Information","fields":{"nmea2000Version":null,)"
     R"("productCode":null,"modelId":"","softwareVersionCode":"","modelVersion":"",)"
     R"("modelSerialCode":"","certificationLevel":null,"loadEquivalency":null}})"},
    {"ProductInformationTruncated", 126996, kProduct.Cut(40),
     R"({"pgn":126996,"name":"Product Information","fields":{"nmea2000Version":2.1,)"
     R"("productCode":1234,"modelId":"Depth Sounder"},"truncated":true})"},

    // 8-bit text as ISO 8859-1 and UTF-16LE, both to UTF-8, escaped for JSON.
    {"ConfigurationInformation", 126998,
     Message().Lau("Nav \"station\"").Lau(std::string("C\0a\0f\0\xe9\0", 8), 0).Lau("Caf\xe9"),
     R"({"pgn":126998,"name":"Configuration Information","fields":{)"
     R"("installationDescription1":"Nav \"station\"","installationDescription2":"Café",)"
     R"("manufacturerInformation":"Café"}})"},
    {"ConfigurationInformationEmpty", 126998, Message().Lau("").Lau("").Lau(""),
     R"({"pgn":126998,"name":"Configuration Information","fields":{)"
     R"("installationDescription1":"","installationDescription2":"",)"
     R"("manufacturerInformation":""}})"},
    // The second string claims more bytes than there are.
    {"ConfigurationInformationTruncated", 126998,
     Message().Lau("Mast").Bits(8, 30).Bits(8, 1).Bytes("abc"),
     R"({"pgn":126998,"name":"Configuration Information","fields":{)"
     R"("installationDescription1":"Mast"},"truncated":true})"},
};

// Runs once per row of kCases. CheckCase first asserts that the PGN is in the library's table, so
// an unknown PGN fails with its number rather than with a confusing text difference. It then
// decodes the message through cvn2k_json into a 4096-byte buffer and compares the result with the
// row's text; a negative result or one that fills the buffer fails too. The fixture comes from the
// shared header, while the anonymous namespace keeps this file's kCases and generated test class
// apart from those of other groups. A new case needs only a new row, not a new test.
TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
// The label becomes the last part of the test name, as in
// Network/PgnCaseTest.DecodesToItsJsonForm/IsoRequest, so one case can be picked with a filter.
// GoogleTest requires these names to be unique within the instantiation and made of letters,
// digits and underscores; a label with a space or hyphen, or one used twice, stops the test
// program at registration. Without the lambda the cases would be numbered, and inserting a row
// would rename those after it. The labels follow a pattern: the message's name, then NotAvailable,
// Truncated or another suffix for the variant.
INSTANTIATE_TEST_SUITE_P(Network, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
