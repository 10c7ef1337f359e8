// The application-framework subset the device's programs use.
#pragma once

#include "mfc/cdc.h"
#include "mfc/cfile.h"
#include "mfc/cstring.h"
#include "mfc/cstringarray.h"
#include "mfc/controls.h"
#include "mfc/cwinapp.h"
#include "mfc/cwnd.h"
#include "mfc/geometry.h"
#include "mfc/module_state.h"
