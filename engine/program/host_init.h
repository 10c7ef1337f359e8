// Engine initialisation helpers shared by the start-up, the restart messages and the stop.
#pragma once

struct DspRestartHooks;

// The store and run-state hooks of a baseband restart.
const DspRestartHooks* Host_Restart_Hooks();
// Final non-volatile save at stop.
void Host_Final_Save();
