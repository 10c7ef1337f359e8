// Small numeric routines shared by the filter steps.
#pragma once

struct KfEllipse {
  float semi_major;
  float semi_minor;
  float orient_deg;  // [0, 180)
};

KfEllipse Kf_Calc_Error_Ellipse(float s11, float s22, float s12);
// deg^2 for velocity components a, b with variances va, vb.
float Kf_Calc_Heading_Var(float a, float b, float va, float vb);
float Kf_Calc_Half_Excess(float p, float q, int full);

struct GeoRadii {
  double meridian;  // m
  double parallel;  // m, at least 1
};
GeoRadii Geo_Calc_Radii(double lat);
// Squared distance (m^2) of two lat/lon pairs (rad) with the cosine of the latitude.
double Geo_Calc_Dist2_LL(const double* p1, const double* p2, double cos_lat);

double Math_Wrap_Pi(double a);
float Math_Wrap_180(float a);
double Math_Fold_Half_Pi(double x);

float Math_Sum_Float(const float* v, int n);
float Math_Dot_Float(const float* a, const float* b, int n);
void Math_Scale_Float(float* v, float s, int n);
void Math_Mul_Mat3_Vec3f(const float* m, const float* v, float* out);
