// Fills the SBAS stage's and GEO selection's input views from the engine's
// records: the fix, the satellite states, the az/el table, the received SBAS
// messages, the raw channel report and the settings.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_geo_pos.h"
#include "engine/sbas/sbas_geo_sel.h"
#include "engine/sbas/sbas_stage.h"

struct NavFix;
struct SvStateTable;
struct SvAzElTable;
struct DspSbasMsgSet;
struct DspChanRaw;
struct EngineSettings;
struct NvSbasGeo;

// Fix time of week on the receiver clock and as GPS time (s of week, 0-604800).
void Sbas_Fill_Fix_View(const NavFix& fix, SbasFixView* out);

// Per-SV IODE, position and source from the state table, ephemeris state (by
// SV - 1; null = none held) and the whole-degree elevation and azimuth.
void Sbas_Fill_Sv_View(const SvStateTable& states, const uint8_t* eph_state, const SvAzElTable& az_el, SbasSvView* out);

// The messages handed over this epoch; a count above 3 is cut to 3.
void Sbas_Fill_Msg_Batch(const DspSbasMsgSet& set, SbasMsgBatch* out);

// Channel status entries of the raw report; `tick` is the report's time.
// geo_report: the baseband's 10-byte GEO status block (PRN at byte 2, 16-bit
// count at bytes 3-4), or null when no new one arrived.
void Sbas_Fill_Chan_Raw_View(const DspChanRaw& raw, uint32_t tick, const uint8_t* geo_report, SbasChanRawView* out);

void Sbas_Fill_Geo_Settings(const EngineSettings& set, SbasGeoSettings* out);

// GEO record of the non-volatile store <-> the selection's form (the three
// rates travel as the bit patterns of their floats). From the record: 1, or 0
// (output zeroed) when a value is not a finite number.
int Sbas_Nv_Geo_From_Record(const NvSbasGeo& rec, SbasNvGeo* out);
void Sbas_Nv_Geo_To_Record(uint8_t prn, uint32_t stamp, const double pos[3], const float vel[3], NvSbasGeo* out);
