// The records of one engine: created value-initialised when the engine starts, held by its
// guest process and destroyed with it (a test that drives the stages on its own thread holds
// one for that thread). A stage reaches its records through Engine_Records().
#pragma once

struct EngineRecords;

// The running engine's records; made (value-initialised) on first use.
EngineRecords* Engine_Records();
// Starts an engine from nothing: fresh records replace any the process held.
void Engine_Start_Records();
