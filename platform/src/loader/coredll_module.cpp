/*
 * Builds a CoreDll.Dll module that exports only the power and input panel functions switched on by
 * the caller, then installs it under \Windows, so that GetProcAddress fails for those left out.
 */
#include <string>

#include "ce/power.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/coredll.h"
#include "ce/sip.h"

namespace ce::sim {

bool InstallCoreDll(Device& device, const CoreDllExports& exports) {
  ModuleSpec spec;
  spec.fileName = "CoreDll.Dll";
  if (exports.powerStatusEx) spec.exports.push_back(CE_EXPORT(GetSystemPowerStatusEx));
  if (exports.powerStatusEx2) spec.exports.push_back(CE_EXPORT(GetSystemPowerStatusEx2));
  if (exports.sipShowIm) spec.exports.push_back(CE_EXPORT(SipShowIM));
  if (exports.sipGetInfo) spec.exports.push_back(CE_EXPORT(SipGetInfo));
  return InstallModule(device, u"\\Windows\\CoreDll.Dll", std::move(spec));
}

}  // namespace ce::sim
