// Whether the filter's own uncertainty bears out what a fix claims. A fix claims about
// POS_CLAIM_PER_HDOP metres per unit of HDOP; the filter knows its position and speed only as
// well as its covariance says. After seconds of dead reckoning, a bend or a start that handed it
// a wrong velocity, that covariance can be many times the claim while the geometry's HDOP still
// looks good: such a fix is published as no fix until the filter has settled again (an
// estimated set would still carry the position, and gpsd reads one from four or more satellites
// as a three-dimensional fix).
#pragma once
#include <cstdint>

#include "engine/solution/pos_epoch_work.h"

struct KfMeasSet;
struct ElAzAngle;

// Measurements a solution takes of one kind: three coordinates (of the position, or of the velocity)
// and the clock's term (its bias, or its drift).
constexpr int kPosSolvedStates = 4;
// Horizontal error a fix claims per unit of HDOP (m).
constexpr float POS_CLAIM_PER_HDOP = 5.0f;
// Largest horizontal spread of the filter's position (1 sigma of north and east together) over
// the fix's claim with which the fix still stands; a clean fix runs under 3.
constexpr float POS_SPREAD_OVER_CLAIM = 4.0f;
// The same bound on the start's solution before the first fix, taken on from a three-satellite fix
// that held an assumed height: ten times its claim, the most a fix may be off. The start's spread
// is the filter's first covariance, wide even on a good start (38 m at HDOP 0.8), but a start of
// four ranges on a three-satellite fix 5.8 km low spread 92 m at HDOP 1.4 and was 243 m off.
constexpr float POS_START_SPREAD_OVER_CLAIM = 10.0f;
// Largest horizontal speed spread of the filter (m/s, 1 sigma) with which a fix still stands; a
// clean moving fix holds under 1 m/s.
constexpr float POS_SETTLED_SPEED_SD = 3.0f;
// The same bound on the start's solution before the first fix. The start's velocity spread is the
// filter's first one, a car's until rates measure it, and a start's first epoch of four ranges left
// 3.2 m/s of it at HDOP 2.3 and at 5.3; the start's fix is carried on that velocity to the output's
// whole second, under a second on: at three times this spread, 15 m.
constexpr float POS_START_SPEED_SD = 5.0f;
// Largest scale of the epoch's range residuals (the screening's, m) over the error a fix claims
// per unit of HDOP with which a fix still stands: a clean fix's ranges scale under 5 m, while a
// filter that has drifted off during dead reckoning and takes the ranges back only slowly shows
// scales of 20-45 m under a covariance that claims a few metres.
constexpr float POS_RESID_OVER_CLAIM = 3.0f;
// Epochs in a row of fixes the filter bears out before they are graded as fixes again.
constexpr uint8_t POS_SETTLE_EPOCHS = 1;
// What a doubted fix is graded: no fix.
constexpr int POS_GRADE_DOUBTED = 0;
// Lowest grade of a fix (two-dimensional).
constexpr int POS_GRADE_FIX_MIN = 4;

// Most a quality-1 fix may be off horizontally (m). A fix whose geometry claims more (HDOP over
// six) rests, along its weak axis, on the motion the filter carried there; it stands only while
// the filter's speed spread is at most POS_CARRIED_SPEED_SD (m/s, a clean moving fix holds under
// 1 m/s): a car in a 7 m/s^2 bend under loss, its speed known to 2.5 m/s, had four-range fixes at
// HDOP 9.6 40-50 m off while its position spread said 16 m.
constexpr float POS_MOST_OFF_M = 30.0f;
constexpr float POS_CARRIED_SPEED_SD = 1.0f;

// How the position's spread is weighed: not at all while the start holds a three-satellite fix on
// an assumed height (its spread covers that guess), on the start's bound before the first fix, on
// the filter's after it.
enum PosSpreadTerms : uint8_t {
  kPosSpreadNotWeighed = 0,
  kPosSpreadStart = 1,
  kPosSpreadFilter = 2,
};

// 1 when a spread of pos_sd (m) and speed_sd (m/s), with ranges whose residuals scale as
// resid_scale (m; 0 when the epoch gave no scale), bears out a fix of this HDOP. ranges_checked:
// the epoch's own ranges checked the filter's prediction (Pos_Prediction_Checked), so a fix
// claiming over POS_MOST_OFF_M does not rest on the motion carried along its weak axis, and the
// speed spread is weighed on the filter's bound alone.
bool Pos_Filter_Bears_Out(float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread,
                          bool ranges_checked);

// A range whose variance the screening raised to this or more (m^2) is set aside.
constexpr float POS_RANGE_SET_ASIDE_VAR = 100000.0f;
// Fewest ranges of a start's solution that fix its height themselves: on fewer it rests on an
// assumed height, and its position's spread is weighed on the start's bound.
constexpr int kPosStartCheckedRanges = 4;

// Fewest ranges kept, after some were set aside, that can still check one another.
constexpr int POS_RANGES_CHECKING = 5;

// How well the epoch's kept ranges agree with the solution (m): the root of their post-fit
// residuals' squares over the ranges beyond the four the solution takes; 0 when no range is
// spare. NaN when ranges were set aside and fewer than POS_RANGES_CHECKING are kept: the
// position then rests on ranges nothing checks (a hot start that set aside two of six ranges
// 120 m out put its solution 130 m off; a filter coasting through a bend on two ranges set aside
// two of four 35-43 m out and published a fix 33 m off), and is not borne out. Every fix is judged
// by it, the start's and the filter's.
float Pos_Range_Scale(const KfMeasSet& ranges);

// A start's solution its own spare ranges check. With a range beyond the four a solution takes, a
// range off by b leaves residuals of b * sqrt(s) (s: the part of that range the others do not
// predict) and moves the position by b * k horizontally (k: that range's horizontal gain), so the
// residuals seen bound what any one range could have put the position off: the worst range's
// k / sqrt(s) (its slope) times the residuals' norm and a range's noise. Under 2 % loss from the
// baseband, epochs of four ranges or more come seconds apart, and a start that waited for a
// second one to confirm it gave its first fix 7-10 s later (126 s instead of 133 s).
constexpr int POS_SELF_CHECK_RANGES = 5;          // fewest ranges, none set aside
constexpr float POS_SELF_CHECK_NOISE_M = 5.0f;    // a range's noise the residuals may hide (m)
constexpr float POS_SELF_CHECK_HDOP = 3.0f;       // largest HDOP
constexpr int32_t POS_SELF_CHECK_TIME_CLASS = 9;  // lowest time class: the time known to a few ms

// The largest slope over the epoch's kept ranges (none set aside): a range's horizontal gain over
// the root of the part of it the other ranges do not predict, from their directions (elevation and
// azimuth per channel) with unit weights. Infinite when a range is not checked at all (fewer than
// five ranges, or one the others cannot predict) or the geometry is singular.
float Pos_Worst_Range_Slope(const KfMeasSet& ranges, const ElAzAngle* elev, const ElAzAngle* azim);

// Whether an epoch's solution is checked by its own spare ranges well enough to stand without a
// later epoch confirming it: POS_SELF_CHECK_RANGES or more kept, none set aside and every one
// measured this epoch (carried_var per channel: a range carried over a lost report, its extra
// variance over 0, is an estimate too weak to check the measured ones), the worst range's slope
// times (the residuals' norm plus POS_SELF_CHECK_NOISE_M) within POS_MOST_OFF_M, the HDOP within
// POS_SELF_CHECK_HDOP and the time class at least POS_SELF_CHECK_TIME_CLASS.
bool Pos_Start_Self_Checked(const KfMeasSet& ranges, const float* carried_var, const ElAzAngle* elev,
                            const ElAzAngle* azim, float hdop, int32_t time_class);

// Most a fix may be off over the error it claims per unit of HDOP: ten times its claim.
constexpr float POS_JUMP_OVER_CLAIM = 10.0f;

// Whether an epoch's position correction of corr_m (m, 3-D), once the filter has held a good fix,
// is checked by the ranges it rests on (a start's correction from its first guess is weighed on
// the start's terms). A correction beyond the most a fix of this HDOP may be off says the filter's
// position before it was that far off, and only spare ranges (more than the four a solution
// takes, none set aside) can bear out where the correction put it: on four the fit is exact
// whatever pulled it. A filter that lost its position in a bend took four ranges, one of them
// 375 m off, moved 3.3 km and published a fix 500 m off claiming 13 m. Such a fix waits for the
// next epoch, whose correction the filter's own prediction then checks. An unknown (NaN)
// correction or HDOP counts as beyond the bound.
bool Pos_Jump_Checked(float corr_m, float hdop, const KfMeasSet& ranges);

// The grade of an epoch's fix once the filter's uncertainty is weighed: a fix (grade 4 or 5)
// the filter does not bear out, or one of the POS_SETTLE_EPOCHS after such a fix, is graded
// POS_GRADE_DOUBTED. *unsettled counts the borne-out fixes still to come; other grades pass
// unchanged and leave it as it is.
int Pos_Grade_Settled(int grade, float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread,
                      bool ranges_checked, uint8_t* unsettled);

// Whether an epoch checks a doubted fix at once, once the filter has given a fix. A doubted fix
// waits POS_SETTLE_EPOCHS borne-out fixes, so that the filter's prediction from it meets ranges
// again. An epoch whose ranges fix the position themselves (kPosStartCheckedRanges or more, none
// set aside), whose correction is within what the fix claims (corr_m, 3-D, within
// POS_CLAIM_PER_HDOP x HDOP) and whose fix lies within POS_CHECKED_OWN_OFF_M of the ranges' own
// position (own_off, Pos_Ranges_Own_Offset's) is that meeting, and its fix stands. With four
// satellites in view under 2 % loss both ways, epochs of four ranges come 10-40 s apart: each
// doubted epoch of three ranges spent the next of four, itself moved 1-2 m and 1 m from its
// ranges' own position, and a car went 68 s without a fix. A small correction alone checks
// nothing: a filter its held height had pulled 19 m off four ranges' own position (HDOP 6.5) kept
// its corrections at nought. An unknown (NaN) figure checks nothing.
bool Pos_Prediction_Checked(float corr_m, float hdop, float own_off, const KfMeasSet& ranges);
// Most the fix may lie from the ranges' own position (m) on an epoch that checks a doubted fix.
constexpr float POS_CHECKED_OWN_OFF_M = 5.0f;

// Horizontal distance (m) between the filter's corrected position (its prior plus corr, the
// epoch's correction of the states) and where the epoch's kept ranges alone put it: their clock
// and position solved on their residuals against the prior, weighted by their variances.
// *own_sd is that solution's own horizontal spread (m, 1 sigma of north and east together).
// NaN (both) when fewer than four ranges are kept or they give no solution.
float Pos_Ranges_Own_Offset(const KfMeasSet& ranges, const float (*geom)[POS_GEOM_ROW], const float* corr,
                            const float rot[3][3], float* own_sd);

// The velocity the epoch's kept rates give on their own (their clock drift and ECEF velocity solved
// on their residuals against the prior, weighted by their variances), against the filter's corrected
// velocity (its prior less corr): *own_ne is the rates' own horizontal velocity less the filter's
// (m/s, north and east), *own_sd the rates' own horizontal spread (m/s, 1 sigma of north and east
// together). Returns the horizontal distance (m/s); NaN (all) when fewer than four rates are kept
// or they give no solution.
float Pos_Rates_Own_Velocity(const KfMeasSet& rates, const float (*geom)[POS_GEOM_ROW], const float* corr,
                             const float rot[3][3], float own_ne[2], float* own_sd);

// What the epoch's rates say of the filter's corrected velocity, the one a fix publishes its course
// and speed from. After a gap in a bend the filter's velocity is carried on from before it, and the
// epoch's rates that say otherwise are weighed as faults of their channels while the ones left
// agree with the compromise: a car at 25 deg/s, two seconds unmeasured, had one of its three rates
// 7 m/s off its filter's velocity (weighed down) and published a course 58 deg off, claiming
// 2.5 m/s; one at 13 deg/s had two of three rates 9 m/s off (set aside) and published 33 deg off,
// claiming 0.7 m/s. A rate whose post-fit residual is beyond POS_RATE_DOUBTED says the velocity is
// that far off along its line of sight, whatever the filter's spread claims.
enum PosMotionCheck : uint8_t {
  kPosMotionBorneOut = 0,  // no rate says otherwise: the filter's velocity is published
  kPosMotionOwn = 1,       // the rates' own velocity, checked and well known, is published instead
  kPosMotionUnknown = 2,   // contradicted, and no velocity of the epoch's own: course and speed unknown
};
// A rate the filter's update left this far off (m/s) says its velocity is off, whatever each rate
// said before it: a car pulling away after a stop, its filter still held for a still receiver, kept
// 0.2 m/s against four rates whose residuals after the update were 1.5-4.1 m/s, and published the
// stop's course 25 deg off for 5.3 m/s. A clean rate's residual after the update is under 1 m/s.
constexpr float POS_RATE_LEFT_DOUBTED = 2.5f;
// Largest residual before the update (m/s) of an epoch of fewer rates than the velocity and the
// clock's drift, with which its velocity is published: the direction the rates do not see keeps
// the prior's error. A car pulling away at 3.6 m/s2 had three rates 4.1-4.6 m/s off its prior,
// and its fix read 16 deg off at 13.4 m/s.
constexpr float POS_RATE_UNSEEN_DOUBTED = 4.0f;
// Fewest rates of an own velocity that check one another (its four unknowns and one spare).
constexpr int POS_OWN_RATES_CHECKING = 5;
// Largest spread of the rates' own horizontal velocity (m/s, 1 sigma) with which it is published, and
// the largest root of its residuals' squares over the spare rates (m/s): a clean rate's noise is
// under 0.6 m/s.
constexpr float POS_OWN_SPEED_SD = 1.0f;
constexpr float POS_OWN_RATE_SCALE = 1.5f;

// Weighs the epoch's usable rates (each at its own variance, without what the screening added)
// against the filter's corrected velocity. contradicted: most rates were far off it
// (Pos_Weigh_Rates_Against_Fix). On kPosMotionOwn, *own_ne is the rates' own horizontal velocity
// less the filter's (m/s, north and east); *off is how far the rates put the filter's corrected
// velocity off (m/s): the own velocity's distance, or else the largest rate's post-fit residual.
// A rate contradicts the filter when its residual before the update or after it is beyond
// POS_RATE_DOUBTED (POS_RATE_UNSEEN_DOUBTED before it, on fewer than four rates), or after it
// beyond POS_RATE_LEFT_DOUBTED.
PosMotionCheck Pos_Rates_Check_Velocity(const KfMeasSet& rates, const float (*geom)[POS_GEOM_ROW], const float* corr,
                                        const float rot[3][3], bool contradicted, float own_ne[2], float* off);

// Pos_Ranges_Own_Offset's figures for an epoch of exactly three kept ranges, their solution's
// height held at the filter's corrected height (NaN, both, on any other count).
float Pos_Ranges_Held_Height_Offset(const KfMeasSet& ranges, const float (*geom)[POS_GEOM_ROW], const float* corr,
                                    const float rot[3][3], float* own_sd);
// Variance (m^2) of the row that holds that solution's height: tight enough that the three ranges
// place it horizontally as a fix on the held height does.
constexpr double POS_HELD_HEIGHT_VAR_M2 = 0.01;

// Most the filter's fix may lie from the position the epoch's kept ranges give on their own (m),
// when their own spread is at most POS_OWN_SD_MAX_M. A filter that dead-reckoned through a bend
// under loss met six good ranges with a prior 75 m off claiming 7 m: its update moved 13 m and
// published a fix 62 m off at HDOP 1.9, where the six ranges alone put the car 1 m from the road.
// Clean fixes lie within 10 m of their ranges' own position, on corners within 15 m.
constexpr float POS_OWN_OFF_M = 20.0f;
// Largest spread of the ranges' own position (m) with which it checks the fix: a range of the
// four with a wide variance (one the filter weighs little) spreads it over hundreds of metres,
// and its distance from the fix then says nothing.
constexpr float POS_OWN_SD_MAX_M = 100.0f;

// Whether the epoch's ranges bear out where the filter's update put the position, once the filter
// has given a fix: with four ranges or more, the filter's fix lies within POS_OWN_OFF_M of their
// own position (own_off, own_sd from Pos_Ranges_Own_Offset); on fewer, which no range checks, and
// on four or more whose own position is unknown or spread beyond POS_OWN_SD_MAX_M, the correction
// corr_m is within the error the fix claims (after 8 s of dead reckoning in a bend at 19 deg/s, four
// ranges, one of them wide, moved a filter 48 m and published a fix 38 m off at HDOP 2.1). After
// seconds of dead reckoning in a bend, three ranges and the held height moved a filter 34-54 m
// and published fixes 32-37 m off at HDOP 5: where the correction is beyond the claim, the prior
// was that far off and the fix is the three ranges' own, unchecked.
// On three ranges, own_off and own_sd are Pos_Ranges_Held_Height_Offset's: a filter carried off
// through a bend took three ranges at a dead-reckoned prior's word, moved 10 m and published a fix
// 54 m off at HDOP 4.0. The fix is doubted when it lies more than POS_OWN_OFF_M and more than
// POS_HELD_OWN_OVER_SD spreads from where the three ranges put it on the filter's height: at HDOP
// 4-5 that position is itself 20-25 m noisy, and a flat bound would doubt good fixes. A prior carried
// through a turn the filter did not follow (turned_unmeasured: Pos_Carried_Turn_Deg beyond
// POS_CARRIED_TURN_DEG) is as far off as the ranges say: a car circling at 58 deg/s, eight seconds
// after its last fix, took three ranges 34 m from its prior (their spread 22 m) at the prior's word
// and published a fix 33 m off at HDOP 2.1. Such a fix is doubted beyond POS_OWN_OFF_M.
bool Pos_Ranges_Bear_Out(float corr_m, float hdop, int range_count, float own_off, float own_sd,
                         bool turned_unmeasured);
// How many of its own spreads the three ranges' position may lie from the fix.
constexpr float POS_HELD_OWN_OVER_SD = 2.0f;
