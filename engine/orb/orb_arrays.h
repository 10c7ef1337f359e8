// Heap arrays of the numerical toolkit: one zero-filled element block per array and
// row-pointer blocks above it, so that a matrix is also one flat row-major run.
#pragma once

#include <cstdint>

// n doubles, zero-filled; null when n < 1 or memory is short.
double* AllocVector(int32_t n);
void FreeVector(double* vector);
// m[r][c]; row pointer 0 is the element block.
double** AllocMatrix(int32_t rows, int32_t cols);
void FreeMatrix(double** matrix);
// a[i][j][k] over one element block.
double*** Alloc3dArray(int32_t planes, int32_t rows, int32_t cols);
void Free3dArray(double*** array);
// m[r][c] of int32, released with FreeIntMatrix.
int32_t** AllocIntMatrix(int32_t rows, int32_t cols);
void FreeIntMatrix(int32_t** matrix);
