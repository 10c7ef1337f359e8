// Accessors of a received subframe and the packed forms of stored records.
#pragma once
#include <cstdint>
#include "engine/base/nav_records.h"

int32_t Nav_Get_Subframe_ID(const SubframeWords* sf);
int32_t Nav_Get_HOW_TOW(const SubframeWords* sf);  // s, of the next subframe
int32_t Nav_Get_Data_ID(const SubframeWords* sf);
int32_t Nav_Get_Page_SV_ID(const SubframeWords* sf);
int32_t Nav_Get_IOD(const SubframeWords* sf);  // 256 for subframes 4 and 5
// Full week of subframe 1's 10-bit week, resolved against a reference week.
int32_t Nav_Get_Full_Week(const SubframeWords* sf1, int32_t ref_week);

void Nav_Pack_Eph_Words(const RawEphRecord* rec, PackedEph* out);
void Nav_Unpack_Eph_Words(const PackedEph* in, RawEphRecord* rec);
void Nav_Pack_Eph_Short(const RawEphRecord* rec, PackedEphShort* out);
void Nav_Unpack_Eph_Short(const PackedEphShort* in, RawEphRecord* rec);
void Nav_Pack_Alm_Words(const RawAlmRecord* rec, PackedAlm* out);
void Nav_Unpack_Alm_Words(const PackedAlm* in, RawAlmRecord* rec);
