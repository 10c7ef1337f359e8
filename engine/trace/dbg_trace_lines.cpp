/*
 * Formats receiver state as text in a TextRing, either as '#' lines or as "$PNVQ" sentences. Each
 * composer opens its text with a Begin call, keeps the returned start, appends fields through the
 * Txt_Put writers and hands the start to the matching End call, which computes the check over
 * everything since. A line must therefore be ended before the next is begun. Nothing here keeps
 * state between calls: the data comes from the caller's records or, for PNVQDBG and PNVQDB2, from
 * the diagnostic registers.
 */
#include "engine/trace/dbg_trace_lines.h"

#include <cstdint>

#include "engine/base/dbg_registers.h"
#include "engine/trace/dbg_sentence.h"
#include "engine/link/dbg_trace_cmd.h"
#include "engine/link/text_writer.h"
#include "engine/timegeo/rounding.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace {

constexpr int32_t kWideLimit = -1000000000;  // a Dec10 field this low needs all positions

int32_t I32(uint32_t v) { return static_cast<int32_t>(v); }

// Blank and a Dec10 field; the blank gives way to a value that fills eleven positions.
void PutWide(TextRing* r, int32_t v) {
  // Both cases come to eleven characters, which keeps the later columns aligned: 42 is a blank
  // plus a ten-wide field, while -1500000000 fills all eleven by itself.
  if (v > kWideLimit) Txt_Put_Blank(r);
  Txt_Put_Dec10(r, v);
}

// Column order and widths are the format here, since the fields carry no names. The hexadecimal
// writers add no separator, so each needs an explicit blank before it, unlike the padded decimal
// ones.
void PutRmch(TextRing* r, int ch, const DspChanMeas& a, const DspChanStatus& b) {
  uint8_t* s = Dbg_Begin_Line(r, "RMCH");
  Txt_Put_Dec3(r, ch);
  Txt_Put_Dec4(r, b.sv);
  Txt_Put_Dec3(r, b.level);
  Txt_Put_Dec3(r, b.ref_level);
  Txt_Put_Dec3(r, b.lock);
  Txt_Put_Blank(r);
  Txt_Put_Hex4(r, b.status_bits);
  Txt_Put_Dec4(r, 0);
  Txt_Put_Dec6(r, b.lock_a);
  Txt_Put_Dec6(r, b.lock_b);
  Txt_Put_Dec3(r, b.state);
  Txt_Put_Dec8(r, I32(a.value12));
  Txt_Put_Dec7(r, a.period_count);
  Txt_Put_Dec8(r, a.chip_count);
  Txt_Put_Blank(r);
  Txt_Put_Hex4(r, a.code_frac);
  Txt_Put_Blank(r);
  PutWide(r, a.doppler);
  Txt_Put_Dec6(r, a.lock_d);
  Txt_Put_Blank(r);
  Txt_Put_Dec9(r, a.carrier_cycles);
  Txt_Put_Blank(r);
  Txt_Put_Hex4(r, b.status_bits2);
  Txt_Put_Blank(r);
  Txt_Put_Dec3(r, b.byte10);
  Txt_Put_Blank(r);
  PutWide(r, a.freq2);
  Txt_Put_Blank(r);
  Txt_Put_Dec3(r, b.byte5);
  Txt_Put_Blank(r);
  Txt_Put_Hex4(r, a.carrier_frac);
  Txt_Put_Blank(r);
  Txt_Put_Dec6(r, b.lock_c);
  Dbg_End_Line(r, s);
}

void PutHexNibble(TextRing* r, uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The mask lets a caller pass a whole byte for its low digit: 0xA7 >> 4 gives 'A', then 0xA7
  // itself gives '7'.
  Txt_Put_Char(r, static_cast<uint8_t>(kHex[v & 0xF]));
}

}  // namespace

uint8_t* Dbg_Begin_Line(TextRing* ring, const char* tag) {
  Txt_Put_CRLF(ring);
  Txt_Put_Char(ring, '#');
  // Taken after '#' and before the tag, so the sum covers the tag but not the '#'.
  uint8_t* start = ring->write.load();
  Txt_Put_Str(ring, tag);
  return start;
}

uint8_t* Dbg_Begin_Sentence(TextRing* ring, const char* tag) {
  Txt_Put_Char(ring, '$');
  // As in Dbg_Begin_Line, the tag is part of the check and the leading character is not. No CR LF
  // goes first.
  uint8_t* start = ring->write.load();
  Txt_Put_Str(ring, tag);
  return start;
}

void Dbg_Put_DBRM(TextRing* r, const DspChanRaw* raw) {
  uint8_t* s = Dbg_Begin_Line(r, "DBRM");
  Txt_Put_Dec3(r, kDspChannels);
  Txt_Put_Blank_UDec(r, raw->time);
  Txt_Put_Dec3(r, 1);
  Txt_Put_Dec8(r, I32(raw->status5));
  Txt_Put_Dec8(r, I32(raw->status6));
  Txt_Put_Dec4(r, raw->status_byte);
  Dbg_End_Line(r, s);
  // The header line is already closed, as each channel opens and closes a line of its own.
  for (int ch = 0; ch < kDspChannels; ++ch) PutRmch(r, ch, raw->meas[ch], raw->status[ch]);
}

void Dbg_Put_DBWA(TextRing* r, const DspSbasMsgSet* sbas) {
  // Only the loop is held to the array size; the header line still prints the count as reported.
  const int count = sbas->count < kDspSbasEntries ? sbas->count : kDspSbasEntries;
  uint8_t* s = Dbg_Begin_Line(r, "DBWA");
  Txt_Put_Blank(r);
  Txt_Put_Dec2(r, sbas->count);
  Txt_Put_Blank(r);
  Txt_Put_Dec(r, 1);
  Dbg_End_Line(r, s);
  for (int i = 0; i < count; ++i) {
    const DspSbasEntry& e = sbas->entries[i];
    s = Dbg_Begin_Line(r, "WABL");
    Txt_Put_Blank(r);
    Txt_Put_Dec2(r, e.byte1);
    Txt_Put_Blank(r);
    Txt_Put_Dec9(r, I32(e.time));
    Txt_Put_Blank(r);
    Txt_Put_Dec(r, e.error);
    Txt_Put_Blank(r);
    Txt_Put_Dec3(r, e.prn);
    Txt_Put_Blank(r);
    Txt_Put_Dec2(r, e.type);
    Txt_Put_Blank(r);
    // The digit string is this '0', 52 digits from 26 whole bytes and one from the upper half of
    // byte 26: 54 digits carrying 26 * 8 + 4 = 212 message bits.
    Txt_Put_Char(r, '0');
    for (int k = 0; k < 26; ++k) {
      PutHexNibble(r, e.msg[k] >> 4);
      PutHexNibble(r, e.msg[k]);
    }
    PutHexNibble(r, e.msg[26] >> 4);
    Dbg_End_Line(r, s);
  }
}

void Dbg_Put_DBSF(TextRing* r, const DspSubframeSet* sf) {
  // One pass finds both the number of rows to announce and the first filled channel, whose words
  // supply the time and subframe number of the header line.
  int present = 0, first = -1;
  for (int ch = 0; ch < kDspChannels; ++ch) {
    if (sf->entries[ch].present == 0) continue;
    if (first < 0) first = ch;
    ++present;
  }
  // With no subframe present nothing is written at all, and entries[-1] is never formed.
  if (first < 0) return;
  const uint32_t* fw = sf->entries[first].words;
  uint8_t* s = Dbg_Begin_Line(r, "DBSF");
  Txt_Put_Dec3(r, present);
  Txt_Put_Blank_UDec(r, sf->time);
  Txt_Put_Dec3(r, 1);
  Txt_Put_Dec8(r, I32(Nav_Get_HOW_TOW(fw)));
  Txt_Put_Dec3(r, I32(Nav_Get_Subframe_ID(fw)));
  Dbg_End_Line(r, s);
  for (int ch = 0; ch < kDspChannels; ++ch) {
    const DspSubframe& e = sf->entries[ch];
    if (e.present == 0) continue;
    const uint32_t id = Nav_Get_Subframe_ID(e.words);
    s = Dbg_Begin_Line(r, "SFCH");
    Txt_Put_Dec3(r, ch);
    Txt_Put_Dec2(r, 1);
    Txt_Put_HexW5(r, e.word2);
    Txt_Put_Dec3(r, e.byte1);
    Txt_Put_Dec2(r, I32(id));
    // A page SV ID is read only for subframes 4 and 5; the column shows -1 for the others so that
    // the field count stays the same.
    Txt_Put_Dec3(r, id == 4 || id == 5 ? I32(Nav_Get_Page_SV_ID(e.words)) : -1);
    for (uint32_t w : e.words) {
      Txt_Put_Blank(r);
      // Navigation words have 30 bits, so the top two bits of the storage word are dropped:
      // 0xFFFFFFFF prints as 3FFFFFFF.
      Txt_Put_Hex8(r, w & 0x3FFFFFFF);
    }
    Dbg_End_Line(r, s);
  }
}

void Dbg_Put_DBTT(TextRing* r, const DspTiming* t) {
  uint8_t* s = Dbg_Begin_Line(r, "DBTT");
  Txt_Put_Blank_UDec(r, t->tick);
  // A constant column: an all-zero report reads "DBTT 0 1 0 0".
  Txt_Put_Blank_UDec(r, 1);
  Txt_Put_Blank_UDec(r, t->value);
  Txt_Put_Blank_UDec(r, t->word);
  Dbg_End_Line(r, s);
}

void Dbg_Put_DBAA(TextRing* r, const DbgChanProg* p, const SbasGeoSel* geo) {
  // geo may be null. A PRN outside 120-138 counts as no GEO, which removes its row, its place in
  // the count and its entry in list 0 together.
  const bool has_geo = geo != nullptr && geo->prn >= 120 && geo->prn <= 138;
  int active = 0, highest = -1;
  for (int ch = 0; ch < kDspChannels; ++ch) {
    if (p->active[ch] == 0) continue;
    ++active;
    highest = ch;
  }
  uint8_t* s = Dbg_Begin_Line(r, "DBAA");
  Txt_Put_Blank_Dec(r, 1);
  Txt_Put_Blank_Dec(r, p->header.freq_offset);
  Txt_Put_Blank_Dec(r, p->header.window);
  // Time and value20 print as 0 when no channel is active, whatever the header holds; the
  // frequency offset and window are printed either way.
  Txt_Put_Blank_UDec(r, highest >= 0 ? p->header.time : 0);
  Txt_Put_Dec7(r, highest >= 0 ? I32(p->header.value20) : 0);
  // Equals the number of AASV lines that follow, the GEO line included.
  Txt_Put_Blank_Dec(r, active + (has_geo ? 1 : 0));
  Dbg_End_Line(r, s);
  for (int ch = 0; ch < kDspChannels; ++ch) {
    if (p->active[ch] == 0) continue;
    const DspChanAssign& a = p->entries[ch];
    s = Dbg_Begin_Line(r, "AASV");
    Txt_Put_Dec3(r, a.sv);
    Txt_Put_Dec8(r, I32(a.code_phase));
    Txt_Put_Dec7(r, a.doppler);
    Txt_Put_Blank_Dec(r, a.window);
    Txt_Put_Blank_Dec(r, a.dwell);
    // The mode is split into bit 7 and the low seven bits: 0x85 prints as 1 and 5.
    Txt_Put_Dec2(r, a.mode >> 7);
    Txt_Put_Dec2(r, a.mode & 0x7F);
    Txt_Put_Blank(r);
    Txt_Put_Hex4(r, a.flags);
    Dbg_End_Line(r, s);
  }
  if (has_geo) {
    s = Dbg_Begin_Line(r, "AASV");
    // One position wider than the channel rows, because a three-digit PRN would fill a Dec3 field
    // and touch the tag.
    Txt_Put_Dec4(r, geo->prn);
    Txt_Put_Dec8(r, geo->code_phase);
    Txt_Put_Dec7(r, geo->doppler);
    Txt_Put_Blank_Dec(r, geo->window);
    Txt_Put_Blank_Dec(r, geo->dwell);
    Txt_Put_Dec2(r, geo->live);
    Txt_Put_Dec2(r, 0);
    Txt_Put_Blank(r);
    Txt_Put_Hex4(r, 0);
    Dbg_End_Line(r, s);
  }
  for (int list = 0; list < 2; ++list) {
    // Held to the 32 places of the list array, so a larger count cannot read past it.
    const int n = p->list_count[list] < 32 ? p->list_count[list] : 32;
    s = Dbg_Begin_Line(r, list == 0 ? "AAVZ 0" : "AAVZ 1");
    // The GEO is put ahead of the stored entries of list 0 and raises the printed count by one, so
    // a full list announces 33.
    const bool geo_here = list == 0 && has_geo;
    Txt_Put_Dec3(r, n + (geo_here ? 1 : 0));
    if (geo_here) Txt_Put_Blank_Dec(r, geo->prn);
    for (int i = 0; i < n; ++i) Txt_Put_Blank_Dec(r, p->lists[list][i]);
    Dbg_End_Line(r, s);
  }
}

void Dbg_Put_DBCR(TextRing* r, uint32_t mask) {
  // The blank belongs to the tag because Hex8 adds none of its own; it is summed like any other
  // character.
  uint8_t* s = Dbg_Begin_Line(r, "DBCR ");
  Txt_Put_Hex8(r, mask);
  Dbg_End_Line(r, s);
}

void Dbg_Put_DSPTP(TextRing* r, const uint8_t ch48[10]) {
  uint8_t* s = Dbg_Begin_Line(r, "DSPTP");
  Txt_Put_Blank(r);
  // Byte 6 comes before byte 5; the other bytes of the block are not printed.
  Txt_Put_HexW2(r, ch48[6]);
  Txt_Put_Blank(r);
  Txt_Put_HexW2(r, ch48[5]);
  Dbg_End_Line(r, s);
}

void Dbg_Put_PNVQ710(TextRing* r, int sv, const RawEphRecord* eph) {
  uint8_t* s = Dbg_Begin_Sentence(r, "PNVQ710,");
  // The SV number is hexadecimal here, so SV 20 prints as 14. The other sentences use decimal.
  Txt_Put_Hex2(r, static_cast<uint32_t>(sv));
  for (uint32_t w : eph->eph.words) {
    Txt_Put_Comma(r);
    // Only the low 24 bits of each word are printed, always as six digits.
    Txt_Put_Hex6(r, w & 0xFFFFFF);
  }
  Dbg_End_Sentence(r, s);
}

void Dbg_Put_PNVQDBG(TextRing* r, uint32_t tick) {
  uint8_t* s = Dbg_Begin_Sentence(r, "PNVQDBG,");
  // From 1000000000 up a tick has exactly ten digits and may exceed the int32_t range, as
  // 3000000000 does, so it goes to the unsigned writer.
  if (tick < 1000000000u) {
    Txt_Put_Dec(r, I32(tick));
  } else {
    Txt_Put_UDec10(r, tick);
  }
  Txt_Put_Comma(r);
  // Each flag, code and value is followed by a comma, the last one too, so the body ends in a
  // comma before '*'.
  for (int i = 0; i < kDbgFlags; ++i) {
    Txt_Put_Dec(r, Dbg_Get_Flag(i));
    Txt_Put_Comma(r);
  }
  for (int i = 0; i < kDbgCodes; ++i) {
    Txt_Put_Dec4(r, Dbg_Get_Code(i));
    Txt_Put_Comma(r);
  }
  for (int i = 0; i < kDbgEpochValues; ++i) {
    // The bounds are tested before the cast because converting an out-of-range float is undefined.
    // NaN fails both tests and v == v, and so prints as 0.
    const float v = Dbg_Get_Value(i);
    // Truncated toward zero; out-of-range values print at the 32-bit bounds.
    const int32_t t = v >= 2147483647.0f    ? INT32_MAX
                      : v <= -2147483648.0f ? INT32_MIN
                      : v == v              ? static_cast<int32_t>(v)
                                            : 0;
    // The integer is shown as ten-thousandths: 1.9 truncates to 1 and prints as 0.0001, -12.0
    // prints as -0.0012.
    Txt_Put_Fix4(r, t);
    Txt_Put_Comma(r);
  }
  Dbg_End_Sentence(r, s);
}

void Dbg_Put_PNVQDB2(TextRing* r) {
  uint8_t* s = Dbg_Begin_Sentence(r, "PNVQDB2,");
  for (int i = 0; i < kDbgWords; ++i) {
    Txt_Put_Hex4(r, Dbg_Get_Word(i));
    Txt_Put_Comma(r);
  }
  // Continues where PNVQDBG stops, so the two sentences together print each value register once.
  for (int i = kDbgEpochValues; i < kDbgValues; ++i) {
    // Rounded to hundredths, where PNVQDBG truncates: 12.345 becomes 1235 and prints as 0012.35.
    // The 64-bit result is then held to the int32_t range for the writer.
    const int64_t v = Math_Round_Float_Scaled(Dbg_Get_Value(i), 2);
    const int32_t c = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    Txt_Put_Fix7_2(r, c);
    Txt_Put_Comma(r);
  }
  Dbg_End_Sentence(r, s);
}

void Dbg_Put_PNVQEPH(TextRing* r, const DbgNavStates* nav) {
  int count = 0;
  // Must accept the same states as the loop below, or the leading count would not match the list.
  // A state of 3, for example, is left out of both.
  for (uint8_t st : nav->eph_state) count += st == 1 || st == 2;
  uint8_t* s = Dbg_Begin_Sentence(r, "PNVQEPH,");
  Txt_Put_Dec(r, count);
  for (int i = 0; i < 32; ++i) {
    if (nav->eph_state[i] == 1) {
      Txt_Put_Comma(r);
      Txt_Put_Dec(r, i + 1);
    } else if (nav->eph_state[i] == 2) {
      Txt_Put_Comma(r);
      // An extended ephemeris is marked by the minus sign, and the point separates SV from age: SV
      // 5 at 3 hours reads "-5.3".
      Txt_Put_Char(r, '-');
      Txt_Put_Dec(r, i + 1);
      Txt_Put_Char(r, '.');
      Txt_Put_Dec(r, nav->eph_age[i]);
    }
  }
  Dbg_End_Sentence(r, s);
}

void Dbg_Put_PNVQALM(TextRing* r, const DbgNavStates* nav) {
  int count = 0;
  // Any non-zero state counts here, unlike the ephemeris sentence.
  for (uint8_t st : nav->alm_state) count += st != 0;
  uint8_t* s = Dbg_Begin_Sentence(r, "PNVQALM,");
  Txt_Put_Dec(r, count);
  for (int i = 0; i < 32; ++i) {
    if (nav->alm_state[i] == 0) continue;
    Txt_Put_Comma(r);
    Txt_Put_Dec(r, i + 1);
  }
  Dbg_End_Sentence(r, s);
}

void Dbg_Put_MMAN(TextRing* r, const uint8_t change_kind[32]) {
  int count = 0;
  for (int i = 0; i < 32; ++i) count += change_kind[i] != 0;
  uint8_t* s = Dbg_Begin_Line(r, "MMAN");
  Txt_Put_Dec3(r, count);
  // All 32 kinds are printed, zeros included, so the position gives the SV.
  for (int i = 0; i < 32; ++i) Txt_Put_Dec3(r, change_kind[i]);
  Dbg_End_Line(r, s);
}

void Dbg_Put_DORB(TextRing* r, int first, int last, const uint8_t aid_eph_state[32],
                  const PackedEphShort ext_records[32], const DbgNavStates* nav) {
  // The range may reach outside 1-32; such numbers are skipped before any array is indexed.
  for (int sv = first; sv <= last && sv <= 32; ++sv) {
    // Bit 7 of the state is ignored, so 0x82 qualifies as well as 2.
    if (sv < 1 || (aid_eph_state[sv - 1] & 0x7F) != 2) continue;
    const uint8_t* rec = ext_records[sv - 1].bytes;
    uint8_t* s = Dbg_Begin_Line(r, "DORB");
    Txt_Put_Blank(r);
    Txt_Put_Dec(r, 1);
    Txt_Put_Blank(r);
    Txt_Put_Dec02(r, sv);
    Txt_Put_Blank(r);
    Txt_Put_Dec(r, nav->eph_age[sv - 1]);
    for (int group = 0; group < 3; ++group) {
      Txt_Put_Blank(r);
      // The groups cover bytes 4-23, 24-43 and 44-63, 120 digits in all; the first four bytes of
      // the record are not shown.
      for (int k = 0; k < 20; ++k) Txt_Put_Hex2(r, rec[4 + 20 * group + k]);
    }
    Dbg_End_Line(r, s);
  }
}

// The search includes sv itself, so a caller stepping through the SVs passes the one after the
// last result, and 1 after 32.
int Dbg_Next_Eph_SV(const uint8_t eph_state[32], int sv) {
  if (sv < 1 || sv > 32) return 0;
  for (int k = 0; k < 32; ++k) {
    // Wraps past 32: from 21, k = 12 gives SV 1 and k = 14 gives SV 3. With 32 steps each SV is
    // looked at once.
    const int s = sv + k > 32 ? sv + k - 32 : sv + k;
    if (eph_state[s - 1] != 0) return s;
  }
  return 0;
}
