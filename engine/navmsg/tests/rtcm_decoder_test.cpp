/*
 * Checks the bit-serial RTCM decoder by building messages as source words, adding parity with
 * Nav_Encode_Word and feeding the resulting bits one at a time. Parity of each word depends on the
 * last two bits of the word before, so the helpers carry D29 and D30 from word to word and, where
 * a test sends several messages, from message to message. The tests then compare the return value
 * per bit, the decoder's header and sequence state, and the decoded output. Some cases call the
 * word-level decoders directly to check how they treat the length.
 */
#include "engine/navmsg/rtcm_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/navmsg/word_parity.h"

namespace {

struct Msg {
  int type = 1, station = 123, zcount = 1000, seq = 1, health = 0;
  std::vector<uint32_t> data;  // 24-bit data words
};

// Transmitted bits of a message, starting after a word whose D29, D30 are 0.
std::vector<uint8_t> Encode(const Msg& m, uint32_t* d29 = nullptr, uint32_t* d30 = nullptr) {
  std::vector<uint32_t> src;
  // Header word 1: 8-bit preamble 0x66, 6-bit type, 10-bit station ID.
  src.push_back((0x66u << 16) | (static_cast<uint32_t>(m.type & 0x3F) << 10) | (m.station & 0x3FF));
  // Header word 2: 13-bit Z-count, 3-bit sequence, 5-bit count of data words, 3-bit health. The
  // count comes from data.size(), so a message can hold at most 31 data words before the field
  // wraps.
  src.push_back((static_cast<uint32_t>(m.zcount & 0x1FFF) << 11) | ((m.seq & 7u) << 8) |
                ((static_cast<uint32_t>(m.data.size()) & 0x1F) << 3) | (m.health & 7u));
  for (uint32_t w : m.data) src.push_back(w);
  uint32_t p29 = d29 ? *d29 : 0, p30 = d30 ? *d30 : 0;
  std::vector<uint8_t> bits;
  for (uint32_t w : src) {
    const uint32_t tx = Nav_Encode_Word(p29, p30, w);
    for (int b = 29; b >= 0; --b) bits.push_back(static_cast<uint8_t>((tx >> b) & 1u));
    // The last two transmitted bits, parity included, seed the next word; using the source word's
    // bits here would break the chain.
    p29 = (tx >> 1) & 1u;
    p30 = tx & 1u;
  }
  if (d29) *d29 = p29;
  if (d30) *d30 = p30;
  return bits;
}

// Words of a type 1 message from satellite records.
struct Sat {
  int scale, udre, id;
  int16_t prc;
  int8_t rrc;
  uint8_t iod;
};
// Packs 5 bytes per satellite back to back and regroups them into 3-byte words, so a record may
// straddle words. Three satellites make 15 bytes and exactly 5 words; one satellite makes 5 bytes,
// padded to 6, so 2 words.
std::vector<uint32_t> Type1Words(const std::vector<Sat>& sats) {
  std::vector<uint8_t> bytes;
  for (const Sat& s : sats) {
    bytes.push_back(static_cast<uint8_t>((s.scale << 7) | (s.udre << 5) | (s.id & 0x1F)));
    // The unsigned cast takes the raw 16-bit pattern: -1234 is 0xFB2E, sent as 0xFB then 0x2E.
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s.prc) >> 8));
    bytes.push_back(static_cast<uint8_t>(s.prc & 0xFF));
    bytes.push_back(static_cast<uint8_t>(s.rrc));
    bytes.push_back(s.iod);
  }
  while (bytes.size() % 3) bytes.push_back(0xAA);  // fill
  std::vector<uint32_t> words;
  for (size_t i = 0; i < bytes.size(); i += 3)
    words.push_back((static_cast<uint32_t>(bytes[i]) << 16) | (bytes[i + 1] << 8) | bytes[i + 2]);
  return words;
}

// Feeds bits; returns the number of accepted messages.
int Feed(RtcmDecoder* d, const std::vector<uint8_t>& bits, bool invert = false) {
  // Inverting flips the prefix bits as well, as a receiver locked in the opposite phase would see
  // the whole stream.
  int n = 0;
  for (uint8_t b : bits) n += Rtcm_Collect_Data_Bits(d, invert ? (b ^ 1u) : b);
  return n;
}

// Returns n + 2 bits: n filler bits with ones at i = 1, 6, 11 and so on, then the two zeros that
// Encode assumes by default before its first word.
std::vector<uint8_t> Prefix(int n) {
  std::vector<uint8_t> p;
  for (int i = 0; i < n; ++i) p.push_back(static_cast<uint8_t>((i * 7 + 3) % 5 == 0));
  p.push_back(0);
  p.push_back(0);  // previous word's D29, D30
  return p;
}

}  // namespace

TEST(RtcmDecoder, Type1AtAnyOffsetAndPolarity) {
  const std::vector<Sat> sats = {{0, 1, 5, -1234, 12, 77}, {1, 3, 0, 500, -7, 3}, {0, 0, 17, -32768, 5, 9}};
  Msg m;
  m.health = 1;
  m.data = Type1Words(sats);
  // Each pass starts a new decoder, so lock must be found from nothing at every alignment and
  // polarity.
  for (int offset = 0; offset < 16; ++offset) {
    for (bool invert : {false, true}) {
      RtcmDecoder d{};
      std::vector<uint8_t> bits = Prefix(offset);
      const std::vector<uint8_t> msg = Encode(m);
      bits.insert(bits.end(), msg.begin(), msg.end());
      ASSERT_EQ(Feed(&d, bits, invert), 1) << offset << " inv " << invert;
      EXPECT_EQ(d.polarity, invert ? 1 : 0);
      EXPECT_EQ(d.message_type, 1);
      EXPECT_EQ(d.station_id, 123);
      // The Z-count is in units of 0.6 s: 1000 gives 600 s. Health 1 gives the 0.75 UDRE factor
      // checked below.
      EXPECT_FLOAT_EQ(d.z_count, 600.0f);
      EXPECT_EQ(d.length, m.data.size());
      EXPECT_FLOAT_EQ(d.udre_scale, 0.75f);
      ASSERT_EQ(d.out.corr.count, 3);  // 5 words x 24 / 40
      const RtcmSatCorr& a = d.out.corr.sats[0];
      EXPECT_EQ(a.sv, 5);
      EXPECT_EQ(a.not_usable, 0);
      EXPECT_EQ(a.iod, 77);
      EXPECT_FLOAT_EQ(a.udre_bound, 4.0f * 0.75f);
      EXPECT_FLOAT_EQ(a.prc, static_cast<float>(-1234 * 0.02));
      EXPECT_FLOAT_EQ(a.rrc, static_cast<float>(12 * 0.002));
      const RtcmSatCorr& b = d.out.corr.sats[1];
      EXPECT_EQ(b.sv, 32);  // ID 0
      // Scale bit 1 makes both steps 16 times coarser, 0.32 and 0.032 instead of 0.02 and 0.002,
      // so 500 counts give 160 m.
      EXPECT_FLOAT_EQ(b.prc, static_cast<float>(500 * 0.32));
      EXPECT_FLOAT_EQ(b.rrc, static_cast<float>(-7 * 0.032));
      EXPECT_FLOAT_EQ(b.udre_bound, 16.0f * 0.75f);
      const RtcmSatCorr& c = d.out.corr.sats[2];
      EXPECT_EQ(c.sv, 17);
      EXPECT_EQ(c.not_usable, 1);  // PRC 0x8000, other fields still filled
      EXPECT_EQ(c.iod, 9);
      EXPECT_FLOAT_EQ(c.rrc, static_cast<float>(5 * 0.002));
    }
  }
}

TEST(RtcmDecoder, SequenceRuleHeaderOnlyAndRefusals) {
  RtcmDecoder d{};
  uint32_t p29 = 0, p30 = 0;
  std::vector<uint8_t> bits = Prefix(3);
  // Captures p29 and p30 by reference so that consecutive messages form one continuous parity
  // chain; m is a copy, so h can be changed between calls.
  auto add = [&](Msg m) {
    const std::vector<uint8_t> b = Encode(m, &p29, &p30);
    bits.insert(bits.end(), b.begin(), b.end());
  };
  Msg h;  // header-only messages (N = 0), type 6
  h.type = 6;
  h.seq = 3;
  add(h);  // accepted: last sequence 0 accepts anything
  h.seq = 4;
  add(h);  // accepted
  h.seq = 6;
  add(h);  // refused: 5 expected
  // This refusal shows that the refused 6 did not become the last sequence; otherwise 7 would
  // follow it and be accepted.
  h.seq = 7;
  add(h);  // refused
  h.seq = 5;
  add(h);  // accepted again
  h.seq = 6;
  h.health = 7;
  add(h);  // refused for health 7 (sequence bookkeeping still moves to 6)
  h.seq = 7;
  h.health = 6;
  h.type = 0;
  add(h);  // refused: type 0
  EXPECT_EQ(Feed(&d, bits), 3);
  EXPECT_EQ(d.message_count, 3u);
  EXPECT_EQ(d.last_sequence, 7);
  EXPECT_EQ(d.message_type, 0);         // refused header's fields stay visible
  EXPECT_FLOAT_EQ(d.udre_scale, 1.0f);  // health 6 scales by 1.0
}

TEST(RtcmDecoder, HeaderOnlyLeavesOutputAndType3Position) {
  RtcmDecoder d{};
  uint32_t p29 = 0, p30 = 0;
  std::vector<uint8_t> bits = Prefix(0);
  Msg m3;
  m3.type = 3;
  m3.seq = 1;
  // X = -3957199.37 m, Y = 3310199.72 m, Z = 3737711.69 m in 0.01 m counts.
  const int32_t x = -395719937, y = 331019972, z = 373771169;
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y), uz = static_cast<uint32_t>(z);
  // Three 32-bit coordinates fill four 24-bit words exactly (96 bits), so Y and Z straddle word
  // boundaries. The unsigned copies keep the right shifts from dragging in X's sign.
  m3.data = {ux >> 8, ((ux & 0xFF) << 16) | (uy >> 16), ((uy & 0xFFFF) << 8) | (uz >> 24), uz & 0xFFFFFF};
  std::vector<uint8_t> b = Encode(m3, &p29, &p30);
  bits.insert(bits.end(), b.begin(), b.end());
  ASSERT_EQ(Feed(&d, bits), 1);
  EXPECT_EQ(d.out.station.x, x);
  EXPECT_EQ(d.out.station.y, y);
  EXPECT_EQ(d.out.station.z, z);

  // Header-only message: returns 1 at its last bit and leaves the output alone.
  Msg h;
  h.type = 16;
  h.seq = 2;
  // No prefix is needed: the decoder is still aligned after the type 3 message, and p29 and p30
  // continue its parity.
  bits = Encode(h, &p29, &p30);
  int got = 0;
  for (size_t i = 0; i < bits.size(); ++i) {
    const int r = Rtcm_Collect_Data_Bits(&d, bits[i]);
    if (r) {
      EXPECT_EQ(i, bits.size() - 1);
    }
    got += r;
  }
  EXPECT_EQ(got, 1);
  EXPECT_EQ(d.out.station.x, x);

  // Type 3 with fewer than 4 words decodes nothing.
  RtcmStationPos pos{1, 2, 3};
  uint32_t words[3] = {0x3FFFFFC0, 0x3FFFFFC0, 0x3FFFFFC0};
  Rtcm_Decode_Station_Pos(words, 3, &pos);
  EXPECT_EQ(pos.x, 1);
}

TEST(RtcmDecoder, ParityFailureDropsMessage) {
  RtcmDecoder d{};
  Msg m;
  m.data = Type1Words({{0, 0, 3, 100, 1, 2}});
  std::vector<uint8_t> bits = Prefix(5);
  std::vector<uint8_t> b = Encode(m);
  // Index 100 is 60 header bits, 30 bits of the first data word and 10 more, so the header still
  // passes and the failure comes during collection.
  b[60 + 40] ^= 1u;  // a data bit of the second data word
  bits.insert(bits.end(), b.begin(), b.end());
  EXPECT_EQ(Feed(&d, bits), 0);
  // The count is 1 although Feed returned 0: it includes a message whose header was accepted but
  // whose data failed.
  EXPECT_EQ(d.message_count, 1u);
  EXPECT_NE(d.parity_fail_mask, 0u);
  EXPECT_EQ(d.collecting, 0);
  EXPECT_EQ(d.older, 0u);
}

TEST(RtcmDecoder, SatelliteCountByLength) {
  RtcmCorrSet set{};
  uint32_t words[31] = {};
  Rtcm_Decode_Corrections(words, 31, 1.0f, &set);
  // 31 words hold 744 bits, and 744 / 40 gives 18 whole corrections; a single word holds 24 bits,
  // less than one.
  EXPECT_EQ(set.count, 18);
  Rtcm_Decode_Corrections(words, 1, 1.0f, &set);
  EXPECT_EQ(set.count, 0);
  Rtcm_Decode_Corrections(words, 40, 1.0f, &set);  // out of range: count bounded, nothing decoded
  EXPECT_EQ(set.count, 18);
}
