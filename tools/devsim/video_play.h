// devsim video --card DIR --play NAME: the player started by its path on a file of the card,
// with screenshots, taps, keys and call events at device times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ce/types.h"

#include "tools/devsim/devsim_cli.h"

namespace kinolet {

struct PlayAction {
  int64_t atMs = 0;
  std::string verb;  // shot, tap, key, call, usb, card, open
  std::string arg;
};

struct VideoPlayRequest {
  std::string name;  // the file's name on the card
  std::vector<PlayAction> actions;
  double seconds = 0;  // how long to run; 0: a second past the last action
};

// Parses "T:ARG" for a verb; false with `error` set.
bool AddPlayAction(VideoPlayRequest& request, const std::string& verb, const std::string& text, std::string& error);
// Lines "shot T:FILE", "tap T:X,Y", "key T:VK", "call T:start|end", "usb T:1", "card T:in|out",
// "open T:NAME" (the program started again with a file of the card), with `doubleTaps` also
// "dtap T:X,Y" (checked as a tap); # starts a comment line.
bool ReadPlayScript(VideoPlayRequest& request, const std::filesystem::path& file, std::string& error,
                    bool doubleTaps = false);

// The actions every run of the program knows: "shot" (the screen as PNG and the window list),
// "tap" and "key" (to the foreground window). False when `a` is none of them.
bool RunCommonAction(devsim::Session& session, const PlayAction& a);

// One run of "Kinolet.exe": started with `commandLine`, each action at its device time from the
// start (card lines work the slot from the host while the device clock stands still), then at
// `endMs` every window `screens` lists is closed. `what` names the program in the report.
struct ProgramRun {
  std::u16string commandLine;
  std::vector<PlayAction> actions;
  int64_t endMs = -1;  // -1: a second past the last action
  std::string what = "player";
  std::function<void(devsim::Session&, const PlayAction&)> run;
  std::function<std::vector<ce::HWND>()> screens;
};
int RunPlayerProgram(devsim::Session& session, ProgramRun run);

// Installs the player and what it needs on the session's device.
std::string PreparePlayer(devsim::Session& session);
// Starts the player on "\SDMMC\<name>", runs the actions, closes the player; the exit code.
int RunVideoPlay(devsim::Session& session, const VideoPlayRequest& request);

}  // namespace kinolet
