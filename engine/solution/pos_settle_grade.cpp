#include "engine/solution/pos_settle_grade.h"

bool Pos_Filter_Bears_Out(float pos_sd, float speed_sd, float resid_scale, float hdop, bool with_position) {
  // Written so that an unknown (NaN) figure never bears a fix out.
  if (!(speed_sd <= POS_SETTLED_SPEED_SD)) return false;
  if (!(resid_scale <= POS_RESID_OVER_CLAIM * POS_CLAIM_PER_HDOP)) return false;
  return !with_position || pos_sd <= POS_SPREAD_OVER_CLAIM * POS_CLAIM_PER_HDOP * hdop;
}

int Pos_Grade_Settled(int grade, float pos_sd, float speed_sd, float resid_scale, float hdop, bool with_position,
                      uint8_t* unsettled) {
  if (grade < POS_GRADE_FIX_MIN) return grade;
  if (!Pos_Filter_Bears_Out(pos_sd, speed_sd, resid_scale, hdop, with_position)) {
    *unsettled = POS_SETTLE_EPOCHS;
    return POS_GRADE_DOUBTED;
  }
  if (*unsettled == 0) return grade;
  --*unsettled;
  return POS_GRADE_DOUBTED;
}
