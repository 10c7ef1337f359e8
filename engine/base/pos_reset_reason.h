// Why the position filter is asked to start over: the reason of the solution's reset
// request. The numbers are those the trace prints.
#pragma once
#include <cstdint>

enum class PosResetReason : uint8_t {
  kNone = 0,
  kFirstEpoch = 1,            // the solution's state was just set up
  kCoastNoiseFailed = 11,     // velocity-noise update of the coasting step failed
  kNoTimeClass = 20,          // the fix's time class is 0
  kProcessNoiseFailed = 21,   // process-noise update failed
  kDivergence = 22,           // covariance inflation for an inconsistent innovation failed
  kInflationFailed = 23,      // covariance inflation from the residual statistics failed
  kTimeStep = 24,             // time-offset step beyond the time class's limit
  kStartPosWrong = 25,        // start position found wrong before the first fix
  kSeededPosition = 26,       // the solution was placed at an outside position
  kFarFix = 30,               // least-squares fix more than 200 km from the solution
  kThreeSvResets = 50,        // three-satellite fix after too many resets
  kThreeSvSameSv = 51,        // two channels of the three-satellite fix track one satellite
  kAccuracyWorsened = 52,     // horizontal accuracy worsened by more than 10 times
  kRangeResidual = 61,        // range residual event (alternates with the next)
  kRangeResidualAgain = 62,   // range residual event following reason 61
  kRangeResidualLarge = 63,   // range residual event with a residual above 10000
  kSoftUnused64 = 64,         // served softly; nothing in this engine files it
  kSoftUnused65 = 65,         // served softly; nothing in this engine files it
  kRateOneSided = 67,         // large range-rate residuals all of one sign
  kFlaggedChannels = 68,      // too many channels flagged by the baseband
  kRateBias = 69,             // range-rate bias
  kFlaggedInconsistent = 70,  // a channel flagged inconsistent by the baseband
  kDriftAid = 71,             // clock drift disagrees with its aid
  kDriftVariance = 72,        // clock-drift variance too large
  kVelocityVariance = 73,     // velocity variance too large
  kBelowGeoid = 74,           // height far below the geoid
  kTimeMismatch = 75,         // solution and measurement time differ by more than 5 s
  kExternal = 77,             // reset byte of the SV flag record
  kHugeVariance = 80,         // a state variance above 1e18
  kDriftRange = 81,           // clock drift outside the frequency search range
  kHeightCheck = 83,          // height check failed
  kSpeedCheck = 84,           // speed check failed
  kChanConflict = 89,         // more rejected than accepted range channels
  kNonPositiveVariance = 91,  // a state variance not positive
  kLowElevation = 92,         // a satellite tracked far below the horizon
  kNoFirstFixAid = 93,        // no usable position aid before the first fix
  kReseeded = 94,             // re-seeded from an assisted or stored position
  kLargeCorrection = 96,      // position correction above 50 km
  kWeakSignalEnd = 97,        // end of the weak-signal mode
  kExtEphAlarm = 99,          // extended ephemerides contradicted by broadcast ones
};

constexpr uint8_t Reset_Code(PosResetReason r) { return static_cast<uint8_t>(r); }

// Reasons 67-70: range rates or baseband flags inconsistent with the solution.
constexpr bool Reset_Is_Inconsistency(PosResetReason r) {
  return Reset_Code(r) >= Reset_Code(PosResetReason::kRateOneSided) &&
         Reset_Code(r) <= Reset_Code(PosResetReason::kFlaggedInconsistent);
}
