#include "tools/devsim/samples_subcommand.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "ce/sim/sample_media.h"
#include "tools/devsim/device_image.h"

namespace devsim {

Subcommand SamplesSubcommand(DeviceSettings&) {
  auto dir = std::make_shared<std::filesystem::path>();
  Subcommand sub;
  sub.name = "samples";
  sub.summary = "writes a sample storage card: MP3 tones with ID3v1, v2.3 and v2.4 tags, a VBR MP3, a WMA";
  sub.options = {
      {"", "DIR", "host folder to write the card into (made when missing)",
       [dir](const std::string& v, std::string&) {
         *dir = v;
         return true;
       }},
  };
  sub.configure = [dir](DeviceSettings& settings) -> std::string {
    if (dir->empty()) return "the card's folder is needed: devsim samples DIR";
    settings.image = kImageNone;
    return {};
  };
  sub.run = [dir](Session& session) -> int {
    std::string error;
    const auto written = ce::sim::WriteSampleCard(*dir, &error);
    if (written.empty()) {
      session.Err() << "samples: " << error << "\n";
      return 1;
    }
    for (const auto& name : written) session.Out() << (*dir / name).string() << "\n";
    return 0;
  };
  return sub;
}

}  // namespace devsim
