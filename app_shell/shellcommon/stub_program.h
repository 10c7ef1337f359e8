// Stand-ins for programs that are not built yet or lie outside the system: a top-level window
// with the expected title and class, closed by WM_CLOSE or WM_AP_CLOSE_APP (or a tap, for the
// full-screen ones a person leaves that way). Each message of the
// shell's ranges it gets (heartbeats aside) is written to the debug output, so tests and devsim
// see what reached it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ce/sim/catalogue.h"
#include "ce/types.h"

namespace shell {

struct StubBehaviour {
  std::u16string title;            // empty: no window
  std::u16string className;        // empty: "ShellStub"
  ce::WPARAM answerHeartbeat = 0;  // heartbeat id it answers to "Warden" (Startdeck: 3)
  bool visible = false;            // full screen, its title drawn in the middle
  std::u16string starts;           // a program it starts first (by name, then from its folder)
  bool endsAfterStart = false;     // ends once that program is started (no window)
  bool singleInstance = false;     // a second start only starts `starts` and ends
  bool closesOnTap = false;        // a tap ends it (a person leaves the program)
  bool storesCalibration = false;  // a tap stores touch calibration data first
  // Further windows (class, title) the program opens, hidden.
  std::vector<std::pair<std::u16string, std::u16string>> moreWindows;
};

// A catalogue entry for the stand-in "fileName" ("Startdeck.exe").
ce::sim::ProgramSpec StubWindowProgram(std::string fileName, StubBehaviour behaviour);

}  // namespace shell
