/*
 * Joins two other subcommands, the music library's and the boot's, under the one name "music". The
 * option callbacks run first and leave their values in a shared PlayState; configure, prepare and
 * run then look at its song number and hand over to the library when it is 0, else to the boot.
 * For a song, configure adds a launch event and a tap to the boot's own options, and run prints
 * the media lines of the audio log after the boot has finished.
 */
#include "tools/devsim/music_play_subcommand.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "tools/devsim/music_subcommand.h"
#include "tools/devsim/boot_subcommand.h"

namespace tunedeck {
namespace {

constexpr double kLaunchSecond = 5.0;
constexpr double kTapSecond = 8.0;

struct PlayState {
  int32_t song = 0;  // 1-based row of the songs view; 0: no --play
  bool alsa = false;
  int32_t width = 480;
};

// The result points into the vector, so it is good only until the vector grows; null means no
// option has that name.
devsim::Option* Find(std::vector<devsim::Option>& options, const std::string& name) {
  auto it = std::find_if(options.begin(), options.end(), [&](const devsim::Option& o) { return o.name == name; });
  return it == options.end() ? nullptr : &*it;
}

}  // namespace

devsim::Subcommand MusicPlaySubcommand(devsim::DeviceSettings& settings) {
  // Held by shared pointers because the callbacks below outlive this function and still use both
  // subcommands.
  auto library = std::make_shared<devsim::Subcommand>(songstore::MusicSubcommand(settings));
  auto boot = std::make_shared<devsim::Subcommand>(devsim::BootSubcommand(settings));
  auto state = std::make_shared<PlayState>();
  devsim::Subcommand sub;
  sub.name = "music";
  sub.summary = library->summary + "; with --play N the booted device plays song N in the audio player";
  // The boot's options, with --card going to both parts; the library's own ones besides.
  sub.options = boot->options;
  // Both changes through these pointers come before the push_back calls below, which may move the
  // options and leave the pointers dangling.
  devsim::Option* card = Find(sub.options, "--card");
  devsim::Option* libraryCard = Find(library->options, "--card");
  if (card != nullptr && libraryCard != nullptr) {
    // Whether a song is asked for is not known until the options are all read, so both parts get
    // the folder. The old callbacks are copied into the new one before it replaces them, and a
    // folder the boot refuses never reaches the library.
    card->apply = [bootApply = card->apply, libApply = libraryCard->apply](const std::string& v, std::string& e) {
      return bootApply(v, e) && libApply(v, e);
    };
  }
  if (devsim::Option* screen = Find(sub.options, "--screen")) {
    screen->apply = [inner = screen->apply, state](const std::string& v, std::string& e) {
      if (!inner(v, e)) return false;
      // Recorded only once the boot has accepted the value; the width later decides where the
      // song's row lies.
      state->width = v == "320x240" ? 320 : 480;
      return true;
    };
  }
  for (const devsim::Option& o : library->options) {
    if (o.name != "--card") sub.options.push_back(o);
  }
  sub.options.push_back({"--play", "N",
                         "boot, start the audio player by launch code 5 at second 5 and tap song N (1..6, the songs "
                         "view's first page) at second 8; the audio log holds what plays",
                         [state](const std::string& v, std::string& e) {
                           char* end = nullptr;
                           const long n = std::strtol(v.c_str(), &end, 10);
                           // Refuses empty text, trailing characters such as "3x" and numbers out
                           // of range. Refusing 0 matters, as 0 stands for no --play.
                           if (end == v.c_str() || *end != '\0' || n < 1 || n > 6) {
                             e = "expected a song row 1..6";
                             return false;
                           }
                           state->song = static_cast<int32_t>(n);
                           return true;
                         }});
  sub.options.push_back({"--alsa", "", "also play the music on the host's sound card, in real time",
                         [state](const std::string&, std::string&) {
                           // Has an effect only with --play: the places that read it come after
                           // the return for song 0.
                           state->alsa = true;
                           return true;
                         }});
  sub.configure = [library, boot, state](devsim::DeviceSettings& s) -> std::string {
    if (state->song == 0) return library->configure(s);
    std::string e;
    devsim::Option* event = Find(boot->options, "--event");
    devsim::Option* tap = Find(boot->options, "--tap");
    if (event == nullptr || tap == nullptr) return "the boot's --event and --tap are missing";
    const bool wide = state->width == 480;
    const int32_t top = wide ? 32 : 30, row = wide ? 40 : 35;
    // The middle of the song's row. Song 3 gives 32 + 2 * 40 + 20 = 132 on the wide screen and 30
    // + 2 * 35 + 17 = 117 on the small one.
    const int32_t y = top + (state->song - 1) * row + row / 2;
    // Passed as text through the boot's own option callbacks, for example "5.000000:launch=5" and
    // "8.000000:150,132"; the first refusal ends configure with its message.
    if (!event->apply(std::to_string(kLaunchSecond) + ":launch=5", e) ||
        !tap->apply(std::to_string(kTapSecond) + ":150," + std::to_string(y), e)) {
      return e;
    }
    if (state->alsa) s.realtime = true;
    return boot->configure(s);
  };
  sub.prepare = [library, boot, state](devsim::Session& session) -> std::string {
    if (state->song == 0) return library->prepare(session);
    if (std::string e = boot->prepare(session); !e.empty()) return e;
    // The boot installs the audio player with the shell's programs.
    if (state->alsa && !ce::sim::SetHostAudio(session.Device(), true)) return "this build has no ALSA output";
    return {};
  };
  sub.run = [library, boot, state](devsim::Session& session) -> int {
    if (state->song == 0) return library->run(session);
    const int code = boot->run(session);
    // Read only after the boot's run has returned. If the log cannot be opened the loop prints
    // nothing, and the exit code stays the boot's.
    std::ifstream log(session.Device().Root() / "audio" / "audio.log");
    session.Out() << "[audio log]\n";
    for (std::string line; std::getline(log, line);) {
      if (line.find("media#") != std::string::npos) session.Out() << "  " << line << "\n";
    }
    return code;
  };
  return sub;
}

}  // namespace tunedeck
