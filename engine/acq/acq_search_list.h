// The two SV lists of the channel programme: SVs searched directly and the prioritised
// candidates, with the neighbours of strong SVs searched first while a search runs.
#pragma once
#include <cstdint>

struct AcqSearchPlan;
struct ChanMeasSet;
struct DspCtlState;
struct RxTime;
struct SvStateTable;

// Fills the direct list (0xFF after the last) and the candidate list; 1 when the head of the
// candidate list changed while no search mode limits it, else 0.
int Acq_Build_Search_List(const RxTime* rx, const SvStateTable* svs, const ChanMeasSet* meas, DspCtlState* ctl,
                          AcqSearchPlan* plan, uint8_t direct[32], int* direct_count, uint8_t candidate[32],
                          int* candidate_count);
