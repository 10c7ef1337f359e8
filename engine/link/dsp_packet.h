// Packets of the baseband link: layout, check byte, payload descrambling, command sending.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/link/text_ring.h"

struct DspLink;

constexpr uint8_t kDspMark0 = 0x04;
constexpr uint8_t kDspMark1 = 0x24;                                         // '$'
constexpr uint32_t kDspHeadBytes = 6;                                       // marks, length, id
constexpr uint32_t kDspFrameOverhead = 9;                                   // 6 head bytes + check byte + CR LF
constexpr uint32_t kDspMaxFrameLen = 256;                                   // longest received frame accepted
constexpr uint32_t kDspMaxRxPayload = kDspMaxFrameLen - kDspFrameOverhead;  // 247
constexpr uint32_t kDspMaxTxPayload = 2048;                                 // longest sent: a download chunk
// Idle bytes that complete the longest frame the processor may be counting: a frame whose length
// lost its low byte on the line reads as up to a chunk's frame, and the processor takes the
// commands after it as that frame's rest until it is complete.
constexpr uint32_t kDspFlushFillBytes = kDspMaxTxPayload + kDspFrameOverhead;
constexpr uint16_t kDspIdBase = 0xFF00;
constexpr uint8_t kDspTimingChannel = 44;  // channel of the timing report that closes a burst

// Command groups sent to the baseband.
enum class DspGroup : uint8_t {
  kNext = 0,
  kChanHeader = 1,
  kChanAssign = 2,
  kSearchList = 3,
  kSvMask = 4,
  kComd = 5,
  kChanCmd = 7,
  kConfig = 8,
  kNavSync = 9,
  kDownloadStart = 11,
  kDownloadChunk = 12,
  kDownloadLast = 13,
  kEpochEnd = 28,
  kBootNotice = 29,
};

// Packet descriptor: the six head bytes as on the wire, the payload pointer and the three tail bytes.
struct DspPacket {
  uint8_t head[6] = {};  // 0x04 '$' len_lo len_hi id_lo id_hi
  const uint8_t* payload = nullptr;
  uint8_t check = 0;
  uint8_t cr = 0;
  uint8_t lf = 0;
};

inline uint16_t Dsp_Packet_Len(const DspPacket* p) { return static_cast<uint16_t>(p->head[2] | (p->head[3] << 8)); }
inline uint16_t Dsp_Packet_Id(const DspPacket* p) { return static_cast<uint16_t>(p->head[4] | (p->head[5] << 8)); }

uint16_t Dsp_Calc_Frame_Len(uint32_t payload_len);
// XOR over head bytes 2..5 and the payload.
uint8_t Dsp_Calc_Xor(const DspPacket* p, uint32_t payload_len);
void Dsp_Build_Packet(DspPacket* p, uint16_t id, const uint8_t* payload, uint32_t payload_len);
void Dsp_Queue_Packet(TextRing* ring, const DspPacket* p, uint32_t payload_len);
// The whole frame of a packet as bytes on the line (head, payload, check byte, CR LF).
std::vector<uint8_t> Dsp_Frame_Bytes(uint16_t id, const uint8_t* payload, uint32_t payload_len);
int Dsp_Check_Frame(const DspPacket* p);
// Received payload byte b -> rotate right 3, XOR 0x59.
void Dsp_Descramble(uint8_t* payload, uint32_t length);
// The inverse, as the baseband applies it before sending.
void Dsp_Scramble(uint8_t* payload, uint32_t length);

// Sending. Each returns 0 when the packet was queued and pumped, -1 when nothing was sent
// or the port write failed.
int Dsp_Send_Words(DspLink* link, DspGroup group, uint32_t n, const uint16_t* words);
int Dsp_Send_Cmd(DspLink* link, DspGroup group, std::initializer_list<uint32_t> values);
int Dsp_Send_Block(DspLink* link, DspGroup group, uint32_t n_words, const uint8_t* data);
// n idle bytes (0xFF, the line's resting level) outside any frame: the processor passes them over
// while it looks for a frame's start marks.
int Dsp_Send_Fill(DspLink* link, uint32_t n);
