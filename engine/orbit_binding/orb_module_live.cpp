// The module as the engine program reaches it: the host's entry-point table bound to one
// module state per engine process.
#include <memory>

#include "ce/sim/process_local.h"
#include "engine/store/orb_module.h"
#include "engine/orbit_binding/orb_device_files.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_pass.h"

namespace {

struct OrbHome {
  std::unique_ptr<OrbContext> ctx;
  OrbHome() : ctx(std::make_unique<OrbContext>()) { ctx->files.open = Orb_Open_Device_File; }
};

// One module state per engine process (its two threads share it).
ce::sim::ProcessOrHostThreadLocal<OrbHome> g_orb;

OrbContext& Ctx() { return *g_orb.Get().ctx; }

int Live_Set_Path(const char* directory) { return Orb_Set_Path(Ctx(), directory); }
int Live_Init() { return Orb_Init(Ctx()); }
int Live_Put_Eph(int sv, const RawEphWords* words) {
  return words != nullptr ? Orb_Put_Eph(Ctx(), sv, words->words) : 0;
}
int Live_Due_Count(int week, int tow_s) { return Orb_Get_Due_Count(Ctx(), week, tow_s); }
int Live_Run_Step(int week, int tow_s) { return Orb_Run_Step(Ctx(), week, tow_s); }
int Live_Get_Avail(int week, int tow_s, uint8_t avail[32]) { return Orb_Get_Avail(Ctx(), week, tow_s, avail); }
int Live_Get_Ext_Eph(int sv, int week, int tow_s, uint8_t record[48]) {
  return Orb_Get_Ext_Eph(Ctx(), sv, week, tow_s, record);
}

constexpr OrbModule kLive{Live_Set_Path, Live_Init,      Live_Put_Eph,    Live_Due_Count,
                          Live_Run_Step, Live_Get_Avail, Live_Get_Ext_Eph};

}  // namespace

const OrbModule* Orb_Live_Module() { return &kLive; }
