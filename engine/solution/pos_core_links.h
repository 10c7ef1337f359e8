// The Core accessors' links to the fix record and the solution state.
#pragma once

#include "engine/base/core_links.h"

// Fills the fix entries of the link table.
void Pos_Fill_Core_Links(CoreLinks* links);
