// Baseband-control decisions taken after the stages of an epoch: the channel-control
// level and "COMD" codes 25, 26 and 27.
#pragma once
#include <cstdint>

struct EngineContext;

void Ctl_Update_Chnl_Ctrl(EngineContext* ctx);
void Ctl_Update_Comd25(EngineContext* ctx);
// Start-position check before the first fix.
void Ctl_Update_Comd26(EngineContext* ctx);
void Ctl_Update_Comd27(EngineContext* ctx);
void Ctl_Send_Comd25(uint32_t value);
void Ctl_Send_Comd26(uint32_t value);
