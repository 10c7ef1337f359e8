// Composers of the epoch trace: tagged lines ('#', tag, fields, " &" and the 8-bit sum)
// and "$PNVQ" debug sentences, each appended to a text ring.
#pragma once
#include <cstdint>

#include "engine/link/dsp_control.h"
#include "engine/link/dsp_reports.h"
#include "engine/link/text_ring.h"
#include "engine/base/nav_records.h"

struct SbasGeoSel;

// The channel programme last sent to the baseband, as the trace prints it.
struct DbgChanProg {
  DspChanHeader header;
  uint8_t active[kDspChannels];  // 1 for an active channel entry
  DspChanAssign entries[kDspChannels];
  uint8_t lists[2][32];  // search lists 0 and 1
  uint8_t list_count[2];
};

// The channel programme and the SV mask last sent.
struct DbgSentRecord {
  DbgChanProg prog;
  uint8_t prog_sent;
  uint32_t mask;
  uint8_t mask_sent;
};

// Per-SV navigation data as the sentences print it (index sv - 1).
struct DbgNavStates {
  uint8_t eph_state[32];  // 0 none, 1 broadcast, 2 extended
  uint8_t eph_age[32];    // hours, extended ephemerides
  uint8_t alm_state[32];  // 0 none
};

// Line framing: CR LF, '#', the tag; returns the start for Dbg_End_Line.
uint8_t* Dbg_Begin_Line(TextRing* ring, const char* tag);
// Sentence framing: '$', the tag with its comma; returns the start for Dbg_End_Sentence.
uint8_t* Dbg_Begin_Sentence(TextRing* ring, const char* tag);

void Dbg_Put_DBRM(TextRing* ring, const DspChanRaw* raw);            // with the 16 "RMCH" lines
void Dbg_Put_DBWA(TextRing* ring, const DspSbasMsgSet* sbas);        // with the "WABL" lines
void Dbg_Put_DBSF(TextRing* ring, const DspSubframeSet* subframes);  // with the "SFCH" lines
void Dbg_Put_DBTT(TextRing* ring, const DspTiming* timing);
// "DBAA", "AASV" per active channel and for a selected GEO, "AAVZ 0" and "AAVZ 1".
void Dbg_Put_DBAA(TextRing* ring, const DbgChanProg* prog, const SbasGeoSel* geo);
void Dbg_Put_DBCR(TextRing* ring, uint32_t mask);
void Dbg_Put_DSPTP(TextRing* ring, const uint8_t ch48[10]);
void Dbg_Put_PNVQ710(TextRing* ring, int sv, const RawEphRecord* eph);
void Dbg_Put_PNVQDBG(TextRing* ring, uint32_t tick);
void Dbg_Put_PNVQDB2(TextRing* ring);
void Dbg_Put_PNVQEPH(TextRing* ring, const DbgNavStates* nav);
void Dbg_Put_PNVQALM(TextRing* ring, const DbgNavStates* nav);
void Dbg_Put_MMAN(TextRing* ring, const uint8_t change_kind[32]);
// "DORB" lines of the SVs first..last with an extended ephemeris in the assistance store.
void Dbg_Put_DORB(TextRing* ring, int first, int last, const uint8_t aid_eph_state[32],
                  const PackedEphShort ext_records[32], const DbgNavStates* nav);

// Next SV from sv onwards (cyclically over 1-32) with an ephemeris; 0 when none or sv is
// outside 1-32.
int Dbg_Next_Eph_SV(const uint8_t eph_state[32], int sv);
