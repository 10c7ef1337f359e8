// Fuzz target: SBAS messages as a GEO sends them (250 bits with CRC-24Q computed from the input,
// or one bit flipped), checked as the receiver checks them and handed to the SBAS stage of a
// tracking scene, a few messages an epoch. Layout of the input:
//   byte 0  mode: bit 0 = test flag value, bit 1 = the first message has one bit flipped on the way
//   bytes 1-9  IODEs of the scene's nine SVs (so that long-term corrections can match)
//   then messages of 28 bytes: type (bits 0-5; bit 7 closes the epoch after it) and the 212 data bits
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/sbas/sbas_crc.h"
#include "engine/sbas/sbas_stage.h"
#include "engine/sbas/tests/sbas_scene.h"

namespace {

constexpr size_t kMessageBytes = 28;
constexpr int kMaxMessages = 32;  // half a minute of one GEO; longer inputs only slow the fuzzer
constexpr uint8_t kPreambles[3] = {0x53, 0x9A, 0xC6};

uint32_t Bit(const uint8_t* d, size_t i) { return (d[i >> 3] >> (7 - (i & 7))) & 1u; }
void SetBit(uint8_t* d, size_t i, uint32_t b) {
  if (b) d[i >> 3] = static_cast<uint8_t>(d[i >> 3] | (0x80u >> (i & 7)));
}

// The 250-bit frame: preamble, type, data, CRC; a bit flipped when asked. Returns whether the
// receiver's CRC check passes, and the data bits it reads back.
bool SendAndCheck(uint8_t type, const uint8_t* data27, int n, int flip_bit, uint8_t out[kSbasDataBytes]) {
  uint8_t frame[32] = {};
  for (size_t i = 0; i < 8; ++i) SetBit(frame, i, (kPreambles[n % 3] >> (7 - i)) & 1u);
  for (size_t i = 0; i < 6; ++i) SetBit(frame, 8 + i, (type >> (5 - i)) & 1u);
  for (size_t i = 0; i < 212; ++i) SetBit(frame, 14 + i, Bit(data27, i));
  const uint32_t crc = Sbas_Calc_Crc24q(frame, 226);
  for (size_t i = 0; i < 24; ++i) SetBit(frame, 226 + i, (crc >> (23 - i)) & 1u);
  if (flip_bit >= 0) frame[flip_bit >> 3] ^= static_cast<uint8_t>(0x80u >> (flip_bit & 7));
  const bool ok = Sbas_Calc_Crc24q(frame, 250) == 0;
  // CRC-24Q finds every single-bit error.
  if (ok != (flip_bit < 0)) __builtin_trap();
  std::memset(out, 0, kSbasDataBytes);
  for (size_t i = 0; i < 212; ++i) SetBit(out, i, Bit(frame, 14 + i));
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const uint8_t mode = data[0];
  SceneIodes iodes;
  for (int i = 0; i < 9; ++i) {
    iodes.at06[kSceneSvs[i].sv] = data[1 + i];
    iodes.at08[kSceneSvs[i].sv] = data[1 + i];
  }
  data += 10;
  size -= 10;
  auto* s = new SbasStore;
  Sbas_Init_Store(s);
  SbasIonoWork iono;
  Sbas_Init_Iono_Work(&iono);
  SbasEpochWork work;
  uint32_t tick = 100000;
  double tow = 100000.0;
  SbasMsgBatch batch{};
  int n = 0;
  for (size_t off = 0; off < size && n < kMaxMessages; off += kMessageBytes, ++n) {
    uint8_t body[27] = {};
    const size_t avail = size - off - 1 < sizeof body ? size - off - 1 : sizeof body;
    if (size - off > 1) std::memcpy(body, data + off + 1, avail);
    const uint8_t head = data[off];
    SbasMsgRecord& r = batch.msg[batch.count++];
    r = SbasMsgRecord{};
    r.valid = 1;
    r.geo_prn = 129;
    r.rx_time = tick - 100;
    r.type = head & 0x3Fu;
    const int flip_bit = (n == 0 && (mode & 2u)) ? body[0] % 250 : -1;
    r.error = SendAndCheck(r.type, body, n, flip_bit, r.data) ? 0 : 1;
    const bool last = off + kMessageBytes >= size || n + 1 == kMaxMessages;
    if ((head & 0x80u) || batch.count == kSbasMaxMsgsPerEpoch || last) {
      batch.tick = tick;
      SbasEpochInput in;
      Scene_Fill_Input(iodes, tow, tick, &in);
      in.env.test_flag = mode & 1u;
      Sbas_Run_Epoch(&iono, &work, batch, in, s);
      batch = SbasMsgBatch{};
      tick += 1000;
      tow += 1.0;
    }
  }
  delete s;
  return 0;
}
