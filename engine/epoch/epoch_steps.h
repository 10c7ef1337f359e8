// The epoch steps: first and restart epochs, and one step per stage that hands the
// context's records to the stage.
#pragma once

struct EngineContext;

void Epoch_Run_First(EngineContext* ctx);
void Epoch_Run_Restart(EngineContext* ctx);
void Epoch_Run_Nav_Msg(EngineContext* ctx);
void Epoch_Run_Meas(EngineContext* ctx);
// Skipped in run state 6.
void Epoch_Run_Visibility(EngineContext* ctx);
// Runs only with the dgps mode 2 and mode flags 0x01 and 0x02 clear.
void Epoch_Run_Sbas(EngineContext* ctx);
void Epoch_Run_Pos(EngineContext* ctx);
void Epoch_Run_AcqAss(EngineContext* ctx);
