// CXmlObject as the Bluetooth library exports it: the same class, attribute and text readers as
// the GUI control library's (linked, not copied).
#pragma once

#include "app_shell/lumguilib/xml_object.h"
