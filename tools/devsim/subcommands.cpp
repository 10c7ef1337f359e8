// The subcommands and catalogue entries of this build. A module that brings a part of the
// device adds its line here (e.g. set.AddSubcommand("gps", ..., GpsSubcommand)).
#include <sstream>

#include "ce/sim/catalogue.h"
#include "tools/devsim/bt_subcommand.h"
#include "tools/devsim/contacts_subcommand.h"
#include "tools/devsim/video_subcommand.h"
#include "tools/devsim/thumb_subcommand.h"
#include "tools/devsim/applet_subcommand.h"
#include "tools/devsim/boot_subcommand.h"
#include "tools/devsim/music_play_subcommand.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_search_subcommand.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/image_subcommand.h"
#include "tools/devsim/samples_subcommand.h"
#include "tools/devsim/screen_subcommand.h"
#include "tools/devsim/install_subcommand.h"
#include "tools/devsim/monkey_subcommand.h"
#include "tools/devsim/tour_subcommand.h"
#include "tools/devsim/tvout_subcommand.h"

namespace devsim {

// Each entry pairs the name typed on the command line with a one-line description and the function
// that builds the subcommand. The function itself is handed over, not its result, so registering
// here builds no Subcommand object. Keep the names distinct, since they are what tells the entries
// apart.
void RegisterBuiltins(CommandSet& set) {
  set.AddSubcommand("boot", "powers the device on: the shell boots, starts its programs and the GPS engine",
                    BootSubcommand);
  set.AddSubcommand("gps", "the GPS engine with the simulated baseband; NMEA from the engine's port", GpsSubcommand);
  set.AddSubcommand("gps-search", "the GPS engine over random worlds and link faults, one scenario per seed",
                    GpsSearchSubcommand);
  set.AddSubcommand("contacts", "the contacts library on a device root: import vCards, list, export, sort order",
                    ContactsSubcommand);
  // The name and description are written again inside ScreenSubcommand (sub.name and sub.summary);
  // change both places together.
  set.AddSubcommand("screen", "the device's screen: PNG screenshots, a demonstration page, the live view",
                    ScreenSubcommand);
  set.AddSubcommand("image", "the default device image: a gallery of its pictures, or the generated tree",
                    ImageSubcommand);
  // This builder, like those of "thumb" and "music", lives in its own namespace rather than in
  // devsim, hence the qualified name.
  set.AddSubcommand("video", "the video player's view of a storage card: folders, media types, formats, play lists",
                    kinolet::VideoSubcommand);
  set.AddSubcommand("thumb", "the thumbnail of a video file as the player makes it (Miniframe and its plug-ins)",
                    miniframe::ThumbSubcommand);
  set.AddSubcommand("bt", "the Bluetooth library with the simulated module on COM2: and one call", BtSubcommand);
  set.AddSubcommand("music",
                    "the music library: storages scanned or their database files read; songs, albums, authors; "
                    "with --play N the audio player plays song N",
                    tunedeck::MusicPlaySubcommand);
  // Shorter than the summary SamplesSubcommand sets itself, which lists the formats; a new kind of
  // sample belongs in that one.
  set.AddSubcommand("samples", "writes a sample storage card of media made with FFmpeg's libraries", SamplesSubcommand);
  set.AddSubcommand("tvout", "the TV-out bridge with the simulated TV-out unit on COM3: (or an outside one)",
                    TvoutSubcommand);
  set.AddSubcommand(
      "install",
      "an install card in the slot: Deployer, the package installer, Setup, Tallywise, restarts, the launcher",
      InstallSubcommand);
  set.AddSubcommand("applet", "a settings applet on the booted device: taps, drags and screenshots from a script",
                    AppletSubcommand);
  set.AddSubcommand("monkey",
                    "a person who taps at random over every program, with power cuts, a card taken out and a full "
                    "store, from a seed; the rules a person relies on checked after each run",
                    MonkeySubcommand);
  set.AddSubcommand("tour",
                    "a person's walk through the whole device by taps and drags: a screenshot of every screen and a "
                    "contact sheet",
                    TourSubcommand);
}

// Runs one command line inside the calling process and returns its exit code with the text it
// wrote, instead of printing to the console. The command set and both streams are made anew on
// each call, so no registered entry or text carries over from an earlier one.
DevsimRun RunBuiltin(const std::vector<std::string>& args) {
  CommandSet set;
  // Must come before Main, because a new set has none of these entries until they are added here.
  RegisterBuiltins(set);
  std::ostringstream out, err;
  DevsimRun r;
  r.code = set.Main(args, out, err);
  // Read after Main has returned, since str() copies what the stream holds at that moment. The
  // copies outlive the local streams, and normal output stays apart from error messages.
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace devsim
