// Almanac pages and SV health pages.
#pragma once
#include <cstdint>
#include "engine/base/nav_records.h"

// 1 when sqrt A lies in 4000..7000, else 0 (the record is filled either way).
int32_t Nav_Decode_Alm_Words(const RawAlmRecord* rec, SvAlmanac* alm);
// 1 when a 5-bit signal-health code is usable.
int32_t Nav_Is_Health_OK(uint32_t code5);
int32_t Nav_Is_Alm_Health_OK(const RawAlmRecord* rec);
// toa byte (bits 23-16 of page word 4).
int32_t Nav_Get_Alm_Byte14(const RawAlmRecord* rec);
int32_t Nav_Get_Page_Byte14(const SubframeWords* sf);
// Subframe 5 page 25: usable bytes of SVs 1-24.
void Nav_Decode_Health_1_24(const SubframeWords* sf, uint8_t usable[24]);
// Subframe 4 page 25: usable bytes of SVs 25-32.
void Nav_Decode_Health_25_32(const SubframeWords* sf, uint8_t usable[8]);
