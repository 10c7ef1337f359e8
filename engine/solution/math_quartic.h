// Real roots of a quartic (Ferrari) and the small double matrix routines of the first fix.
#pragma once

// c[0] + c[1] x + c[2] x^2 + c[3] x^3 + c[4] x^4; returns 4, 2 or 0 real roots (outputs
// cleared when 0). c[4] must not be 0 (0 roots then).
int Math_Solve_Quartic(const double c[5], double roots[4]);

void Math_Mul_Mat_MatT(const double* a, const double* b, int rows, int n, int cols, double* out);
// Inverts in place; returns 0 and leaves m unchanged when the determinant is 0 or
// negligible against the size of the entries.
int Math_Inv_Mat2(double m[4]);
// Gauss-Jordan with partial pivoting on a row-major rows x cols matrix whose first rows columns
// are square: on return they are the identity and the columns beside them hold the inverse
// applied to what stood there. Returns 0 (the matrix part-reduced) when a pivot is below tiny.
int Math_Reduce_Rows(double* m, int rows, int cols, double tiny);
void Math_Mul_Mat_Vec_Scaled(const double* m, const double* v, int rows, int cols, double s, double* out);
void Math_Mul_MatT_Vec_Scaled(const double* v, const double* m, int rows, int cols, double s, double* out);
double Math_Norm_Double(const double* v, int n);
double Math_Dist_Double(const double* a, const double* b, int n);
double Math_Dist2_Double(const double* a, const double* b, int n);
void Math_Scale_Double(double* v, double s, int n);
