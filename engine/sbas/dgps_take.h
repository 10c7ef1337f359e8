// RTCM SC-104 version 2 intake of the DGPS store: the bytes waiting in the
// store's input ring go through the RTCM decoder into the correction tables.
#pragma once
#include <cstdint>

#include "engine/sbas/dgps_store.h"

// Only with DGPS mode 1; every unread byte of the ring is taken (six data bits
// each, least significant first). Returns the number of messages stored.
int Dgps_Take_Rtcm(int32_t dgps_mode, DgpsStore* store);

// Appends bytes to the input ring; returns how many fit (one slot stays free).
int Dgps_Put_Rtcm_Bytes(DgpsStore* store, const uint8_t* bytes, int count);
