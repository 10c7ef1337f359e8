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

// Every record the engine writes is either sealed or marked invalid, so one that is neither was
// damaged in the file. Its own check refuses it; what was stored with it and only holds together
// with it goes too, so that the engine never starts from a state it would not have stored itself
// (a fix's time and tick without the position it was made at, say). The rest is kept.
struct DamageRule {
  Region record;
  Region with[3];  // {0, 0}: none
};

constexpr DamageRule kDamageRules[] = {
    // The position goes with the time it was kept at: a fresh time without the position gives a
    // first fix far off (its search starts from the configured place as if it were known), and
    // the last fix's and the fix time's "recent fix" describe the lost position.
    {kPosition, {kClockSet, kLastFix, kFixTime}},
};

void ClearDamaged(NvImage* nv, Region r) {
  Nv_Invalidate(nv, r);
  for (const DamageRule& rule : kDamageRules) {
    if (rule.record.offset != r.offset) continue;
    for (Region with : rule.with) {
      if (with.size != 0) Nv_Invalidate(nv, with);
    }
  }
}

// Clears the damaged records and those bound to them; false when the image as a whole cannot be
// trusted (its version record is damaged).
bool ClearDamagedRecords(NvImage* nv) {
  if (Damaged(nv, kVersion)) return false;
  // A record cleared with another reads as marked invalid, not as damaged.
  for (Region r : kSealedRecords) {
    if (Damaged(nv, r)) ClearDamaged(nv, r);
  }
  for (int sv = 1; sv <= 32; ++sv) {
    if (Damaged(nv, Eph(sv))) Nv_Invalidate(nv, Eph(sv));
    if (Damaged(nv, Alm(sv))) Nv_Invalidate(nv, Alm(sv));
  }
  return true;
}

}  // namespace

void Nv_Load_From_Bytes(NvImage* nv, const uint8_t* data, size_t count) {
  if (data != nullptr && count == kImageSize) {
    std::memcpy(nv->bytes, data, kImageSize);
  } else {
    Nv_Clear_All(nv);
  }
  if (Le_Get_U32(Nv_Record(nv, kSizeWord)) != kImageSize || Le_Get_U32(Nv_Record(nv, kDirty)) != 0 ||
      !ClearDamagedRecords(nv)) {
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
