/*
 * Builds the orbit model bytes from the tables in a folder: it checks that the Earth-orientation
 * table exists, reads the data and derives the model's date range from the last entry.
 */
#include "tools/imagegen/src/orb_model_asset.h"

#include <filesystem>

#include "tools/orbgen/orbgen_model.h"

namespace imagegen {

bool OrbModelAsset(const std::string& folder, std::vector<uint8_t>* bytes, std::string* error) {
  const std::filesystem::path dir(folder);
  if (!std::filesystem::exists(dir / "eop_daily.txt")) {
    *error = "the orbit model \"ORBT000A\" needs the orbit tables, and " + (dir / "eop_daily.txt").string() +
             " is missing (NAV_DATA_DIR names the folder holding orb/)";
    return false;
  }
  orbgen::OrbData data;
  if (!orbgen::ReadOrbData(dir.string(), &data, error) || data.eop.empty()) {
    return false;
  }
  // Issued on the last Earth-orientation day, with the year before it.
  orbgen::ModelOptions options;
  // back() needs a non-empty table, which the check above ensures.
  options.to_mjd = data.eop.back().mjd;
  // For example, to_mjd 60400 gives from_mjd 60001.
  options.from_mjd = options.to_mjd - 399;
  return orbgen::BuildModelFile(data, options, bytes, error);
}

}  // namespace imagegen
