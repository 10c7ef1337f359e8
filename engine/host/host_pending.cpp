// Stand-ins for engine stages that are not in the build yet: each does nothing, so the
// engine runs its epochs and reports no fix.
#include "engine/host/host_pending.h"

#include "engine/host/engine_context.h"

void Nav_Sync_Page_Time(EngineContext*) {}
