// Measurement report for the assistance layer, in the encodings of the GPS measurement
// information element of 3GPP TS 44.031.
#pragma once
#include <cstdint>

struct EngineContext;

constexpr int kMeasReportEntries = 16;
constexpr uint32_t kMeasReportTimeModulo = 14400000;  // ms
constexpr int32_t kMeasChipUnits = 1047552;           // 1023 chips in 1/1024 chip

struct MeasReportEntry {
  uint8_t sv;
  uint8_t cn0;           // dB-Hz; 0 when the clock check dropped the entry
  uint16_t whole_chips;  // 0-1022
  uint16_t frac_chips;   // 0-1023, 1/1024 chip
  int16_t doppler;       // 0.2 Hz
  uint8_t multipath;     // 0
  uint8_t rms_exp;       // 0-7
  uint8_t rms_mant;      // 0-7
};

struct MeasReport {
  uint8_t count;
  uint32_t tow_ms;  // time of week modulo 14400000 ms
  uint8_t time_valid;
  MeasReportEntry entries[kMeasReportEntries];
};

// Pseudorange RMS error r (0.1 mm) as exponent and mantissa.
void Host_Calc_RMS_Code(uint32_t r, uint8_t* exponent, uint8_t* mantissa);
// Time of week less the clock bias (s) as ms modulo 14400000.
uint32_t Host_Meas_Time_Ms(double tow, double clock_bias);
// Code phase p (1/1024 chip) brought into one code period and split into chips and fraction.
void Host_Split_Code_Phase(int64_t p, uint16_t* whole, uint16_t* frac);
// Measured code phase of a channel in 1/1024 chip within the code period.
int64_t Host_Chan_Code_Phase(int32_t chip_count, uint16_t code_frac);

// Fills out; 1 when at least min_count entries qualified and the fix check passed, else 0.
int Host_Build_Meas_Report(EngineContext* ctx, int min_count, MeasReport* out);
// The engine's report record and the link-table entry that fills it.
MeasReport* Host_Get_Meas_Report();
int Host_Build_Meas_Report_Link(EngineContext* ctx, int min_count);
