// Small vector routines shared by geometry, solution and acquisition code.
#pragma once
#include <cstdint>

double Math_Dot_Double(const double* a, const double* b, int32_t n);
void Math_Sub_Double(double* out, const double* a, const double* b, int32_t n);
float Math_Norm_Float(const float* v, int32_t n);
// Straight-line distance between two points (ECEF m).
double Math_Distance3(const double a[3], const double b[3]);
void Math_Fill_Int32(int32_t* words, int32_t value, int32_t count);
void Math_Mul_Mat3_Vec3(const double v[3], const float m[3][3], double out[3]);
