// Short messages against the simulated module in device time: a message from the phone in two
// parts, and sent messages answered "MO", "MX" or not at all.
#include <gtest/gtest.h>

#include <string>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"

namespace sms_flow_test {
namespace {

using pairlink_test::BtDevice;
using pairlink_test::EventWindow;

constexpr char kScenario[] = R"(
module name="Navigator" address=0018E4000001 firmware="BTM 2.1"
phone address=00112233AABB name="Anna" accept=2
phone address=0022446688CC name="Refuser" accept=2
phone address=003344556677 name="Silent" accept=2
message phone=00112233AABB at=2 from="+4930123" text="Meet at 5 {gate} @home" parts=2 time=261213143005
message phone=0022446688CC answer=MX
message phone=003344556677 answer=none
)";

TEST(PairlinkSms, ReceivesAndSendsThroughThePhone) {
  BtDevice dev("sms", kScenario);
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
    _SMS_DATA sms{};
    EXPECT_FALSE(bt.GetReceivedSmsData(&sms));

    ASSERT_TRUE(bt.ConnectPhoneAddress("00112233AABB"));
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SMS_RECEIVED, 0); }, 10000));
    ASSERT_TRUE(bt.GetReceivedSmsData(&sms));
    EXPECT_EQ(std::u16string(sms.sender), u"+4930123");
    EXPECT_EQ(std::u16string(sms.text), u"Meet at 5 {gate} @home");
    EXPECT_EQ(sms.timeStamp, 1797172205u);  // 2026-12-13 14:30:05

    EXPECT_TRUE(bt.SendSMS("+4930", "abc"));
    ASSERT_FALSE(dev.sim->SentMessages().empty());
    EXPECT_EQ(dev.sim->SentMessages().back(), "001100049194030000A70361F118");
    EXPECT_FALSE(bt.SendSMS("49-30", "abc"));  // refused number: nothing sent
    EXPECT_EQ(dev.sim->SentMessages().size(), 1u);

    ASSERT_TRUE(bt.DisconnectPhone(true));
    ASSERT_TRUE(bt.ConnectPhoneAddress("0022446688CC"));
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
    EXPECT_FALSE(bt.SendSMS("0301", "x"));  // "MX"

    ASSERT_TRUE(bt.DisconnectPhone(true));
    ASSERT_TRUE(bt.ConnectPhoneAddress("003344556677"));
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
    const ce::DWORD before = ce::GetTickCount();
    EXPECT_FALSE(bt.SendSMS("0301", "x"));  // no answer
    EXPECT_GE(ce::GetTickCount() - before, 20000u);
    EXPECT_EQ(dev.sim->SentMessages().size(), 3u);
  });
}

// A message whose last part the module never passes on is not stored, and the message after it
// arrives whole: the lost one's first part is not joined to it.
TEST(PairlinkSms, AMessageCutShortDoesNotSpoilTheNext) {
  constexpr char kTwo[] = R"(
phone address=00112233AABB name="Anna" accept=2
message phone=00112233AABB at=2 from="+4930111" text="This one loses its end" parts=2 time=261213143005
message phone=00112233AABB at=9 from="+4930222" text="This one comes whole" parts=2 time=261213143105
)";
  // Where the first message's last part goes out, from a run without faults.
  uint64_t lastPartMs = 0;
  {
    BtDevice dev("sms_cut_plain", kTwo);
    dev.Run([&] {
      EventWindow w;
      w.Create();
      CBT bt(true);
      bt.SetMsgTarget(w.hwnd);
      ASSERT_TRUE(bt.ConnectPhoneAddress("00112233AABB"));
      ASSERT_TRUE(w.WaitFor([&] { return w.Values(BT_EVT_SMS_RECEIVED).size() == 2; }, 20000));
    });
    uint64_t firstPartMs = 0;
    for (const auto& e : dev.sim->Log()) {
      if (!e.fromDevice && e.text.rfind("<MN1", 0) == 0 && firstPartMs == 0) firstPartMs = e.deviceMs;
      if (!e.fromDevice && e.text.rfind("<MN0", 0) == 0) {
        lastPartMs = e.deviceMs;
        break;
      }
    }
    ASSERT_NE(firstPartMs, 0u);
    ASSERT_LT(firstPartMs, lastPartMs) << "the silence must spare the first part";
  }
  {
    BtDevice dev("sms_cut", kTwo, "mute tx t=" + std::to_string(lastPartMs) + " 1\n");
    dev.Run([&] {
      EventWindow w;
      w.Create();
      CBT bt(true);
      bt.SetMsgTarget(w.hwnd);
      ASSERT_TRUE(bt.ConnectPhoneAddress("00112233AABB"));
      ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SMS_RECEIVED, 0); }, 20000));
      ce::Sleep(3000);
      EXPECT_EQ(w.Values(BT_EVT_SMS_RECEIVED).size(), 1u) << "the cut message is not stored";
      _SMS_DATA sms{};
      ASSERT_TRUE(bt.GetReceivedSmsData(&sms));
      EXPECT_EQ(std::u16string(sms.sender), u"+4930222");
      EXPECT_EQ(std::u16string(sms.text), u"This one comes whole");
    });
  }
}

}  // namespace
}  // namespace sms_flow_test
