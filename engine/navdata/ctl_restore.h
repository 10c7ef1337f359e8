// Start of a run: the baseband-control state from the last run's fix time, SV list
// and last fix in the non-volatile store.
#pragma once
#include <cstdint>

struct DspCtlState;
struct EngineSettings;
struct NvImage;

// now: receiver time in GPS seconds, 0 when unknown. sbas_on: the engine's SBAS mode flag.
// Fills the restored values and the rest values of the control state and may set the dynamic
// mode of the settings; returns the channel-control level to send (2 with SBAS, else 0).
int32_t Ctl_Restore_From_Store(const NvImage* nv, int64_t now, uint8_t sbas_on, DspCtlState* ctl,
                               EngineSettings* settings);
