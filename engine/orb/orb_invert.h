// Gauss-Jordan inverse with full pivoting, in place.
#pragma once

#include <cstdint>

// Inverts the n x n row-major matrix a in place. determinant receives the product of the
// pivots (with the interchanges' signs), or 0 when the matrix is singular or so nearly
// singular that a pivot is lost in rounding; a is then partly transformed.
// pivot_cols and pivot_rows are caller-owned work arrays of n entries.
void InvertMatrix(double* a, int32_t n, double* determinant, int32_t* pivot_cols, int32_t* pivot_rows);
