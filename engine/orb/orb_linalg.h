// Small linear algebra of the numerical toolkit. 3x3 matrices are nine doubles, row-major
// (element (i, j) at 3i + j); every product is formed in a temporary, so the output may
// alias an input.
#pragma once

#include <cstdint>

void MatMul3(const double* a, const double* b, double* p);
void MatTransMul3(const double* a, const double* b, double* p);
void MatVec3(const double* v, const double* m, double* out);
void MatTransVec3(const double* v, const double* m, double* out);
double Dot3(const double* a, const double* b);
void DotAndNorms(const double* a, const double* b, double* dot, double* norm_a, double* norm_b);
// Unit radial, along-track and cross-track axes of a position/velocity state (6 doubles).
void OrbitalFrameAxes(const double* state, double* radial, double* along_track, double* cross_track);
// Frame rotation about coordinate axis 1, 2 or 3 (other numbers leave m unchanged).
void AxisRotation(int axis, double angle, double* m);
// Nearest whole number, halves away from zero.
double NearestWhole(double x);
// 1-based position of key in list[0..count-1]; adds it when add_flag is 1 and there is room.
int32_t KeyListFind(int add_flag, int32_t capacity, int32_t* list, int32_t key, int32_t count);
