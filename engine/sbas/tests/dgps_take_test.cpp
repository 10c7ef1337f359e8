// RTCM SC-104 version 2 bytes through the DGPS store's input ring and decoder
// into its tables, and on to the epoch's differential corrections.
#include <gtest/gtest.h>

#include <vector>

#include "engine/navmsg/word_parity.h"
#include "engine/sbas/dgps_corr.h"
#include "engine/sbas/dgps_take.h"

namespace {

// Values are in transmitted units: with scale 0 a prc step is 0.02 m and an rrc step 0.002 m/s,
// and scale 1 makes both 16 times larger.
struct Sat {
  int scale, udre, id;
  int16_t prc;
  int8_t rrc;
  uint8_t iod;
};

// 24-bit data words of a type 1/2/9 body.
std::vector<uint32_t> CorrWords(const std::vector<Sat>& sats) {
  std::vector<uint8_t> b;
  for (const Sat& s : sats) {
    // One scale bit, two UDRE bits and five id bits. SV 32 does not fit in five bits and goes out
    // as id 0.
    b.push_back(static_cast<uint8_t>((s.scale << 7) | (s.udre << 5) | (s.id & 0x1F)));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s.prc) >> 8));
    b.push_back(static_cast<uint8_t>(s.prc & 0xFF));
    b.push_back(static_cast<uint8_t>(s.rrc));
    b.push_back(s.iod);
  }
  while (b.size() % 3) b.push_back(0xAA);
  std::vector<uint32_t> w;
  // Reads three bytes at a time, which stays in range only because the padding made the size a
  // multiple of three. One satellite is 5 bytes, padded to 6, hence two words.
  for (size_t i = 0; i < b.size(); i += 3) w.push_back((uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2]);
  return w;
}

// Transmitted bits of one message (header words and body) with parity.
struct Encoder {
  // The last two bits of a word enter the parity of the next one, so they carry over from word to
  // word and from message to message.
  uint32_t d29 = 0, d30 = 0;
  int seq = 0;
  std::vector<uint8_t> bits;
  void Message(int type, int station, int zcount, const std::vector<uint32_t>& data) {
    std::vector<uint32_t> src;
    // First header word: preamble in 8 bits, type in 6, station in 10.
    src.push_back((0x66u << 16) | (static_cast<uint32_t>(type & 0x3F) << 10) | (station & 0x3FF));
    seq = (seq + 1) & 7;
    // Second header word: 13 bits of z-count, 3 of sequence number, 5 for the number of data words
    // and 3 left at zero. A z-count step is 0.6 s, so 1000 means 600 s.
    src.push_back((static_cast<uint32_t>(zcount & 0x1FFF) << 11) | (static_cast<uint32_t>(seq) << 8) |
                  ((static_cast<uint32_t>(data.size()) & 0x1F) << 3));
    src.insert(src.end(), data.begin(), data.end());
    for (uint32_t w : src) {
      const uint32_t tx = Nav_Encode_Word(d29, d30, w);
      // Most significant bit first, the order in which Bytes() packs them.
      for (int b = 29; b >= 0; --b) bits.push_back(static_cast<uint8_t>((tx >> b) & 1u));
      d29 = (tx >> 1) & 1u;
      d30 = tx & 1u;
    }
  }
  // RTCM "6 of 8" bytes: six bits each, first bit in the least significant place.
  std::vector<uint8_t> Bytes() const {
    // A 30-bit word fills exactly five bytes. The 0x40 bit marks a data byte and carries no
    // message bit.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bits.size(); i += 6) {
      uint8_t v = 0x40;
      for (size_t k = 0; k < 6 && i + k < bits.size(); ++k) v = static_cast<uint8_t>(v | (bits[i + k] << k));
      out.push_back(v);
    }
    return out;
  }
};

// Returns the number of bytes the ring took, which can be fewer than offered.
int Put(DgpsStore* s, const std::vector<uint8_t>& bytes) {
  return Dgps_Put_Rtcm_Bytes(s, bytes.data(), static_cast<int>(bytes.size()));
}

class DgpsTake : public ::testing::Test {
 protected:
  void SetUp() override { Dgps_Init_Store(&store); }
  DgpsStore store;
};

TEST_F(DgpsTake, MessageTypesFillTheirTables) {
  Encoder e;
  e.Message(1, 321, 1000, CorrWords({{0, 1, 5, -1234, 12, 77}, {1, 3, 0, 500, -7, 3}, {0, 0, 17, -32768, 5, 9}}));
  e.Message(2, 321, 1001, CorrWords({{0, 2, 9, 250, 0, 44}}));
  e.Message(9, 321, 1002, CorrWords({{0, 0, 12, 100, -1, 8}}));
  // Four 24-bit words make three 32-bit coordinates. The first spans two words: 0x112233 and the
  // 0x44 of the next.
  const uint32_t xyz_words[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  e.Message(3, 321, 1003, std::vector<uint32_t>(xyz_words, xyz_words + 4));
  ASSERT_EQ(Put(&store, e.Bytes()), static_cast<int>(e.Bytes().size()));
  EXPECT_EQ(Dgps_Take_Rtcm(1, &store), 4);
  EXPECT_EQ(store.header, 321);

  struct Row {
    const DgpsCorrEntry* e;
    int sv, iod, old;
    float prc, rrc, udre, ref_time;
  };
  // The UDRE codes 0, 1, 2 and 3 come out as 1, 4, 8 and 16 m. Types 1 and 9 share the corr table,
  // type 2 fills delta, and SV n sits at index n - 1.
  const Row rows[] = {
      {&store.corr[4], 5, 77, 0, -1234 * 0.02f, 12 * 0.002f, 4.0f, 600.0f},
      {&store.corr[31], 32, 3, 0, 500 * 0.32f, -7 * 0.032f, 16.0f, 600.0f},  // id 0 is SV 32, large scale
      {&store.corr[16], 17, 9, 1, 0.0f, 0.0f, 1.0f, 600.0f},                 // PRC -32768: not usable
      {&store.delta[8], 9, 44, 0, 250 * 0.02f, 0.0f, 8.0f, 600.6f},
      {&store.corr[11], 12, 8, 0, 100 * 0.02f, -1 * 0.002f, 1.0f, 601.2f},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.e->sv, r.sv);
    EXPECT_EQ(r.e->iod, r.iod) << r.sv;
    EXPECT_EQ(r.e->old, r.old) << r.sv;
    if (!r.old) {
      EXPECT_NEAR(r.e->prc, r.prc, 1e-4) << r.sv;
      EXPECT_NEAR(r.e->rrc, r.rrc, 1e-5) << r.sv;
    }
    EXPECT_FLOAT_EQ(r.e->udre, r.udre) << r.sv;
    EXPECT_NEAR(r.e->ref_time, r.ref_time, 1e-3) << r.sv;
  }
  EXPECT_EQ(store.corr[8].sv, 0) << "type 2 does not touch the first table";
  EXPECT_EQ(store.corr[8].old, 1);
  EXPECT_EQ(store.station.valid, 1);
  EXPECT_EQ(store.station.xyz[0], static_cast<int32_t>(0x11223344u));
}

TEST_F(DgpsTake, OnlyInDgpsMode) {
  Encoder e;
  e.Message(1, 7, 10, CorrWords({{0, 0, 3, 10, 0, 1}}));
  Put(&store, e.Bytes());
  for (int mode : {0, 2, 3}) {
    EXPECT_EQ(Dgps_Take_Rtcm(mode, &store), 0) << mode;
    EXPECT_NE(store.ring_read, store.ring_write) << "bytes wait for mode 1";
  }
  EXPECT_EQ(Dgps_Take_Rtcm(1, &store), 1);
  EXPECT_EQ(store.ring_read, store.ring_write);
  EXPECT_EQ(store.corr[2].sv, 3);
}

TEST_F(DgpsTake, EmptyMessageDoesNotReplayTheLastOne) {
  Encoder e;
  e.Message(1, 7, 10, CorrWords({{0, 0, 3, 10, 0, 1}}));
  Put(&store, e.Bytes());
  ASSERT_EQ(Dgps_Take_Rtcm(1, &store), 1);
  // Blanks the entry, so that a decoder still holding the previous body would give itself away by
  // writing SV 3 again.
  store.corr[2] = DgpsCorrEntry{};
  // Copying the encoder keeps its parity bits and sequence number, so the new messages continue
  // the same stream. Only the bits already sent are dropped.
  Encoder e2 = e;
  e2.bits.clear();
  e2.Message(1, 8, 20, {});
  e2.Message(3, 8, 21, {0x000001});  // station message too short for coordinates
  Put(&store, e2.Bytes());
  Dgps_Take_Rtcm(1, &store);
  EXPECT_EQ(store.header, 8);
  EXPECT_EQ(store.corr[2].sv, 0);
  EXPECT_EQ(store.station.valid, 0);
}

TEST_F(DgpsTake, RingWrapsAndDamagedOffsetsStartOver) {
  Encoder e;
  // Each message is four words or 20 bytes, so 60 of them make 1200 bytes, more than the ring
  // holds.
  for (int i = 0; i < 60; ++i) e.Message(1, 7, 10 + i, CorrWords({{0, 0, 3, static_cast<int16_t>(i), 0, 1}}));
  const std::vector<uint8_t> bytes = e.Bytes();
  ASSERT_GT(bytes.size(), static_cast<size_t>(kDgpsRingBytes));
  size_t off = 0;
  int taken = 0;
  while (off < bytes.size()) {
    const int n = Dgps_Put_Rtcm_Bytes(&store, bytes.data() + off, static_cast<int>(bytes.size() - off));
    ASSERT_GT(n, 0);
    // Equal offsets mean an empty ring, so a put must stop short of filling it completely.
    ASSERT_LT(n, kDgpsRingBytes);
    off += static_cast<size_t>(n);
    taken += Dgps_Take_Rtcm(1, &store);
  }
  EXPECT_EQ(taken, 60);
  EXPECT_NEAR(store.corr[2].prc, 59 * 0.02f, 1e-4);
  // Far outside the ring, which the size check above puts below 1200 bytes. The decoder must reset
  // both offsets rather than read from there.
  store.ring_read = 5000;
  EXPECT_EQ(Dgps_Take_Rtcm(1, &store), 0);
  EXPECT_EQ(store.ring_read, 0);
  EXPECT_EQ(store.ring_write, 0);
}

TEST_F(DgpsTake, StoredCorrectionReachesTheEpoch) {
  Encoder e;
  e.Message(1, 55, 1000, CorrWords({{0, 0, 5, -1234, 12, 77}}));  // z-count 600 s
  Put(&store, e.Bytes());
  ASSERT_EQ(Dgps_Take_Rtcm(1, &store), 1);
  DiffCorrArea area{};
  // The decoded store is copied into the area, so the epoch step sees exactly what the ring
  // delivered.
  area.dgps = store;
  DiffEpochInput in{};
  in.dgps_mode = 1;
  in.time_class = 9;
  in.tow = 3 * 3600.0 + 610.0;  // 10 s after the reference time
  in.chan_sv[0] = 5;
  // Must equal the iod of the stored entry, or the correction would be refused for lack of a
  // delta.
  in.sv_issue[4] = 77;
  DiffCorrSet out{};
  Pos_Build_Diff_Corr(in, &area, &out);
  EXPECT_EQ(out.station, 55);
  ASSERT_EQ(out.pr_flag[0], 1);
  // -24.68 m plus 0.024 m/s over 10 s gives -24.44 m.
  EXPECT_NEAR(out.pr_corr[0], -1234 * 0.02 + 12 * 0.002 * 10.0, 1e-3);
  EXPECT_EQ(out.age[0], 100);
}

}  // namespace
