#include "tools/devsim/gps_orbit_state.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_model_blocks.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_prediction_file.h"

namespace devsim {
namespace {

constexpr const char* kStoreFiles[] = {"ARC.BIN", "ARC.JNL", "ORB.BIN", "ORB.JNL"};

// The stamp a model carries: its year (from 2000) and week of issue.
std::string Stamp(int year, int week) { return std::to_string(2000 + year) + " week " + std::to_string(week); }

// Why a start that left the module disabled did so: the model file, else the stores.
std::string DisabledWhy(OrbContext& ctx, const std::filesystem::path& model_path) {
  std::ifstream in(model_path, std::ios::binary);
  if (!in) return "no model file ORBT000A";
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < orb::model::kHeaderSize) return "the model file ORBT000A is cut short";
  OrbModelHeader header;
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), orb::model::kHeaderSize, header.bytes.begin());
  const int32_t format = Orb_Header_Format(header);
  if (format == orb::model::kWithdrawnFormat) {
    return "the module withdrew its model (expired, or its predictions disagreed with the broadcast orbits)";
  }
  if (format != orb::model::kFormatNumber) return "the model file ORBT000A is not one the module reads";
  if (Orb_Model_Load(ctx) != 1) return "the model file ORBT000A fails the module's checks";
  return "the module cannot open its stores (ARC.BIN, ORB.BIN)";
}

// A folder of the host's own, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "devsim-orb-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

GpsOrbState GpsOrb_State(const std::filesystem::path& root) {
  GpsOrbState s;
  // The module's start plays or drops a journal it finds: it runs on copies, and the device's
  // files stay as the device left them for its own start.
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    s.why = "no scratch folder to look at the module's files in";
    return s;
  }
  for (const char* name : {"ORBT000A", "ARC.BIN", "ARC.JNL", "ORB.BIN", "ORB.JNL"}) {
    std::error_code ec;
    // A folder in a file's place stays one: the module meets what the device holds.
    if (std::filesystem::is_directory(root / name, ec)) std::filesystem::create_directory(scratch.path() / name, ec);
    if (std::filesystem::is_regular_file(root / name, ec)) {
      std::filesystem::copy_file(root / name, scratch.path() / name, ec);
      if (ec) {
        s.why = "cannot copy " + (root / name).string() + ": " + ec.message();
        return s;
      }
    }
  }
  auto ctx = std::make_unique<OrbContext>();
  Orb_Set_Path(*ctx, (scratch.path().string() + "/").c_str());
  if (Orb_Init(*ctx) == 1) {
    s.runs = true;
    for (int sv = 1; sv <= 32; ++sv) {
      OrbPredictionTrailer trailer;
      s.predicted += Orb_Pred_Read_Trailer(*ctx, sv, &trailer) == 1 && trailer.arc_count > 0 ? 1 : 0;
    }
    return s;
  }
  if (ctx->state == kOrbModelOlderThanStores) {
    const OrbModelHeader& h = ctx->model.header;
    s.older_than_stores = true;
    s.why = "the model ORBT000A (" + Stamp(Orb_Header_Year(h), Orb_Header_Week(h)) +
            ") is older than the one its stores were made under (" + Stamp(ctx->index.year, ctx->index.week) + ")";
    return s;
  }
  s.why = DisabledWhy(*ctx, scratch.path() / "ORBT000A");
  return s;
}

bool GpsOrb_Reset_Stores(const std::filesystem::path& root, std::string* error) {
  for (const char* name : kStoreFiles) {
    std::error_code ec;
    std::filesystem::remove(root / name, ec);
    if (ec) {
      *error = "cannot remove " + (root / name).string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace devsim
