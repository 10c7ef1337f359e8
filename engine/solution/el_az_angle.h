// One elevation or azimuth angle with its trigonometry.
// Seam: this record belongs to the geodesy module; it moves there (same name and layout)
// once that module is in the tree.
#pragma once
#include <cstdint>

struct ElAzAngle {
    int32_t deg_whole;  // rounded whole degrees
    float sin;
    float cos;
    float rad;
    float deg;
};
