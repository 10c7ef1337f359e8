/*
 * Stands in for the prediction module with functions that do no prediction, fail to initialise and
 * offer no ephemerides.
 */
#include <cstring>

#include "engine/store/orb_module.h"

namespace {
int Absent_Set_Path(const char*) { return 1; }
int Absent_Init() { return 0; }
int Absent_Put_Eph(int, const RawEphWords*) { return 0; }
int Absent_Due_Count(int, int) { return 0; }
// Has to be non-zero: Orb_Run_Pass repeats the step for as long as it gets 0.
int Absent_Run_Step(int, int) { return 1; }
int Absent_Get_Avail(int, int, uint8_t avail[32]) {
  std::memset(avail, 0, 32);
  return 0;
}
int Absent_Get_Ext_Eph(int, int, int, uint8_t record[48]) {
  std::memset(record, 0, 48);
  return 0;
}
constexpr OrbModule kAbsent{Absent_Set_Path, Absent_Init,      Absent_Put_Eph,    Absent_Due_Count,
                            Absent_Run_Step, Absent_Get_Avail, Absent_Get_Ext_Eph};
}  // namespace

const OrbModule* Orb_Absent_Module() { return &kAbsent; }
