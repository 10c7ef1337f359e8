// Short-message PDUs: building SMS-SUBMIT and decoding SMS-DELIVER, with published vectors.
#include <gtest/gtest.h>

#include <string>

#include "bluetooth/pairlink/sms_data.h"
#include "bluetooth/pairlink/sms_pdu.h"

namespace {

using namespace pairlink;

TEST(SmsPdu, BuildsSubmitPdus) {
  const struct {
    std::u16string number, text;
    std::string pdu;  // empty: refused
  } cases[] = {
      {u"+4930", u"abc", "001100049194030000A70361F118"},
      {u"4930", u"abc", "001100048194030000A70361F118"},
      {u"12345", u"hellohello", "00110005812143F50000A70AE8329BFD4697D9EC37"},
      {u"1", u"{", "0011000181F10000A7021B14"},            // escaped: two septets
      {u"1", u"a\u00FC", "0011000181F10008A704006100FC"},  // bit 7 set: UCS-2, two octets a character
      {u"1", u"a`", "0011000181F10008A70400610060"},       // no GSM form: UCS-2
      {u"1", u"@$_", "0011000181F10000A703004104"},
      {u"", u"x", ""},
      {u"+", u"x", ""},
      {u"12+3", u"x", ""},
      {u"12-3", u"x", ""},
      {u"123456789012345678901", u"x", ""},
  };
  for (const auto& c : cases) {
    std::string pdu;
    EXPECT_EQ(EncodeSubmitPdu(c.number, c.text, &pdu), !c.pdu.empty()) << c.pdu;
    EXPECT_EQ(pdu, c.pdu);
  }
}

TEST(SmsPdu, PacksSeptetsLikeThePublishedExample) {
  const std::u16string text = u"hellohello";
  std::vector<uint8_t> septets(text.begin(), text.end());
  EXPECT_EQ(PackSeptets(septets.data(), septets.size()), "E8329BFD4697D9EC37");
}

TEST(SmsPdu, UserDataLimits) {
  std::string pdu;
  EXPECT_TRUE(EncodeSubmitPdu(u"1", std::u16string(160, u'a'), &pdu));
  EXPECT_FALSE(EncodeSubmitPdu(u"1", std::u16string(161, u'a'), &pdu));
  EXPECT_TRUE(EncodeSubmitPdu(u"1", std::u16string(80, u'{'), &pdu));  // 160 septets
  EXPECT_FALSE(EncodeSubmitPdu(u"1", std::u16string(81, u'{'), &pdu));
  EXPECT_TRUE(EncodeSubmitPdu(u"1", std::u16string(70, u'\u00E9'), &pdu));
  EXPECT_FALSE(EncodeSubmitPdu(u"1", std::u16string(71, u'\u00E9'), &pdu));
}

TEST(SmsPdu, DecodesDeliverPdus) {
  const struct {
    std::string pdu;
    std::u16string sender, text;
    uint32_t time;
  } cases[] = {
      // The well-known tutorial PDU: service centre, alphanumeric-less national sender.
      {"07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37", u"27838890001", u"hellohello",
       4078480619u},
      // International, odd digit count, eight characters filling seven octets exactly.
      {"00040B914497214365F700006221313100000008"
       "61F1985C369FD1",
       u"+44791234567", u"abcdefgh", 1797166800u},
      // UCS-2.
      {"000404812143000862213131000000"
       "04"
       "004100FC",
       u"1234", u"A\u00FC", 1797166800u},
      // Escaped characters; an unknown escape is '?'.
      {"00040281210000622131310000000"
       "7"
       "1B147EC3DB9401",
       u"12", u"{x[?", 1797166800u},
      // '@' is code 0, a Greek capital has no Latin-1 form, 0x5E is 'Ü'.
      {"0004028121000062213131000000"
       "03"
       "008817",
       u"12", u"@?\u00DC", 1797166800u},
      // A time stamp that is not a date: time 0, the message still decodes.
      {"0004028121000099999999999999"
       "01"
       "61",
       u"12", u"a", 0u},
  };
  for (const auto& c : cases) {
    DeliveredSms sms;
    ASSERT_TRUE(DecodeDeliverPdu(c.pdu, &sms)) << c.pdu;
    EXPECT_EQ(sms.sender, c.sender) << c.pdu;
    EXPECT_EQ(sms.text, c.text) << c.pdu;
    EXPECT_EQ(sms.timeStamp, c.time) << c.pdu;
  }
}

TEST(SmsPdu, RefusesBrokenPdus) {
  const std::string good = "00040B914497214365F70000622131310000000861F1985C369FD1";
  DeliveredSms sms;
  ASSERT_TRUE(DecodeDeliverPdu(good, &sms));
  ASSERT_TRUE(DecodeDeliverPdu("029121" + good.substr(2), &sms));  // with a service centre
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 2),                                     // user data cut short
      good.substr(0, 9),                                                   // address cut short
      "00040B914497214365F7000062213131000000A1" + std::string(282, '0'),  // 161 septets
      "0004159144972143658709214365870921F3000062213131000000"
      "0161",  // 21 digits
      "0C" + std::string(24, '0') +
          "04028121000062213131000000"
          "0161",                       // service-centre length 12
      good.substr(0, good.size() - 1),  // odd hexadecimal length
      "000402812G000062213131000000"
      "0161",  // not hexadecimal
      "000402812100086221313100000004"
      "004100",                                  // UCS-2 length past the data
      good + std::string(kMaxPduHexChars, '0'),  // longer than any PDU
      // A byte bent on its way in the octets the message keeps nothing of: the time stamp,
      // and the service centre's address.
      [&] {
        std::string bent = good;
        bent[32] = static_cast<char>(~bent[32]);
        return bent;
      }(),
      "02" + std::string(1, static_cast<char>(~'9')) + "121" + good.substr(2),
  };
  for (const auto& pdu : cases) EXPECT_FALSE(DecodeDeliverPdu(pdu, &sms)) << pdu;
}

TEST(SmsData, CollectsPartsAndDropsAnOverlongPdu) {
  CSmsData data;
  _SMS_DATA out{};
  EXPECT_FALSE(data.GetSmsData(&out));  // nothing decoded yet
  const std::string pdu = "00040B914497214365F70000622131310000000861F1985C369FD1";
  ASSERT_TRUE(data.InputSmsPacket(pdu.substr(0, 20)));
  ASSERT_TRUE(data.InputSmsPacket(pdu.substr(20)));
  ASSERT_TRUE(data.ParseSmsData());
  ASSERT_TRUE(data.GetSmsData(&out));
  EXPECT_EQ(std::u16string(out.sender), u"+44791234567");
  EXPECT_EQ(std::u16string(out.text), u"abcdefgh");
  EXPECT_EQ(out.timeStamp, 1797166800u);
  EXPECT_EQ(out.flag, 0u);

  // Parts that together pass the longest PDU are dropped whole; the next message decodes.
  for (int i = 0; i < 4; ++i) data.InputSmsPacket(std::string(100, '0'));
  EXPECT_FALSE(data.ParseSmsData());
  EXPECT_FALSE(data.GetSmsData(&out));
  ASSERT_TRUE(data.InputSmsPacket(pdu));
  EXPECT_TRUE(data.ParseSmsData());
}

}  // namespace
