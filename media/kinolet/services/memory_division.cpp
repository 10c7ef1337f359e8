/*
 * Loads the division limits and the on switch from the registry through TheRegMng, with a default
 * for each; Restore treats a saved_ of 0 as no division.
 */
#include "media/kinolet/services/memory_division.h"

#include "ce/storage.h"
#include "media/kinolet/services/reg_mng.h"

namespace kinolet {

CMemoryDivision::CMemoryDivision() {
  CRegMng& reg = TheRegMng();
  maximum_ = reg.GetIntValue(410, 2048);
  step_ = reg.GetIntValue(411, 64);
  minimum_ = reg.GetIntValue(412, 256);
  enabled_ = reg.GetIntValue(413, 1) > 0;
}

bool CMemoryDivision::Restore() {
  if (!enabled_ || saved_ == 0) return false;
  return ce::SetSystemMemoryDivision(saved_) == ce::SYSMEM_CHANGED;
}

}  // namespace kinolet
