// The program's animated wait cursor (frames 140-147, 200 ms each), shown while searching or
// connecting; hidden by setting no cursor.
#pragma once

namespace phonedeck {
void ShowBusyCursor(bool on);
}
