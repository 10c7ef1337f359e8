// CSmsData: the received short message being collected from "MN1"/"MN0" parts and its decoded
// form; _SMS_DATA: the record a caller receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bluetooth/pairlink/sms_pdu.h"

struct _SMS_DATA {
  char16_t sender[pairlink::kSmsSenderUnits];
  char16_t text[pairlink::kSmsTextUnits];
  uint32_t timeStamp;
  uint32_t flag;
};
static_assert(sizeof(_SMS_DATA) == 128 + 560 + 8);

class CSmsData {
 public:
  CSmsData() = default;
  virtual ~CSmsData() = default;
  CSmsData(const CSmsData&) = default;
  CSmsData& operator=(const CSmsData&) = default;

  // Appends a part of the hexadecimal PDU. A PDU that grows past the longest one allowed is
  // marked and dropped whole by the next ParseSmsData.
  bool InputSmsPacket(std::string_view hex);
  // Decodes the collected PDU and empties it; false when it was dropped or does not decode
  // (the sender stays empty then).
  bool ParseSmsData();
  // Forgets the parts gathered so far: their message will not be completed (the link went).
  void DropParts();
  // False while no message was decoded.
  bool GetSmsData(_SMS_DATA* out) const;

 private:
  void Initial();

  char16_t sender_[pairlink::kSmsSenderUnits] = {};
  uint32_t timeStamp_ = 0;
  char16_t text_[pairlink::kSmsTextUnits] = {};
  uint8_t flag_ = 0;
  uint32_t pduLength_ = 0;
  char pdu_[pairlink::kMaxPduHexChars] = {};
  bool overflow_ = false;
};
