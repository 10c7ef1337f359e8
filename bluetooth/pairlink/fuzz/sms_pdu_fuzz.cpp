// Fuzz target: SMS-DELIVER decoding, directly and through the collecting object in parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bluetooth/pairlink/sms_data.h"
#include "bluetooth/pairlink/sms_pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view hex(reinterpret_cast<const char*>(data), size);
  pairlink::DeliveredSms sms;
  if (pairlink::DecodeDeliverPdu(hex, &sms)) {
    // The sender must stay strictly below its limit, while the text may reach its own. The trap
    // turns a breach into a crash the fuzzer reports.
    if (sms.sender.size() >= pairlink::kSmsSenderUnits || sms.text.size() > pairlink::kSmsTextUnits) __builtin_trap();
  }
  CSmsData collected;
  // The odd length splits digit pairs between parts: 200 characters arrive as 97, 97 and 6.
  for (size_t at = 0; at < hex.size(); at += 97) collected.InputSmsPacket(hex.substr(at, 97));
  collected.ParseSmsData();
  _SMS_DATA out{};
  collected.GetSmsData(&out);
  std::string pdu;
  std::u16string text(hex.begin(), hex.end());
  pairlink::EncodeSubmitPdu(u"+4930", text, &pdu);
  return 0;
}
