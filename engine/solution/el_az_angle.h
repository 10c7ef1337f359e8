// One elevation or azimuth angle with its trigonometry.
// Seam: this record belongs to the geodesy module; it is replaced by that module's
// definition (same name, fields and layout) once the module is in the tree.
#pragma once
#include <cstdint>

struct ElAzAngle {
    int32_t degrees_rounded;
    float sine;
    float cosine;
    float radians;
    float degrees;
};
