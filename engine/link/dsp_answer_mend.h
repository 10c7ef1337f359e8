// A baseband answer (an acknowledgement or a link check's answer) that lost one byte on the line.
// While the processor boots, every step waits for such an answer, and a download chunk whose
// acknowledgement is lost is sent again and taken twice, which costs the whole download: an
// answer that arrived one byte short is mended when its form leaves one reading of it.
#pragma once
#include <cstdint>

#include "engine/link/dsp_frames.h"
#include "engine/link/dsp_packet.h"

constexpr uint8_t kDspAnswerChannel = 29;                                    // channel of the answers
constexpr uint32_t kDspAnswerPayload = 2;                                    // the code (or stage) and its mark
constexpr uint32_t kDspAnswerFrame = kDspAnswerPayload + kDspFrameOverhead;  // 11 bytes on the line
constexpr uint8_t kDspAckMark = 0x00;                                        // second byte of an acknowledgement
constexpr uint8_t kDspLinkCheckMark = 0xAA;                                  // second byte of a link check's answer
// A link check's answer while the processor loads its image goes on with the count of image body
// bytes it holds (4 bytes, little-endian); an answer of two bytes carries no count.
constexpr uint32_t kDspLinkHeldPayload = kDspAnswerPayload + 4;

// An acknowledgement the engine waits for: its code and the wait and event bits it settles.
struct DspAck {
  uint8_t code;
  uint16_t wait_clear;   // wait bits it clears
  uint16_t wait_set;     // wait bits it sets (the chunk to be sent again)
  uint16_t event_clear;  // event bits it clears
};
inline constexpr DspAck kDspAcks[] = {
    {0, kWaitClock, 0, 0},
    {1, kWaitRxCfg1, 0, 0},
    {2, kWaitAck2, 0, 0},
    {3, 0, 0, kEvtSk7},
    {4, kWaitRxCfg2, 0, 0},
    {5, kWaitAck5, 0, 0},
    {20, kWaitChunk | kWaitChunkAgain, 0, 0},  // the chunk taken
    {21, kWaitChunk, kWaitChunkAgain, 0},      // the chunk refused: send it again
    {22, kWaitDivisors, 0, 0},
    {23, kWaitBaud, 0, 0},
    {24, kWaitStart, 0, 0},
    {26, kWaitDownloadStart, 0, 0},
    {27, kWaitAck27, 0, 0},
};

// The acknowledgement of `code`, or nullptr when the engine waits for none of that code.
const DspAck* Dsp_Find_Ack(uint8_t code);

// Mends an answer frame, unscrambled as the booting processor sends it, that arrived one byte
// short: `arrived` holds its kDspAnswerFrame - 1 bytes from its start on, whose head up to the
// length was read whole (or no frame would have been seen). The lost byte is tried at every later
// place with every value; a reading is an answer when it has the answers' id, its check byte
// holds, it ends in CR LF and its second byte is either mark. On 1 (every reading gives one
// payload: a link check's answer or an acknowledgement of a code the engine waits for) out holds
// the payload; on 0 (no reading, two readings that differ, or another acknowledgement) nothing is
// written.
int Dsp_Mend_Answer_Frame(const uint8_t arrived[kDspAnswerFrame - 1], uint8_t out[kDspAnswerPayload]);
