/*
 * Converts between scenario structs and the byte payloads of the baseband link. The encoders fill
 * fixed-size arrays that start zeroed, so bytes no field covers go out as zero; DecodeChanRequest
 * goes the other way, from an engine command to a struct. EmptySky supplies an epoch with times
 * only and leaves the report lists as it finds them.
 */
#include "tools/bbsim/bb_scenario.h"

#include "engine/link/dsp_reports.h"

namespace bbsim {

void EmptySky::Epoch(uint32_t tick, const EngineRequests&, EpochReports* out) {
  out->status_time = tick;
  out->status_byte = 0;
  out->subframe_time = tick;
  out->timing_value = 0;
  out->timing_word = 0;
}

// Bytes 9, 10 and 47 belong to no field and stay zero. Multi-byte fields sit at odd offsets too,
// so each is put at its own place instead of copying the struct.
std::array<uint8_t, 48> EncodeChanReport(const ChanReport& r) {
  std::array<uint8_t, 48> p{};
  p[0] = r.channel;
  p[1] = r.sv;
  p[2] = r.level;
  p[3] = r.ref_level;
  p[4] = r.lock;
  Dsp_Put_U16(&p[5], r.status_bits);
  Dsp_Put_U16(&p[7], r.status_bits2);
  Dsp_Put_U16(&p[11], r.lock_a);
  Dsp_Put_U16(&p[13], r.lock_b);
  Dsp_Put_U16(&p[15], r.lock_c);
  p[17] = r.state;
  Dsp_Put_U16(&p[18], r.value18);
  Dsp_Put_U32(&p[20], static_cast<uint32_t>(r.period_count));
  Dsp_Put_U32(&p[24], static_cast<uint32_t>(r.chip_count));
  Dsp_Put_U16(&p[28], r.code_frac);
  Dsp_Put_U32(&p[30], static_cast<uint32_t>(r.doppler));
  Dsp_Put_U16(&p[34], r.carrier_frac);
  Dsp_Put_U16(&p[36], static_cast<uint16_t>(r.lock_d));
  Dsp_Put_U32(&p[38], static_cast<uint32_t>(r.carrier_cycles));
  Dsp_Put_U16(&p[42], static_cast<uint16_t>(r.byte5));
  Dsp_Put_U16(&p[44], r.freq2_high);
  p[46] = r.byte10;
  return p;
}

std::array<uint8_t, 46> EncodeSubframe(const SubframeReport& r) {
  std::array<uint8_t, 46> p{};
  p[0] = r.channel;
  Dsp_Put_U16(&p[1], r.word2);
  p[3] = r.byte1;
  // Ten words of four bytes from offset 6 end exactly at byte 45; bytes 4 and 5 stay zero.
  for (int i = 0; i < 10; ++i) Dsp_Put_U32(&p[6 + 4 * i], r.words[i]);
  return p;
}

std::array<uint8_t, 35> EncodeSbas(const SbasReport& r) {
  std::array<uint8_t, 35> p{};
  Dsp_Put_U32(&p[1], r.time);
  // The type is cut to seven bits so that it cannot touch the error flag in the top bit: type 2
  // with an error gives 0x82.
  p[5] = static_cast<uint8_t>((r.type & 0x7F) | (r.error ? 0x80 : 0));
  p[6] = r.prn;
  // The message's first nibble goes in the low nibble of byte 7; the rest in 13 words.
  p[7] = static_cast<uint8_t>(r.msg[0] >> 4);
  for (int w = 0; w < 13; ++w) {
    // Bits 4 + 16w .. 4 + 16w + 15 of the message.
    uint32_t v = 0;
    // Each word straddles byte boundaries because the first nibble went out alone. A message
    // starting 53 9A C6 puts 5 in byte 7 and makes the first word 0x39AC. The last word ends at
    // bit 211, so the low nibble of msg[26] is not sent.
    for (int b = 0; b < 16; ++b) {
      const int bit = 4 + 16 * w + b;
      const int on = (r.msg[bit / 8] >> (7 - bit % 8)) & 1;
      v = (v << 1) | static_cast<uint32_t>(on);
    }
    Dsp_Put_U16(&p[9 + 2 * w], static_cast<uint16_t>(v));
  }
  return p;
}

// Reads p[0] to p[13] and takes no length, so the caller must have checked the payload size.
ChanRequest DecodeChanRequest(const uint8_t* p) {
  ChanRequest r;
  r.sv = p[0];
  r.code_phase = Dsp_Get_U32(p + 1);
  // The cast restores the sign: 0xFF38 becomes -200 Hz.
  r.doppler = static_cast<int16_t>(Dsp_Get_U16(p + 5));
  r.window = Dsp_Get_U16(p + 7);
  r.dwell = Dsp_Get_U16(p + 9);
  r.mode = p[11];
  r.flags = Dsp_Get_U16(p + 12);
  return r;
}

}  // namespace bbsim
