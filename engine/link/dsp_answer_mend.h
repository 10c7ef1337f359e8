// A baseband answer (an acknowledgement or a link check's answer) that lost one byte on the line.
// While the processor boots, every step waits for such an answer, and a download chunk whose
// acknowledgement is lost is sent again and taken twice, which costs the whole download: an
// answer that arrived one byte short is mended when its form leaves one reading of it.
#pragma once
#include <cstdint>

#include "engine/link/dsp_packet.h"

constexpr uint8_t kDspAnswerChannel = 29;                                    // channel of the answers
constexpr uint32_t kDspAnswerPayload = 2;                                    // the code (or stage) and its mark
constexpr uint32_t kDspAnswerFrame = kDspAnswerPayload + kDspFrameOverhead;  // 11 bytes on the line
constexpr uint8_t kDspAckMark = 0x00;                                        // second byte of an acknowledgement
constexpr uint8_t kDspLinkCheckMark = 0xAA;                                  // second byte of a link check's answer

// Mends an answer frame, unscrambled as the booting processor sends it, that arrived one byte
// short: `arrived` holds its kDspAnswerFrame - 1 bytes from its start on, whose head up to the
// length was read whole (or no frame would have been seen). The lost byte is tried at every later
// place with every value; a reading is an answer when it has the answers' id, its check byte
// holds, it ends in CR LF, and it is an acknowledgement of a code the engine waits for or a link
// check's answer. On 1 (the answers read agree) out holds the payload; on 0 nothing is written.
int Dsp_Mend_Answer_Frame(const uint8_t arrived[kDspAnswerFrame - 1], uint8_t out[kDspAnswerPayload]);
