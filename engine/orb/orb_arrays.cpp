/*
 * Allocates vectors, matrices and three-dimensional arrays as one zeroed element block with tables
 * of row pointers above it. ElementCount checks the shape first, so a bad or oversized shape
 * yields null before anything is allocated. An array must go back to its matching free function,
 * which finds the element block through the first pointer.
 */
#include "engine/orb/orb_arrays.h"

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace {

// Element count of a shape, 0 when a dimension is below 1 or the count does not fit.
size_t ElementCount(int32_t a, int32_t b, int32_t c, size_t element_size) {
  if (a < 1 || b < 1 || c < 1) {
    return 0;
  }
  // Dividing the limit instead of multiplying the count keeps the test itself from overflowing;
  // the byte size of the result fits as well.
  const size_t limit = std::numeric_limits<size_t>::max() / element_size;
  size_t n = static_cast<size_t>(a);
  if (n > limit / static_cast<size_t>(b)) {
    return 0;
  }
  n *= static_cast<size_t>(b);
  if (n > limit / static_cast<size_t>(c)) {
    return 0;
  }
  return n * static_cast<size_t>(c);
}

template <typename T>
T** AllocRows(int32_t rows, int32_t cols) {
  const size_t count = ElementCount(rows, cols, 1, sizeof(T));
  if (count == 0) {
    return nullptr;
  }
  auto** index = static_cast<T**>(std::malloc(static_cast<size_t>(rows) * sizeof(T*)));
  if (index == nullptr) {
    return nullptr;
  }
  auto* data = static_cast<T*>(std::calloc(count, sizeof(T)));
  if (data == nullptr) {
    // A failure part of the way releases what was already allocated, so the caller gets a complete
    // matrix or null.
    std::free(index);
    return nullptr;
  }
  for (int32_t r = 0; r < rows; ++r) {
    index[r] = data + static_cast<size_t>(r) * static_cast<size_t>(cols);
  }
  return index;
}

template <typename T>
void FreeRows(T** index) {
  if (index == nullptr) {
    return;
  }
  // The element block must go first, because its address is read from the index. Row pointers must
  // therefore not be swapped by the user.
  std::free(index[0]);
  std::free(index);
}

}  // namespace

double* AllocVector(int32_t n) {
  const size_t count = ElementCount(n, 1, 1, sizeof(double));
  if (count == 0) {
    return nullptr;
  }
  return static_cast<double*>(std::calloc(count, sizeof(double)));
}

void FreeVector(double* vector) { std::free(vector); }

double** AllocMatrix(int32_t rows, int32_t cols) { return AllocRows<double>(rows, cols); }

void FreeMatrix(double** matrix) { FreeRows(matrix); }

int32_t** AllocIntMatrix(int32_t rows, int32_t cols) { return AllocRows<int32_t>(rows, cols); }

void FreeIntMatrix(int32_t** matrix) { FreeRows(matrix); }

double*** Alloc3dArray(int32_t planes, int32_t rows, int32_t cols) {
  const size_t count = ElementCount(planes, rows, cols, sizeof(double));
  if (count == 0) {
    return nullptr;
  }
  auto*** top = static_cast<double***>(std::malloc(static_cast<size_t>(planes) * sizeof(double**)));
  if (top == nullptr) {
    return nullptr;
  }
  // Cannot overflow, since it is at most the element count that was checked above.
  const size_t row_count = static_cast<size_t>(planes) * static_cast<size_t>(rows);
  auto** row_block = static_cast<double**>(std::malloc(row_count * sizeof(double*)));
  if (row_block == nullptr) {
    std::free(top);
    return nullptr;
  }
  auto* data = static_cast<double*>(std::calloc(count, sizeof(double)));
  if (data == nullptr) {
    std::free(row_block);
    std::free(top);
    return nullptr;
  }
  for (size_t r = 0; r < row_count; ++r) {
    row_block[r] = data + r * static_cast<size_t>(cols);
  }
  for (int32_t i = 0; i < planes; ++i) {
    // With 2 planes of 3 rows, plane 1 starts at row pointer 3.
    top[i] = row_block + static_cast<size_t>(i) * static_cast<size_t>(rows);
  }
  return top;
}

void Free3dArray(double*** array) {
  if (array == nullptr) {
    return;
  }
  // From the bottom up: each address is read from a block that is still allocated.
  std::free(array[0][0]);
  std::free(array[0]);
  std::free(array);
}
