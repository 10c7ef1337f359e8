// Input views of the SBAS stage for one epoch, from the context's records.
#pragma once

struct EngineContext;
struct SbasEpochInput;
struct SbasMsgBatch;

void Epoch_Sbas_Fill_Input(const EngineContext* ctx, SbasEpochInput* in, SbasMsgBatch* batch);
