/*
 * Builds the subcommand that writes sample media into a host folder. The option stores the folder,
 * configure refuses a run without one, and run writes the two groups of files and prints their
 * paths.
 */
#include "tools/devsim/samples_subcommand.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "ce/sim/sample_media.h"
#include "ce/sim/sample_visuals.h"
#include "tools/devsim/device_image.h"

namespace devsim {

Subcommand SamplesSubcommand(DeviceSettings&) {
  // Shared by the three callbacks, which outlive this function.
  auto dir = std::make_shared<std::filesystem::path>();
  Subcommand sub;
  sub.name = "samples";
  sub.summary =
      "writes a sample storage card: MP3 tones with ID3v1, v2.3 and v2.4 tags, a VBR MP3, a WMA, colour-bar clips "
      "(MP4, AVI, WMV) and photos (JPEG, BMP, GIF, PNG, TIFF and a damaged JPEG)";
  sub.options = {
      {"", "DIR", "host folder to write the card into (made when missing)",
       [dir](const std::string& v, std::string&) {
         *dir = v;
         return true;
       }},
  };
  sub.configure = [dir](DeviceSettings& settings) -> std::string {
    if (dir->empty()) return "the card's folder is needed: devsim samples DIR";
    // The run writes to the host folder alone, so no device image is asked for.
    settings.image = kImageNone;
    return {};
  };
  sub.run = [dir](Session& session) -> int {
    std::string error;
    auto written = ce::sim::WriteSampleCard(*dir, &error);
    // Skipped when the first group failed, so that error still holds the first failure's message.
    const auto visuals = written.empty() ? written : ce::sim::WriteSampleVisuals(*dir, &error);
    if (written.empty() || visuals.empty()) {
      session.Err() << "samples: " << error << "\n";
      return 1;
    }
    written.insert(written.end(), visuals.begin(), visuals.end());
    for (const auto& name : written) session.Out() << (*dir / name).string() << "\n";
    return 0;
  };
  return sub;
}

}  // namespace devsim
