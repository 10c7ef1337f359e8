/*
 * Gathers the hexadecimal parts of a received message and turns them into one decoded record.
 * Parts are appended until ParseSmsData consumes them; a part that does not fit sets overflow_,
 * which refuses every later part until ParseSmsData or DropParts clears it. GetSmsData then copies
 * out the last decoded message.
 */
#include "bluetooth/pairlink/sms_data.h"

#include <algorithm>
#include <cstring>

void CSmsData::Initial() {
  std::memset(sender_, 0, sizeof sender_);
  std::memset(text_, 0, sizeof text_);
  flag_ = 0;
}

bool CSmsData::InputSmsPacket(std::string_view hex) {
  if (overflow_ || hex.size() > sizeof pdu_ - pduLength_) {
    overflow_ = true;
    return false;
  }
  std::memcpy(pdu_ + pduLength_, hex.data(), hex.size());
  pduLength_ += static_cast<uint32_t>(hex.size());
  return true;
}

void CSmsData::DropParts() {
  pduLength_ = 0;
  overflow_ = false;
  std::memset(pdu_, 0, sizeof pdu_);
}

bool CSmsData::ParseSmsData() {
  Initial();
  pairlink::DeliveredSms sms;
  const bool ok = !overflow_ && pairlink::DecodeDeliverPdu(std::string_view(pdu_, pduLength_), &sms);
  pduLength_ = 0;
  overflow_ = false;
  std::memset(pdu_, 0, sizeof pdu_);
  if (!ok) return false;
  // The decoder keeps the sender under 64 units, so the zeroes written by Initial still end it.
  std::copy(sms.sender.begin(), sms.sender.end(), sender_);
  std::copy(sms.text.begin(), sms.text.end(), text_);
  timeStamp_ = sms.timeStamp;
  return true;
}

bool CSmsData::GetSmsData(_SMS_DATA* out) const {
  if (out == nullptr || sender_[0] == 0) return false;
  std::memcpy(out->sender, sender_, sizeof sender_);
  std::memcpy(out->text, text_, sizeof text_);
  out->timeStamp = timeStamp_;
  out->flag = flag_;
  return true;
}
