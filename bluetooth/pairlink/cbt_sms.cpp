// CBT: short messages ("MN1"/"MN0" parts in, "(MD...)" out with its "MO"/"MX" answer).
#include <algorithm>
#include <string>

#include "bluetooth/pairlink/cbt.h"
#include "ce/codepage.h"
#include "ce/kernel.h"

using namespace pairlink;

namespace {

constexpr uint32_t kSmsPartGapMs = 3000;

std::u16string FromCodePage(const char* text) {
  if (text == nullptr || text[0] == 0) return {};
  const int n = ce::MultiByteToWideChar(ce::CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string wide(static_cast<size_t>(n), u'\0');
  ce::MultiByteToWideChar(ce::CP_ACP, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

}  // namespace

// "MN1"+pdu is a part, "MN0"+pdu the last one; "MO"/"MX" answer a sent message.
void CBT::OnShortMessage(std::string_view text) {
  if (text.size() >= 2 && (text[1] == 'O' || text[1] == 'X')) {
    smsSent_ = text[1] == 'O';
    ce::SetEvent(smsEvent_);
    return;
  }
  if (text.size() < 3 || text[1] != 'N') return;
  // A message's parts come back to back: a part after a long silence starts a new message, and
  // what came of the old one (its last part lost) is dropped rather than joined to it.
  const uint32_t now = std::max<uint32_t>(ce::GetTickCount(), 1);
  if (smsPartAt_ != 0 && now - smsPartAt_ >= kSmsPartGapMs) sms_.DropParts();
  smsPartAt_ = text[2] == '0' ? 0 : now;
  sms_.InputSmsPacket(text.substr(3));
  if (text[2] == '0' && sms_.ParseSmsData()) InformTargetWindow(BT_EVT_SMS_RECEIVED, 0);
}

bool CBT::SendSMS(const char* number, const char* text) {
  if (number == nullptr || text == nullptr) return false;
  std::string pdu;
  if (!EncodeSubmitPdu(FromCodePage(number), FromCodePage(text), &pdu)) return false;
  if (!LockCommands()) return false;
  ce::ResetEvent(smsEvent_);
  smsSent_ = false;
  const std::string command = "(MD" + pdu + '\x1A' + ")";
  bool result = SendCommand(command.data(), command.size()) && WaitOrStop(smsEvent_, 20000) && smsSent_;
  UnlockCommands();
  return result;
}

bool CBT::GetReceivedSmsData(_SMS_DATA* out) { return sms_.GetSmsData(out); }
