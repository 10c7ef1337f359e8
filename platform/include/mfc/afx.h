// The application-framework subset the device's programs use.
#pragma once

#include "mfc/cfile.h"
#include "mfc/cstring.h"
#include "mfc/cstringarray.h"
#include "mfc/module_state.h"
