// The hooks-table entries of the differential-correction area and the GEO selection.
#pragma once

#include "engine/base/core_links.h"

void Sbas_Fill_Core_Links(CoreLinks* links);
