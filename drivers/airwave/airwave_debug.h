// printf-style lines on the kernel debug output (with %f, which the kernel print lacks).
#pragma once

void Airwave_Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
