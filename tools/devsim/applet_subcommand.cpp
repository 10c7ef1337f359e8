/*
 * Builds the "applet" subcommand by taking the whole boot subcommand and adding a positional
 * applet name to it. The name is looked up in a table of launch codes and turned into two timed
 * events, which go through the boot's own "--event" handler and so land on its timeline. A flag
 * shared by the new option and the wrapped configure step tells whether a name was given.
 */
#include "tools/devsim/applet_subcommand.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

#include "tools/devsim/boot_subcommand.h"

namespace devsim {
namespace {

struct AppletName {
  const char* name;
  int launchCode;
};
// The names are lower case because the argument is lowered before it is compared.
constexpr AppletName kApplets[] = {{"brightness", 11},  {"language", 13}, {"volume", 14},
                                   {"information", 15}, {"reset", 16},    {"meridian", 17}};

std::string Lower(std::string s) {
  // The parameter is unsigned char since std::tolower is undefined for negative values other than
  // EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Subcommand AppletSubcommand(DeviceSettings& settings) {
  Subcommand sub = BootSubcommand(settings);
  sub.name = "applet";
  std::ostringstream summary;
  summary << "Boots the device as \"devsim boot\" does and, at device second " << kAppletLaunchSecond
          << ", asks the supervisor for a settings applet by its launch code (brightness 11, language 13, volume 14, "
             "information 15, reset 16, meridian 17). Taps, drags, events and screenshots come from the options or "
             "--script (device seconds from the power-on). Leaving a page by its exit button saves the settings "
             "(\"RegBack.fdf\"); a later run on the same --root restores them at boot.";
  sub.summary = summary.str();
  auto chosen = std::make_shared<bool>(false);
  // The launch goes in as the supervisor's launch request of --event.
  auto event =
      std::find_if(sub.options.begin(), sub.options.end(), [](const Option& o) { return o.name == "--event"; });
  // The handler is copied out before the insert below, which invalidates iterators into the
  // options.
  auto launch = event != sub.options.end() ? event->apply : nullptr;
  sub.options.insert(sub.options.begin(),
                     Option{"", "NAME", "the applet: Volume, Information, Language, Reset, Meridian or Brightness",
                            [chosen, launch](const std::string& value, std::string& error) {
                              if (*chosen) {
                                error = "one applet at a time";
                                return false;
                              }
                              const std::string name = Lower(value);
                              for (const AppletName& a : kApplets) {
                                // Without an "--event" handler no name matches, and the argument
                                // ends as an unknown applet.
                                if (name != a.name || !launch) continue;
                                *chosen = true;
                                std::ostringstream when, hide;
                                // "Volume" becomes "12:launch=14", next to "12:watcher=off".
                                when << kAppletLaunchSecond << ":launch=" << a.launchCode;
                                hide << kAppletLaunchSecond << ":watcher=off";
                                // The hiding is queued first: the boot sorts its actions stably,
                                // so at the same second the watcher goes before the applet is
                                // asked for.
                                return launch(hide.str(), error) && launch(when.str(), error);
                              }
                              error = "unknown applet \"" + value +
                                      "\" (Volume, Information, Language, Reset, Meridian, Brightness)";
                              return false;
                            }});
  auto configure = sub.configure;
  sub.configure = [chosen, configure](DeviceSettings& device) -> std::string {
    // An option cannot notice its own absence, so the missing name is caught here, before the
    // boot's own configure runs.
    if (!*chosen) return "name the applet (Volume, Information, Language, Reset, Meridian or Brightness)";
    return configure ? configure(device) : std::string();
  };
  return sub;
}

}  // namespace devsim
