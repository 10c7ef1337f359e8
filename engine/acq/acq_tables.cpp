// Constant tables of the acquisition stage.
#include "engine/acq/acq_stage.h"

namespace {
// Keeps fixed tables behind accessors that clamp the index to the nearest end, so no class or mode
// reads outside them.
constexpr float kVelUnc[13] = {5, 5, 15, 20, 30, 50, 200, 350, 500, 1000, 1250, 1500, 2000};
constexpr float kTimeVar[12] = {999990016.0f, 90000.0f, 900.0f,    25.0f,    2.25f,     0.25f,
                                0.0225f,      0.0025f,  0.000225f, 2.5e-05f, 2.25e-06f, 2.5e-07f};
// From class 1 on, each entry is the speed of light times the square root of kTimeVar: class 5
// gives 0.5 s, about 149896 km. Change both together.
constexpr float kRangeUnc[12] = {29978945126400.0f, 89937739776.0f, 8993773568.0f, 1498962304.0f,
                                 449688672.0f,      149896224.0f,   44968868.0f,   14989623.0f,
                                 4496887.0f,        1498962.25f,    449688.6875f,  149896.234375f};
// Holds each SV 1-32 exactly once, so a plan built in this order misses none.
constexpr uint8_t kSvOrder[32] = {14, 29, 23, 2,  21, 11, 16, 28, 5,  20, 22, 18, 6,  19, 7,  9,
                                  25, 8,  13, 30, 10, 3,  4,  27, 26, 1,  24, 15, 31, 17, 12, 32};
}  // namespace

float Acq_Get_Vel_Unc(int dyn_mode) { return kVelUnc[dyn_mode < 0 ? 0 : dyn_mode > 12 ? 12 : dyn_mode]; }

float Acq_Get_Time_Var(int time_class) { return kTimeVar[time_class < 0 ? 0 : time_class > 11 ? 11 : time_class]; }

float Acq_Get_Range_Unc(int time_class) { return kRangeUnc[time_class < 0 ? 0 : time_class > 11 ? 11 : time_class]; }

const uint8_t* Acq_Get_Default_SV_Order() { return kSvOrder; }
