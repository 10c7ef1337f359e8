// The navigation-data store's entries of the Core link table.
#pragma once

#include "engine/base/core_links.h"

// Fills the navigation-data entries (they read ctx->nav, ctx->az_el, ctx->rx_time, ctx->nv).
void Nav_Fill_Core_Links(CoreLinks* links);
