// RTCA DO-229 lookup values used by the SBAS store update and corrections.
// One-sigma values are the 99.9 % bounds divided by 3.29.
#pragma once
#include <cstdint>

float Sbas_Udre_Sigma(int udrei);   // m
float Sbas_Give_Sigma(int givei);   // m
float Sbas_Fc_Degr_Factor(int ai);  // 0.001 m/s^2
float Sbas_Fc_Timeout(int ai);      // s, six times the maximum update interval
