// The software input panel: shown and hidden by SipShowIM.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr DWORD SIPF_OFF = 0x00000000u;
inline constexpr DWORD SIPF_ON = 0x00000001u;

// FALSE for flags other than SIPF_ON and SIPF_OFF.
BOOL SipShowIM(DWORD flags);

}  // namespace ce

namespace ce::sim {

class Device;

// Whether the panel is shown, and how many calls changed it (for tests and tools).
bool SipPanelShown(Device& device);
int SipPanelChanges(Device& device);

}  // namespace ce::sim
