#include "engine/store/nv_image.h"
#include "engine/timegeo/gps_time.h"

#include <cstring>
#include <initializer_list>

#include "engine/base/le_bytes.h"

using namespace nvl;

uint32_t Nv_Calc_Checksum(const uint8_t* record, uint32_t n) {
  uint16_t r = 55665;
  uint32_t sum = 0;
  for (uint32_t i = 4; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(record[i] ^ (r >> 8));
    sum += c;
    r = static_cast<uint16_t>((r + c) * 52845u + 22719u);
  }
  return sum;
}

void Nv_Seal_Record(uint8_t* record, uint32_t n) { Le_Put_U32(record, Nv_Calc_Checksum(record, n)); }

int Nv_Check_Record(const uint8_t* record, uint32_t n) {
  return Le_Get_U32(record) == Nv_Calc_Checksum(record, n) ? 1 : 0;
}

void Nv_Invalidate_Record(uint8_t* record) { Le_Put_U32(record, kInvalidChk); }

int Nv_Time_Valid(uint32_t stamp) {
  return (stamp == 0 || (stamp >= kGpsSecondsNoTime && stamp < kGpsSecondsMaxValid)) ? 1 : 0;
}

void Nv_Clear_All(NvImage* nv) {
  std::memset(nv->bytes, 0xFF, sizeof nv->bytes);
  for (Region r : kSealedRecords) Nv_Invalidate(nv, r);
  Nv_Invalidate(nv, kEphInvalidMask);
  for (int sv = 1; sv <= 32; ++sv) {
    Nv_Invalidate(nv, Eph(sv));
    Nv_Invalidate(nv, Alm(sv));
  }
}

namespace {

// A record that is neither sealed nor marked invalid: its bytes changed after they were written.
bool Damaged(const NvImage* nv, Region r) { return !Nv_Check(nv, r) && Le_Get_U32(Nv_Record(nv, r)) != kInvalidChk; }

// Every record the engine writes is either sealed or marked invalid, so one that is neither shows
// a damaged file. Its own check refuses that record, but what is left beside it (a time without
// the position and ephemerides it came with, say) is a state the engine never stores itself.
bool AnyRecordDamaged(const NvImage* nv) {
  for (Region r : kSealedRecords) {
    if (Damaged(nv, r)) return true;
  }
  for (int sv = 1; sv <= 32; ++sv) {
    if (Damaged(nv, Eph(sv)) || Damaged(nv, Alm(sv))) return true;
  }
  return false;
}

}  // namespace

void Nv_Load_From_Bytes(NvImage* nv, const uint8_t* data, size_t count) {
  if (data != nullptr && count == kImageSize) {
    std::memcpy(nv->bytes, data, kImageSize);
  } else {
    Nv_Clear_All(nv);
  }
  if (Le_Get_U32(Nv_Record(nv, kSizeWord)) != kImageSize || Le_Get_U32(Nv_Record(nv, kDirty)) != 0 ||
      AnyRecordDamaged(nv)) {
    Nv_Clear_All(nv);
  }
  uint8_t* version = Nv_Record(nv, kVersion);
  if (!Nv_Check(nv, kVersion) || Le_Get_U32(version + 4) != 0 || Le_Get_U32(version + 8) != kVersionNumber) {
    Nv_Clear_All(nv);
  }
  Le_Put_U32(version + 4, 0);
  Le_Put_U32(version + 8, kVersionNumber);
  Nv_Seal(nv, kVersion);
  Le_Put_U32(Nv_Record(nv, kSizeWord), kImageSize);
  Le_Put_U32(Nv_Record(nv, kDirty), 0);
}

void Nv_Set_Clear_Request(NvImage* nv, uint32_t word_offset) {
  if (word_offset >= kClearRequests.offset && word_offset + 4 <= kClearRequests.offset + kClearRequests.size &&
      (word_offset & 3u) == 0) {
    Le_Put_U32(nv->bytes + word_offset, kClearRequestMagic);
  }
}

uint32_t Nv_Get_Clear_Request(const NvImage* nv, uint32_t word_offset) {
  if (word_offset < kClearRequests.offset || word_offset + 4 > kClearRequests.offset + kClearRequests.size) {
    return 0;
  }
  return Le_Get_U32(nv->bytes + word_offset);
}

namespace {

void Invalidate_All_Almanacs(NvImage* nv) {
  for (int sv = 1; sv <= 32; ++sv) Nv_Invalidate(nv, Alm(sv));
}

void Invalidate_Cold_Records(NvImage* nv) {
  for (Region r : {kPosition, kWeek, kWeekTime, kIono, kUtc, kSvUsable, kFixRate}) Nv_Invalidate(nv, r);
}

}  // namespace

void Nv_Apply_Clear_Requests(NvImage* nv) {
  auto requested = [nv](uint32_t off) { return Le_Get_U32(nv->bytes + off) == kClearRequestMagic; };
  if (requested(0x0008)) Nv_Clear_All(nv);
  if (requested(0x000C)) Nv_Invalidate(nv, kPosition);
  if (requested(0x0010)) {
    for (Region r : {kWeek, kWeekTime, kClockSet}) Nv_Invalidate(nv, r);
  }
  if (requested(0x0014)) {
    for (Region r : {kFixTime, kSvList, kLastFix}) Nv_Invalidate(nv, r);
  }
  if (requested(0x0018)) Nv_Invalidate(nv, kClockDrift);
  if (requested(0x001C)) Nv_Invalidate(nv, kSbasGeo);
  if (requested(0x0020)) Invalidate_Cold_Records(nv);
  if (requested(0x0024)) Invalidate_All_Almanacs(nv);
  if (requested(0x0028)) Le_Put_U32(Nv_Record(nv, kEphInvalidMask), 0xFFFFFFFFu);
  if (requested(0x002C)) {
    for (Region r : {kIono, kFixSummary, kPosition, kWeek, kWeekTime, kClockSet}) Nv_Invalidate(nv, r);
    Le_Put_U32(Nv_Record(nv, kEphInvalidMask), 0xFFFFFFFFu);
    Invalidate_All_Almanacs(nv);
  }
  std::memset(Nv_Record(nv, kClearRequests), 0, kClearRequests.size);
}

void Nv_Clear_For_Warm(NvImage* nv) {
  Le_Put_U32(Nv_Record(nv, kEphInvalidMask), 0xFFFFFFFFu);
  Nv_Set_Clear_Request(nv, 0x0028);
}

void Nv_Clear_For_Cold(NvImage* nv) {
  Invalidate_Cold_Records(nv);
  Nv_Set_Clear_Request(nv, 0x0020);
}

void Nv_Clear_Week_TOW(NvImage* nv) { Nv_Invalidate(nv, kWeekTime); }
