// Accessors of the records of the non-volatile image. Getters return 1 with the
// record's fields, 0 when its checksum fails, its stamp is not acceptable or the
// condition fails; setters return 1 when they stored.
#pragma once

#include <cstdint>

#include "engine/store/nv_image.h"
#include "engine/navmsg/eph_words.h"

int Nv_Get_User_Datum(const NvImage* nv, double out[5]);

int Nv_Get_Pos_LLH(const NvImage* nv, uint8_t* source, uint32_t* stamp, double* lat, double* lon, double* height);
int Nv_Set_Pos_LLH(NvImage* nv, int flag, uint8_t source, uint32_t stamp, double lat, double lon, double height);

struct NvLastFix {
  uint32_t stamp;
  float speed;
  double velocity[3];
  double drift;
};
int Nv_Get_Last_Fix(const NvImage* nv, NvLastFix* out);
int Nv_Set_Last_Fix(NvImage* nv, int flag, const NvLastFix* in);

int Nv_Get_Clk_Drift(const NvImage* nv, uint32_t* stamp, double* drift);
int Nv_Set_Clk_Drift(NvImage* nv, int flag, uint32_t stamp, double drift);

struct NvSbasGeo {
  uint8_t prn;
  uint32_t stamp;
  double value[3];
  uint32_t word[3];
};
int Nv_Get_Sbas_Geo(const NvImage* nv, uint8_t prn, NvSbasGeo* out);
int Nv_Set_Sbas_Geo(NvImage* nv, const NvSbasGeo* in);

int Nv_Get_Long_Eph_Time(const NvImage* nv, int sv, uint32_t* time);
int Nv_Set_Long_Eph_Time(NvImage* nv, int sv, uint32_t time);

int Nv_Get_SV_Masks(const NvImage* nv, uint32_t masks[3]);
int Nv_Set_SV_Masks(NvImage* nv, const uint32_t masks[3]);

int Nv_Set_Week_TOW(NvImage* nv, int week_flag, uint32_t value, uint32_t tick, int week, double tow);

struct NvFixTime {
  uint16_t week;
  double tow;
  uint32_t grade;
  uint32_t tick;
  double drift;
};
int Nv_Get_Fix_Time(const NvImage* nv, NvFixTime* out);
int Nv_Set_Fix_Time(NvImage* nv, int week, double tow, uint32_t grade, double correction, uint32_t tick, double drift);

struct NvSvList {
  int16_t week;
  double tow;
  int8_t count;
  uint8_t sv[16];
  uint8_t level[16];
};
int Nv_Get_SV_List(const NvImage* nv, NvSvList* out);
int Nv_Set_SV_List(NvImage* nv, int week, double tow, const uint8_t levels[32], const uint8_t flags[32]);

int Nv_Get_Clock_Set_Time(const NvImage* nv, int* week, uint32_t* seconds, uint32_t* value, double* extra);
int Nv_Set_Clock_Set_Time(NvImage* nv, int week, uint32_t seconds, uint32_t value, double extra);

int Nv_Get_Iono(const NvImage* nv, IonoParams* out);
int Nv_Set_Iono(NvImage* nv, const IonoParams* in);
int Nv_Get_UTC_Param(const NvImage* nv, UtcParams* out);
int Nv_Set_UTC_Param(NvImage* nv, const UtcParams* in);

// Byte forms of the ionosphere (12 bytes) and UTC (20 bytes) records.
void Nv_Encode_Iono(const IonoParams* in, uint8_t out[12]);
void Nv_Decode_Iono(const uint8_t in[12], IonoParams* out);
void Nv_Encode_UTC(const UtcParams* in, uint8_t out[20]);
void Nv_Decode_UTC(const uint8_t in[20], UtcParams* out);

int Nv_Get_SV_Usable(const NvImage* nv, uint8_t usable[32]);
int Nv_Set_SV_Usable(NvImage* nv, const uint8_t usable[32]);

uint32_t Nv_Get_Eph_Invalid_Mask(const NvImage* nv);
int Nv_Get_Eph(const NvImage* nv, int sv, RawEphRecord* out);
int Nv_Put_Eph(NvImage* nv, int sv, int clear, const RawEphRecord* in);
int Nv_Get_Eph_Clock(const NvImage* nv, int sv, double* ref_time, double* af1, double* af0);

int Nv_Get_Alm(const NvImage* nv, int sv, RawAlmRecord* out);
int Nv_Put_Alm(NvImage* nv, int sv, int clear, const RawAlmRecord* in);

int32_t Nv_Get_Host_Clock_Offset(const NvImage* nv);
void Nv_Set_Host_Clock_Offset(NvImage* nv, int32_t seconds);

// The navigation page record (its layout belongs to the page store).
uint8_t* Nv_Get_Page_Record(NvImage* nv);

// Signal-health verdict of a 5-bit health code: 1 usable.
int Nv_Health_OK(uint32_t health5);

// The 60-byte fix summary record (kept after its checksum word).
inline constexpr uint32_t kNvFixSummaryBytes = 60;
void Nv_Store_Fix_Summary(NvImage* nv, const uint8_t record[kNvFixSummaryBytes]);
// Clears out first; 1 with the record when it is valid.
int Nv_Load_Fix_Summary(const NvImage* nv, uint8_t out[kNvFixSummaryBytes]);
