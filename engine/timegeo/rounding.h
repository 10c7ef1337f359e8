// Rounding family: nearest integer, halves away from zero, done in the
// operand's own precision. Out-of-range results saturate.
#pragma once
#include <cstdint>

int32_t Math_Round_Double(double x);
int32_t Math_Round_Float(float x);
int64_t Math_Round_Double_Pow10(double x, int32_t n);  // x * 10^n, n 0-16
int64_t Math_Round_Float_Pow10(float x, int32_t n);    // x * 10^n, n 0-15
int64_t Math_Round_Float_Scaled(float x, int32_t n);   // x * 10^n, n 0-16
