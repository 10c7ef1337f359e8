// Start-up entry points of the module: the data directory and the opening of the stores.
#pragma once

#include "engine/orb/orb_context.h"

// Forms the four file paths from the directory as it stands (it ends with its own
// separator). A directory longer than 255 characters, or none, leaves every path empty, so
// that nothing opens. Always 1.
int Orb_Set_Path(OrbContext& ctx, const char* directory);
// Loads and checks the model file and opens the stores; 1 when the module is ready
// (state 0 or 1), 0 otherwise (state 2, or 3 when the model is older than the stores).
int Orb_Init(OrbContext& ctx);
// Bodies under their own names.
int Orb_Make_File_Names(OrbContext& ctx, const char* directory);
int Orb_Open_Store(OrbContext& ctx);
