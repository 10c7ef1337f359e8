#include "engine/solution/pos_settle_grade.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_epoch_work.h"

// Ranges a position solution takes: three coordinates and the clock.
constexpr int kPosSolvedStates = 4;

float Pos_Range_Scale(const KfMeasSet& ranges) {
  int kept = 0, set_aside = 0;
  double sum = 0.0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    if (!(ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR)) {
      ++set_aside;
      continue;
    }
    ++kept;
    sum += static_cast<double>(ranges.postfit_res[ch]) * ranges.postfit_res[ch];
  }
  if (set_aside > 0 && kept < POS_RANGES_CHECKING) return std::nanf("");
  if (kept <= kPosSolvedStates) return 0.0f;
  return static_cast<float>(std::sqrt(sum / (kept - kPosSolvedStates)));
}

bool Pos_Jump_Checked(float corr_m, float hdop, const KfMeasSet& ranges) {
  if (corr_m <= POS_JUMP_OVER_CLAIM * POS_CLAIM_PER_HDOP * hdop) return true;
  int used = 0, kept = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    ++used;
    if (ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR) ++kept;
  }
  return kept > kPosSolvedStates && kept == used;
}

bool Pos_Filter_Bears_Out(float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread) {
  // Written so that an unknown (NaN) figure never bears a fix out.
  if (!(speed_sd <= POS_SETTLED_SPEED_SD)) return false;
  if (POS_CLAIM_PER_HDOP * hdop > POS_MOST_OFF_M && !(speed_sd <= POS_CARRIED_SPEED_SD)) return false;
  if (!(resid_scale <= POS_RESID_OVER_CLAIM * POS_CLAIM_PER_HDOP)) return false;
  if (spread == kPosSpreadNotWeighed) return true;
  const float over = spread == kPosSpreadStart ? POS_START_SPREAD_OVER_CLAIM : POS_SPREAD_OVER_CLAIM;
  return pos_sd <= over * POS_CLAIM_PER_HDOP * hdop;
}

int Pos_Grade_Settled(int grade, float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread,
                      uint8_t* unsettled) {
  if (grade < POS_GRADE_FIX_MIN) return grade;
  if (!Pos_Filter_Bears_Out(pos_sd, speed_sd, resid_scale, hdop, spread)) {
    *unsettled = POS_SETTLE_EPOCHS;
    return POS_GRADE_DOUBTED;
  }
  if (*unsettled == 0) return grade;
  --*unsettled;
  return POS_GRADE_DOUBTED;
}
