// The orbit extension on a device's root, as the engine's module finds it when it starts: whether
// it runs, and in words why not, for "devsim gps" to say.
#pragma once

#include <filesystem>
#include <string>

namespace devsim {

struct GpsOrbState {
  bool runs = false;
  bool older_than_stores = false;  // the model is older than the one the stores were made under
  int predicted = 0;               // satellites with stored predictions (when it runs)
  std::string why;                 // why it does not run
};

// Starts the module on copies of the files in `root` as the engine would (a start that finds the
// model newer than the stores starts them anew, as the engine does) and reports how it went. The
// files in `root` are left as they are: a journal there is for the device's own start.
GpsOrbState GpsOrb_State(const std::filesystem::path& root);

// Removes the module's stores (archive, predictions and their journals), so that its next start
// makes them anew under the model now in place; false with a message.
bool GpsOrb_Reset_Stores(const std::filesystem::path& root, std::string* error);

}  // namespace devsim
