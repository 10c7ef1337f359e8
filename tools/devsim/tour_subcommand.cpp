/*
 * Adds a tour to the devsim commands: the device boots, a walk taps through a route of screens,
 * and each shown screen is saved, checked and put on a contact sheet. TourSubcommand builds on the
 * boot's subcommand, keeps a few of its options and wraps some so that their values also land in a
 * shared TourState. The configure step then fills in a sample card and phone where none was given,
 * and RunTour reads the state once the device is up. The state lives as long as the subcommand's
 * closures, and its end removes the samples.
 */
#include "tools/devsim/tour_subcommand.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>
#include <unistd.h>

#include "ce/registry.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/sample_visuals.h"
#include "ce/sim/screen.h"
#include "tools/devsim/boot_subcommand.h"
#include "tools/devsim/contact_sheet.h"
#include "tools/devsim/tour_hand.h"
#include "tools/devsim/tour_route.h"
#include "tools/devsim/utf_text.h"

namespace devsim {
namespace {

// The launcher is up and settled by then.
constexpr double kTourStartSecond = 20;
// How long a screen may take to come to the front after the tap.
constexpr ce::DWORD kFrontWaitMs = 8000;
// What the screen in front is given between two steps (a launcher's slide back).
constexpr ce::DWORD kStepSettleMs = 1000;
// What a screen is given to draw itself (thumbnails, fades) before its picture is taken.
constexpr ce::DWORD kSettleMs = 1500;

// The Language applet's wheel holds at most this many languages.
constexpr int kMostLanguageRows = 32;

using OptionApply = std::function<bool(const std::string&, std::string&)>;

// The phone of a tour without --bt: hands-free and dial-up, ringing soon after it connects.
constexpr const char* kSamplePhone =
    "module name=\"Navigator\"\n"
    "phone address=00112233AABB name=\"Anna\" accept=2,3,5,8\n"
    "modem phone=00112233AABB\n"
    "ring phone=00112233AABB at=4 caller=0456789\n";

// Shared by the option, configure and run closures through one shared_ptr; RunTour only reads it.
// The defaults of 480 by 272 stand when --screen is not given.
struct TourState {
  std::filesystem::path out;
  int width = 480, height = 272;
  int languageRow = 0;  // 0: the language the device has
  bool cardGiven = false, phoneGiven = false;
  std::filesystem::path samples;  // the sample card and phone of this run, removed at its end
  // Runs when the last closure holding the state goes, so the samples outlive the run that uses
  // them. The error_code form of remove_all keeps a failed removal from throwing out of the
  // destructor.
  ~TourState() {
    std::error_code ec;
    if (!samples.empty()) std::filesystem::remove_all(samples, ec);
  }
};

// Writes the sample card and phone the options left out and hands them to the boot's options.
std::string TakeSamples(TourState& state, const OptionApply& card, const OptionApply& phone) {
  if (state.cardGiven && state.phoneGiven) return {};
  // The process id keeps two tours at once from sharing a folder. The path is stored before
  // anything is written, so a failure further down still has its files removed by ~TourState.
  state.samples = std::filesystem::temp_directory_path() / ("devsim-tour-samples-" + std::to_string(::getpid()));
  std::error_code ec;
  std::filesystem::remove_all(state.samples, ec);
  std::string error;
  if (!state.cardGiven) {
    const auto dir = state.samples / "card";
    if (ce::sim::WriteSampleCard(dir, &error).empty() || ce::sim::WriteSampleVisuals(dir, &error).empty()) {
      return "cannot write the sample card: " + error;
    }
    // card and phone are the boot's own handlers, not the wrapped ones, so a sample is taken like
    // a path from the command line but does not set cardGiven.
    if (!card(dir.string(), error)) return error;
  }
  if (!state.phoneGiven) {
    const auto file = state.samples / "phone.txt";
    std::filesystem::create_directories(state.samples, ec);
    if (!(std::ofstream(file) << kSamplePhone)) return "cannot write the sample phone " + file.string();
    if (!phone(file.string(), error)) return error;
  }
  return {};
}

// The language the shell shows ("ShellLang", what the Language applet sets); -1 when unread.
long ShellLanguage() {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, 0, &key) != ce::ERROR_SUCCESS) return -1;
  ce::DWORD value = 0, size = sizeof value, type = 0;
  // size goes in as the room in value, 4 bytes. A value of another type is refused, since its
  // bytes would not be a number to print.
  const bool read = ce::RegQueryValueEx(key, u"ShellLang", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value),
                                        &size) == ce::ERROR_SUCCESS &&
                    type == ce::REG_DWORD;
  ce::RegCloseKey(key);
  return read ? static_cast<long>(value) : -1;
}

// A text a language lacks, marked with the language's tag in its place ("[ITA] Reset").
bool IsLanguageStandIn(const std::string& text) {
  // Seven characters is the shortest match: tag, space and one more. In "[ITA] Reset" the brackets
  // are at 0 and 4, the space at 5 and the 'R' at 6; "[OK] Reset" fails because its index 4 is the
  // space.
  if (text.size() < 7 || text[0] != '[' || text[4] != ']' || text[5] != ' ') return false;
  for (size_t i = 1; i <= 3; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return false;
  // The cast matters: isspace must not be given a negative value other than EOF, and a byte of a
  // UTF-8 letter may be negative as a char.
  return !std::isspace(static_cast<unsigned char>(text[6]));
}

int RunTour(Session& session, const TourState& state) {
  std::ostream& out = session.Out();
  TourHand hand(session.Device(), state.width, state.height);
  std::vector<SheetTile> tiles;
  int failed = 0, index = 0, textFaults = 0, standIns = 0;
  if (state.languageRow > 0) {
    for (const TourStop& stop : LanguageStops(state.width, state.height, state.languageRow)) {
      const bool front = stop.go(hand) && hand.WaitFront(stop.window, kFrontWaitMs);
      hand.Wait(kStepSettleMs);
      if (!front) {
        ++failed;
        out << "tour: " << stop.name << ": not reached (in front: \"" << Utf8(hand.FrontTitle()) << "\")\n";
      }
    }
    out << "tour: language " << ShellLanguage() << "\n";
  }
  for (const TourStop& stop : TourRoute(state.width, state.height)) {
    const bool reached = stop.go(hand);
    const bool front = reached && hand.WaitFront(stop.window, kFrontWaitMs);
    // Steps that are not shown leave before the counter moves, so the files are numbered without
    // gaps. A miss here still counts as a failure.
    if (!stop.shot) {
      hand.Wait(kStepSettleMs);
      if (!front) {
        ++failed;
        out << "tour: " << stop.name << ": not reached (in front: \"" << Utf8(hand.FrontTitle()) << "\")\n";
      }
      continue;
    }
    hand.Wait(kSettleMs);
    char number[16];
    // The counter is raised first, so the first picture is "01_" and its stop's name. With two
    // digits a folder listing keeps the order of the walk up to 99 screens.
    std::snprintf(number, sizeof number, "%02d_", ++index);
    const std::filesystem::path file = state.out / (number + stop.name + ".png");
    const ce::sim::Image image = ce::sim::CaptureScreen(session.Device());
    std::string error;
    if (!ce::sim::WritePng(file, image, &error)) {
      session.Err() << "devsim tour: " << error << "\n";
      return 1;
    }
    tiles.push_back({image, stop.caption});
    // Every text on the screen fits its frame and keeps off the others, and is in words of the
    // language, not a marked stand-in.
    const std::vector<ce::sim::ScreenText> texts = ce::sim::ScreenTexts(session.Device());
    for (const std::string& fault : ce::sim::TextLayoutFaults(texts)) {
      ++textFaults;
      out << "tour: " << stop.name << ": text " << fault << "\n";
    }
    for (const ce::sim::ScreenText& t : texts) {
      if (!IsLanguageStandIn(t.text)) continue;
      ++standIns;
      out << "tour: " << stop.name << ": text \"" << t.text << "\" is an untranslated stand-in\n";
    }
    const std::u16string inFront = hand.FrontTitle();
    if (reached && front) {
      out << "tour: " << stop.name << " window \"" << Utf8(inFront) << "\" " << file.string() << "\n";
    } else {
      ++failed;
      out << "tour: " << stop.name << ": not reached (" << (reached ? "in front" : "nothing to tap; in front") << ": \""
          << Utf8(inFront) << "\", wanted \"" << Utf8(stop.window) << "\") " << file.string() << "\n";
    }
  }
  const std::filesystem::path sheetFile = state.out / "contact_sheet.png";
  std::string error;
  const ce::sim::Image sheet = MakeContactSheet(tiles, 5, state.width == 480 ? 3 : 2);
  if (!ce::sim::WritePng(sheetFile, sheet, &error)) {
    session.Err() << "devsim tour: " << error << "\n";
    return 1;
  }
  out << "tour: " << tiles.size() << " screens, " << failed << " not reached, " << textFaults
      << " texts out of their frames or over others, " << standIns << " untranslated; contact sheet "
      << sheetFile.string() << "\n";
  return failed == 0 && textFaults == 0 && standIns == 0 ? 0 : 1;
}

}  // namespace

Subcommand TourSubcommand(DeviceSettings& settings) {
  auto state = std::make_shared<TourState>();
  Subcommand sub = BootSubcommandWith(settings, kTourStartSecond, [state](Session& s) { return RunTour(s, *state); });
  sub.name = "tour";
  sub.summary =
      "Boots the device as \"devsim boot\" does and walks through it as a person would, with taps and drags alone: "
      "every page of the launcher, every program on them with its screens, every settings applet. Writes one "
      "screenshot a screen into --out and a contact sheet of them all (\"contact_sheet.png\"); fails when a screen "
      "cannot be reached or a text on it runs out of its frame or over another text.";
  // Of the boot's options, those that set the device up; the route is the tour's own.
  std::vector<Option> kept;
  OptionApply card, phone;
  for (Option& o : sub.options) {
    if (o.name == "--screen" || o.name == "--card" || o.name == "--bt" || o.name == "--model" || o.name == "--hw") {
      if (o.name == "--screen") {
        auto apply = o.apply;
        // The boot's handler judges the value first, so a refused size leaves the state as it was.
        // An accepted value other than "480x272" is recorded as 320 by 240.
        o.apply = [state, apply](const std::string& v, std::string& e) {
          if (!apply(v, e)) return false;
          state->width = v == "480x272" ? 480 : 320;
          state->height = v == "480x272" ? 272 : 240;
          return true;
        };
      }
      if (o.name == "--card" || o.name == "--bt") {
        const bool isCard = o.name == "--card";
        (isCard ? card : phone) = o.apply;
        // The capture copies o.apply before the assignment replaces it, so the wrapper calls the
        // boot's handler and not itself. The flag it sets is what stops TakeSamples from putting a
        // sample over the given card or phone.
        o.apply = [state, isCard, apply = o.apply](const std::string& v, std::string& e) {
          (isCard ? state->cardGiven : state->phoneGiven) = true;
          return apply(v, e);
        };
        o.help += isCard ? " (default: the sample card of \"devsim samples\")" : " (default: a phone named \"Anna\")";
      }
      kept.push_back(std::move(o));
    }
  }
  kept.insert(kept.begin(),
              Option{"--language", "N",
                     "first chooses the language at row N of the Language applet's wheel (1: the first), turning the "
                     "wheel by taps and drags as a person does",
                     [state](const std::string& v, std::string& e) {
                       char* end = nullptr;
                       const long row = std::strtol(v.c_str(), &end, 10);
                       // Refuses text with no digits, such as "x" or an empty value, and trailing
                       // characters, as in "3a". A number too large for long comes back as the
                       // largest long and fails the upper bound.
                       if (end == v.c_str() || *end != 0 || row < 1 || row > kMostLanguageRows) {
                         e = "--language takes a row from 1 to " + std::to_string(kMostLanguageRows) + ", not " + v;
                         return false;
                       }
                       state->languageRow = static_cast<int>(row);
                       return true;
                     }});
  kept.insert(kept.begin(),
              Option{"--out", "DIR", "the folder for the screenshots and the contact sheet (made when missing)",
                     [state](const std::string& v, std::string& e) {
                       std::error_code ec;
                       std::filesystem::create_directories(v, ec);
                       if (ec || !std::filesystem::is_directory(v)) {
                         e = "cannot make the folder " + v;
                         return false;
                       }
                       state->out = v;
                       return true;
                     }});
  sub.options = std::move(kept);
  auto configure = sub.configure;
  // The folder is checked before any sample is written, and the samples come before the boot's own
  // configure, so that it runs with the card and phone already set.
  sub.configure = [state, configure, card, phone](DeviceSettings& device) -> std::string {
    if (state->out.empty()) return "the screenshots' folder is needed: devsim tour --out DIR";
    if (std::string e = TakeSamples(*state, card, phone); !e.empty()) return e;
    return configure ? configure(device) : std::string();
  };
  return sub;
}

}  // namespace devsim
