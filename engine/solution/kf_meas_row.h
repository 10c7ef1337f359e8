// Measurement rows of the 9-state filter.
#pragma once

// kind 1 pseudorange, 2 range rate, 3 delta range over interval t (s). geom holds the unit
// line of sight (3), its change w (3) and the pseudorange-rate coefficient g (m/ms).
// Any other kind leaves the row zero.
void Kf_Build_H_Row(int kind, const float* geom, float t, float* row);
