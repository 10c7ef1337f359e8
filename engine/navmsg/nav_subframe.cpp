/*
 * Reads fields straight out of received subframe words and converts stored ephemeris and almanac
 * records to and from byte arrays. The packed layouts are little-endian on any host: four bytes of
 * gps_seconds, two of week for an almanac, then three bytes per word. Each unpack function has to
 * use the same offsets as its pack partner, and the short pair also shares kShortWords, so a
 * change on one side must be made on the other.
 */
#include "engine/navmsg/nav_subframe.h"

#include "engine/timegeo/gps_time.h"
#include "engine/base/nav_bits.h"

int32_t Nav_Get_Subframe_ID(const SubframeWords* sf) { return static_cast<int32_t>(Nav_Bits_U(sf->words[1], 2, 3)); }

// The field counts units of 6 s: a raw 57600 gives 345600 s.
int32_t Nav_Get_HOW_TOW(const SubframeWords* sf) { return static_cast<int32_t>(Nav_Bits_U(sf->words[1], 7, 17)) * 6; }

int32_t Nav_Get_Data_ID(const SubframeWords* sf) { return static_cast<int32_t>(Nav_Bits_U(sf->words[2], 22, 2)); }

int32_t Nav_Get_Page_SV_ID(const SubframeWords* sf) { return static_cast<int32_t>(Nav_Bits_U(sf->words[2], 16, 6)); }

// The value is 8 bits wide in subframes 1 to 3, at a different word in each, so the 256 returned
// otherwise can never match a real one.
int32_t Nav_Get_IOD(const SubframeWords* sf) {
  switch (Nav_Get_Subframe_ID(sf)) {
    case 1:
      return static_cast<int32_t>(Nav_Bits_U(sf->words[7], 16, 8));
    case 2:
      return static_cast<int32_t>(Nav_Bits_U(sf->words[2], 16, 8));
    case 3:
      return static_cast<int32_t>(Nav_Bits_U(sf->words[9], 16, 8));
    default:
      return 256;
  }
}

// The message carries the week modulo 1024, so week 1590 arrives as 566 and needs ref_week to
// recover the lost multiple.
int32_t Nav_Get_Full_Week(const SubframeWords* sf1, int32_t ref_week) {
  return Time_Resolve_Week(static_cast<int32_t>(Nav_Bits_U(sf1->words[2], 14, 10)), ref_week);
}

namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Bits 24 to 31 of v are dropped, so a word comes back from Get24 with a zero top byte.
void Put24(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

// Word indices of the short form: subframe 1 words 3 and 8-10, subframes 2-3 words 3-10.
constexpr int32_t kShortWords[20] = {0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

}  // namespace

void Nav_Pack_Eph_Words(const RawEphRecord* rec, PackedEph* out) {
  Put32(out->bytes, static_cast<uint32_t>(rec->gps_seconds));
  // Word i starts at byte 4 + 3 * i, so word 23 ends at byte 75 and 76 bytes are written.
  for (int i = 0; i < 24; ++i) Put24(out->bytes + 4 + 3 * i, rec->eph.words[i]);
}

void Nav_Unpack_Eph_Words(const PackedEph* in, RawEphRecord* rec) {
  rec->gps_seconds = static_cast<int32_t>(Get32(in->bytes));
  for (int i = 0; i < 24; ++i) rec->eph.words[i] = Get24(in->bytes + 4 + 3 * i);
}

void Nav_Pack_Eph_Short(const RawEphRecord* rec, PackedEphShort* out) {
  Put32(out->bytes, static_cast<uint32_t>(rec->gps_seconds));
  for (int i = 0; i < 20; ++i) Put24(out->bytes + 4 + 3 * i, rec->eph.words[kShortWords[i]]);
}

void Nav_Unpack_Eph_Short(const PackedEphShort* in, RawEphRecord* rec) {
  rec->gps_seconds = static_cast<int32_t>(Get32(in->bytes));
  // The four words the short form omits, indices 1 to 4, must read as zero and not as what rec
  // held before.
  for (int i = 0; i < 24; ++i) rec->eph.words[i] = 0;
  for (int i = 0; i < 20; ++i) rec->eph.words[kShortWords[i]] = Get24(in->bytes + 4 + 3 * i);
}

void Nav_Pack_Alm_Words(const RawAlmRecord* rec, PackedAlm* out) {
  Put32(out->bytes, static_cast<uint32_t>(rec->gps_seconds));
  // Going through uint16_t keeps a negative week intact in both directions. Week 1590 is 0x0636
  // and is stored as 0x36, 0x06.
  out->bytes[4] = static_cast<uint8_t>(static_cast<uint16_t>(rec->week));
  out->bytes[5] = static_cast<uint8_t>(static_cast<uint16_t>(rec->week) >> 8);
  for (int i = 0; i < 8; ++i) Put24(out->bytes + 6 + 3 * i, rec->words[i]);
}

void Nav_Unpack_Alm_Words(const PackedAlm* in, RawAlmRecord* rec) {
  rec->gps_seconds = static_cast<int32_t>(Get32(in->bytes));
  // The packed form has no room for this field, so its value is lost on a round trip.
  rec->reserved = 0;
  rec->week = static_cast<int16_t>(static_cast<uint16_t>(in->bytes[4] | (in->bytes[5] << 8)));
  for (int i = 0; i < 8; ++i) rec->words[i] = Get24(in->bytes + 6 + 3 * i);
}
