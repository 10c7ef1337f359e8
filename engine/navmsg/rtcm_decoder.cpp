/*
 * Turns a serial bit stream into RTCM messages, one bit per call. The two window words, older and
 * newer, slide along the stream, and while no message is being collected each new bit position is
 * tried as the end of a two-word header. An accepted header switches the decoder to collecting,
 * which gathers the announced number of data words, checks their parity and decodes the types it
 * knows. Other types with good parity are still reported as accepted, with the output union left
 * alone.
 */
#include "engine/navmsg/rtcm_decoder.h"

#include "engine/navmsg/word_parity.h"

namespace {

constexpr float kUdreScaleByHealth[8] = {1.0f, 0.75f, 0.5f, 0.3f, 0.2f, 0.1f, 1.0f, 1.0f};
constexpr float kUdreBound[4] = {1.0f, 4.0f, 8.0f, 16.0f};

// Bit 30 holds the last bit of the preceding word. When it is 1 the data bits of this word were
// sent complemented, and the XOR restores them.
uint32_t CorrectPolarity(uint32_t w) { return (w & 0x40000000u) ? (w ^ kWordDataMask) : w; }

// Data occupies bits 29 to 6 of a word, three bytes each. Byte 4 is in word 1 at shift 14. The
// bits are taken as they stand, so the words must already be in true polarity.
uint8_t DataByte(const uint32_t* words, int32_t k) {
  const uint32_t w = words[k / 3];
  return static_cast<uint8_t>((w >> (22 - 8 * (k % 3))) & 0xFFu);
}

int32_t AsSigned32(uint32_t v) { return static_cast<int32_t>(v); }

void TryHeader(RtcmDecoder* dec) {
  const uint32_t w1 = CorrectPolarity(dec->older);
  const uint32_t w2 = CorrectPolarity(dec->newer);
  if (((w1 >> 22) & 0xFFu) != 0x66u) return;
  if (!Rtcm_Check_Header_Parity(w1) || !Rtcm_Check_Header_Parity(w2)) return;

  // These fields are overwritten once both parities pass, even if the header is then refused
  // below.
  dec->message_type = static_cast<uint16_t>((w1 >> 16) & 0x3Fu);
  dec->station_id = static_cast<uint16_t>((w1 >> 6) & 0x3FFu);
  dec->z_count = static_cast<float>(((w2 >> 17) & 0x1FFFu) * 0.6);
  dec->sequence = static_cast<uint16_t>((w2 >> 14) & 0x7u);
  dec->length = static_cast<uint16_t>((w2 >> 9) & 0x1Fu);
  dec->health = static_cast<uint16_t>((w2 >> 6) & 0x7u);
  dec->udre_scale = kUdreScaleByHealth[dec->health];

  // A last sequence of 0 accepts any number, which lets a zeroed decoder start anywhere. Otherwise
  // the number must follow modulo 8, so 7 is followed by 0.
  const bool sequence_ok = dec->last_sequence == 0 || dec->sequence == ((dec->last_sequence + 1u) & 7u);
  // Updated before the health and type tests, so a message skipped for those reasons does not
  // break the chain.
  if (sequence_ok) dec->last_sequence = dec->sequence;
  if (dec->health == 7 || dec->message_type == 0 || !sequence_ok) return;

  dec->polarity = (dec->older & 0x40000000u) ? 1 : 0;
  dec->header1 = dec->older;
  dec->header2 = dec->newer;
  // A message without data words is complete at its header, and frame_complete becomes the
  // caller's result of 1.
  if (dec->length == 0) {
    dec->message_count++;
    dec->frame_complete = 1;
    return;
  }
  dec->collecting = 1;
  dec->bit_count = 0;
  dec->word_count = 0;
}

// Returns 1 for an accepted message.
int32_t CollectBit(RtcmDecoder* dec, uint32_t bit) {
  const uint16_t wc = dec->word_count;
  if (wc >= kRtcmMaxWords || wc >= dec->length) {  // cannot happen; keep the record sound
    dec->collecting = 0;
    return 0;
  }
  // Seeding with the previous word leaves its last two bits in bits 31 and 30 after 30 shifts,
  // where the next word's parity and polarity need them.
  if (dec->bit_count == 0) dec->data[wc] = (wc == 0) ? dec->header2 : dec->data[wc - 1];
  dec->data[wc] = (dec->data[wc] << 1) | bit;
  if (++dec->bit_count < 30) return 0;
  dec->bit_count = 0;
  dec->word_count++;
  if (dec->word_count < dec->length) return 0;

  // Counted and marked complete before the parity check, so a corrupt message also ends collection
  // and resets the window, but returns 0.
  dec->message_count++;
  dec->frame_complete = 1;
  dec->collecting = 0;
  Rtcm_Check_Word_Parity(dec->data, dec->length, &dec->parity_fail_mask, &dec->inversion_mask);
  if (dec->parity_fail_mask != 0) return 0;
  switch (dec->message_type) {
    case 1:
    case 2:
    case 9:
      Rtcm_Decode_Corrections(dec->data, dec->length, dec->udre_scale, &dec->out.corr);
      break;
    case 3:
      Rtcm_Decode_Station_Pos(dec->data, dec->length, &dec->out.station);
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace

int32_t Rtcm_Collect_Data_Bits(RtcmDecoder* dec, uint32_t bit) {
  bit &= 1u;
  dec->older = (dec->older << 1) | ((dec->newer >> 29) & 1u);
  dec->newer = (dec->newer << 1) | bit;
  dec->frame_complete = 0;

  int32_t result = 0;
  if (dec->collecting == 0) {
    TryHeader(dec);
    result = dec->frame_complete;
  } else {
    result = CollectBit(dec, bit);
  }
  if (dec->frame_complete) {
    // Drops the finished message's bits from the header search but keeps the last two, which the
    // next word's parity depends on.
    dec->older = 0;
    dec->newer &= 3u;
  }
  return result;
}

void Rtcm_Decode_Corrections(const uint32_t* words, int32_t n, float udre_scale, RtcmCorrSet* out) {
  if (n < 0) n = 0;
  // Each satellite takes 40 bits of the 24-bit words: 5 words hold 120 bits and give 3 satellites,
  // while 4 words give 2 and leave 16 bits over.
  int32_t count = n * 24 / 40;
  if (count > kRtcmMaxSats) count = kRtcmMaxSats;
  out->count = static_cast<uint16_t>(count);
  if (n > kRtcmMaxWords) return;
  for (int32_t s = 0; s < count; ++s) {
    const int32_t k = s * 5;
    const uint8_t b0 = DataByte(words, k);
    const uint8_t b1 = DataByte(words, k + 1);
    const uint8_t b2 = DataByte(words, k + 2);
    const uint8_t b3 = DataByte(words, k + 3);
    const uint8_t b4 = DataByte(words, k + 4);
    const bool large_scale = (b0 & 0x80u) != 0;
    const uint32_t udre = (b0 >> 5) & 3u;
    const uint32_t id = b0 & 0x1Fu;
    const int16_t prc = static_cast<int16_t>(static_cast<uint16_t>((b1 << 8) | b2));
    const int8_t rrc = static_cast<int8_t>(b3);
    RtcmSatCorr& c = out->sats[s];
    // Five bits cannot hold 32, so satellite 32 is sent as 0.
    c.sv = static_cast<uint8_t>(id == 0 ? 32 : id);
    // The most negative code of either field marks the correction as not usable. The scaled values
    // are still stored, so readers must test the flag.
    c.not_usable = (prc == -32768 || rrc == -128) ? 1 : 0;
    c.iod = b4;
    c.udre_bound = kUdreBound[udre] * udre_scale;
    // A raw -500 means -10 m at the fine scale and -160 m at the coarse one.
    c.prc = static_cast<float>(prc * (large_scale ? 0.32 : 0.02));
    c.rrc = static_cast<float>(rrc * (large_scale ? 0.032 : 0.002));
  }
}

void Rtcm_Decode_Station_Pos(const uint32_t* words, int32_t n, RtcmStationPos* out) {
  if (n < 4 || n > kRtcmMaxWords) return;
  const uint32_t d1 = (words[0] >> 6) & 0xFFFFFFu;
  const uint32_t d2 = (words[1] >> 6) & 0xFFFFFFu;
  const uint32_t d3 = (words[2] >> 6) & 0xFFFFFFu;
  const uint32_t d4 = (words[3] >> 6) & 0xFFFFFFu;
  // Three 32-bit coordinates are packed across four 24-bit words, so x takes all of d1 and the top
  // byte of d2, and y and z start inside a word.
  out->x = AsSigned32((d1 << 8) | (d2 >> 16));
  out->y = AsSigned32(((d2 & 0xFFFFu) << 16) | (d3 >> 8));
  out->z = AsSigned32(((d3 & 0xFFu) << 24) | d4);
}
