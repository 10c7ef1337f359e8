/*
 * Closes a sentence by rewriting its blanks and XORing its bytes in one pass over the ring.
 */
#include "engine/trace/dbg_sentence.h"

#include "engine/link/text_writer.h"

void Dbg_End_Sentence(TextRing* ring, uint8_t* start) {
  uint8_t x = 0;
  // The end is fixed here, before the closing is written, so '*' and the digits stay out of the
  // XOR.
  uint8_t* w = ring->write.load();
  for (uint8_t* p = start; p != w;) {
    if (*p == ' ') *p = '0';
    x = static_cast<uint8_t>(x ^ *p);
    if (++p >= ring->end) p = ring->start;
  }
  Txt_Put_Char(ring, '*');
  Txt_Put_Hex2(ring, x);
  Txt_Put_CRLF(ring);
}
