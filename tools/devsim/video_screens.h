// devsim video --explore and --app generic: the device build's explorer opened over its player,
// or the base application with the explorer as main window, driven by a script of taps, keys,
// card changes and screenshots at device times.
#pragma once

#include <filesystem>
#include <string>

#include "tools/devsim/video_play.h"
#include "tools/devsim/devsim_cli.h"

namespace kinolet {

enum class ScreensMode { Explore, Generic };

struct VideoScreensRequest {
  ScreensMode mode = ScreensMode::Explore;
  std::string commandLine;  // handed to the program (a card file, a folder, "1".."3")
  VideoPlayRequest script;  // shot, tap, key and card lines
};

// Lines of --play's script plus "dtap T:X,Y" (a double tap, delivered as the double-click
// message to the window under the point); # starts a comment line.
bool ReadScreensScript(VideoPlayRequest& request, const std::filesystem::path& file, std::string& error);

// Installs the device build (Explore) or the base application (Generic) as "Kinolet.exe".
std::string PrepareScreens(devsim::Session& session, ScreensMode mode);
// Starts the program, opens the explorer over the player (Explore), runs the script, closes the
// program; the exit code.
int RunVideoScreens(devsim::Session& session, const VideoScreensRequest& request);

}  // namespace kinolet
