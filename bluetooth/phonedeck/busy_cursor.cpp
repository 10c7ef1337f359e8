#include "bluetooth/phonedeck/busy_cursor.h"

namespace phonedeck {

// The window layer has no cursors yet: the pages keep whether one is shown.
void ShowBusyCursor(bool) {}

}  // namespace phonedeck
