// The non-volatile image: the exact bytes of "nvqgps.dat", kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/store/nv_layout.h"

struct NvImage {
  uint8_t bytes[nvl::kImageSize];
};
static_assert(sizeof(NvImage) == 7752);

// Pointer to a record inside the image.
inline uint8_t* Nv_Record(NvImage* nv, nvl::Region r) { return nv->bytes + r.offset; }
inline const uint8_t* Nv_Record(const NvImage* nv, nvl::Region r) { return nv->bytes + r.offset; }

// Checksum of a record of n bytes (n counts the checksum word itself).
uint32_t Nv_Calc_Checksum(const uint8_t* record, uint32_t n);
void Nv_Seal_Record(uint8_t* record, uint32_t n);
int Nv_Check_Record(const uint8_t* record, uint32_t n);
void Nv_Invalidate_Record(uint8_t* record);

inline void Nv_Seal(NvImage* nv, nvl::Region r) { Nv_Seal_Record(Nv_Record(nv, r), r.size); }
inline int Nv_Check(const NvImage* nv, nvl::Region r) { return Nv_Check_Record(Nv_Record(nv, r), r.size); }
inline void Nv_Invalidate(NvImage* nv, nvl::Region r) { Nv_Invalidate_Record(Nv_Record(nv, r)); }

// 1 when a GPS-seconds stamp is 0 or within GPS weeks 1024 .. kGpsWeekMaxValid - 1.
int Nv_Time_Valid(uint32_t stamp);

void Nv_Clear_All(NvImage* nv);

// Takes the bytes read from the file: anything but a complete image of this version gives a
// fully cleared image; a damaged record (neither sealed nor marked invalid) is marked invalid
// with the records bound to it, the others are kept. Leaves the version sealed, the size word
// 7752 and the dirty word 0.
void Nv_Load_From_Bytes(NvImage* nv, const uint8_t* data, size_t count);

void Nv_Apply_Clear_Requests(NvImage* nv);
void Nv_Clear_For_Warm(NvImage* nv);
void Nv_Clear_For_Cold(NvImage* nv);
void Nv_Clear_Week_TOW(NvImage* nv);

// Clear-request words, by their image offset.
void Nv_Set_Clear_Request(NvImage* nv, uint32_t word_offset);
uint32_t Nv_Get_Clear_Request(const NvImage* nv, uint32_t word_offset);
