// Engine initialisation helpers shared by the start-up, the restart messages and the stop.
#pragma once

struct DspRestartHooks;

// The store and run-state hooks of a baseband restart.
const DspRestartHooks* Host_Restart_Hooks();
// Final non-volatile save at stop.
void Host_Final_Save();
// After a boot that failed, the line is set to the processor's running speed and the link watch
// listens there: a processor that kept running through a silence is heard as soon as it talks
// again (the boot speed would hear none of it).
void Host_Listen_After_Failed_Boot();
