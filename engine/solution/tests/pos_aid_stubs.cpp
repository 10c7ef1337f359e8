// Test stand-ins for the aid steps built in another module: aids are never prepared or
// applied, except the time-tag pin, which is a plain unit-row update.
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_aid_steps.h"

// Supplies do-nothing bodies for the aid and three-satellite steps, so a test can run the solution
// without them. Functions with a result return 0, and the clock check clears both enable flags so
// that no earlier aid stays switched on. Only Kf_Update_State_Fixed does arithmetic, through
// Kf_Update_Scalar.
void Pos_Check_Clk_Aid(uint32_t, PosEpochWork* w, PosState*, PosEngineEnv*)
{
    w->aids.time_tag.enabled = 0;
    w->aids.clk_bias.enabled = 0;
}
void Pos_Prep_Hold_Aids(const float*, const float*, const float (*)[3], KfAidMeas*, KfAidMeas*, KfAidMeas*,
                        KfHorizAid*, KfAidMeas*) {}
int Kf_Update_State_Aid(int, double, int, KfAidMeas*, KfState*, int16_t*) { return 0; }
int Kf_Update_Aid_Scaled(int, double, const float (*)[3], int, KfAidMeas*, KfState*, int16_t*) { return 0; }
int Kf_Update_Angle_Aid(int, const double*, const float (*)[3], int, KfHorizAid*, KfState*, int16_t*) { return 0; }
void Kf_Update_State_Fixed(int state, double value, int n, double target, float r, KfState* kf)
{
    float row[KF_NUM_STATES + 1] = {};
    float f[KF_NUM_STATES + 1], b[KF_NUM_STATES + 1];
    row[state] = 1.0f;
    // Slot n, just behind the n states, carries the residual. It is value minus target, so dx
    // comes out as the state's excess: near 1000 for value 1000, target 0 and a small r.
    row[n] = static_cast<float>(value - target);
    float alpha = 0.0f;
    // Changes the working factors, not kf->ud.
    Kf_Update_Scalar(kf->ud_work.v, kf->dx, &kf->innov, n, r, row, f, b, &alpha, 1e20f);
}
int Kf_Prep_Aid_State6(PosState*, PosEpochWork*) { return 0; }
int Kf_Prep_Aid_State3(PosState*, PosEpochWork*, const NavFix*, const PosNavData*, PosEngineEnv*) { return 0; }
int Kf_Run_Lsq_Aided(const SvStateTable*, const ChanMeasSet*, const SvAzElTable*, uint8_t*, const uint8_t*,
                     const uint8_t*, const uint8_t*, PosState*, PosEpochWork*)
{
    return 0;
}
void Pos_Exclude_Clustered_SVs(const SvStateTable*, PosState*, PosEpochWork*, uint8_t*) {}
void Pos_Solve_Three_SV_Fix(const SvStateTable*, const ChanMeasSet*, uint16_t*, uint8_t*, const uint8_t*, PosState*,
                            PosEpochWork*, const uint8_t*, SvFlagRec*) {}
