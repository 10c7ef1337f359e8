// Fuzz target: a small valid model file with the input's patches applied is loaded by the
// module and, when accepted, used for Earth orientation, nutation, day slices, the epoch
// frames, the day table's reader and the force model. Input: records of [offset u32 LE][length u8][bytes], then
// optionally a final truncation count u16.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_ephemeris.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_force_model.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/orb_nutation.h"

namespace {

namespace m = orb::model;

// Builds the unpatched model as one zeroed block: the fixed part, the EOP table, its prediction
// and a day table with two records, laid end to end. The header offsets must agree with this
// order, since the later writes use the same positions.
std::vector<uint8_t> BaseModel() {
  const int32_t eop = m::kFixedPartSize;
  const int32_t prediction = eop + m::kEopTableSize;
  const int32_t day = prediction + m::kEopPredictionSize;
  std::vector<uint8_t> b(static_cast<size_t>(day + m::kDayTableHeaderSize + 2 * m::kDayRecordSize), 0);
  b[m::kHeaderYear] = 26;
  b[m::kHeaderWeek] = 30;
  orb::PutI32(b.data() + m::kHeaderEopOffset, eop);
  orb::PutI32(b.data() + m::kHeaderEopPredictionOffset, prediction);
  orb::PutI32(b.data() + m::kHeaderDayTableOffset, day);
  orb::PutI32(b.data() + m::kHeaderFormat, m::kFormatNumber);
  uint8_t* ocean = b.data() + m::kOceanTideOffset;
  for (int k = 0; k < m::kOceanTideArguments; ++k) {
    orb::PutF64(ocean + m::kOceanRate + 8 * k, 1000.0 * (k + 1));
    for (int j = 0; j < m::kOceanTideTerms; ++j) {
      ocean[m::kOceanMultipliers + k * m::kOceanTideTerms + j] = static_cast<uint8_t>((j + k) % 7);
    }
  }
  uint8_t* nut = b.data() + m::kNutationOffset;
  orb::PutI32(nut + m::kNutationTermCount, 3);
  for (int k = 0; k < m::kNutationArguments; ++k) {
    orb::PutF64(nut + m::kNutationRate + 8 * k, 100.0 * (k + 1));
    // Sets only the first term of each argument; the other two of the three declared terms keep
    // zero multipliers.
    nut[m::kNutationMultipliers + k * m::kNutationMaxTerms] = 1;
  }
  orb::PutI32(nut + m::kNutationCoefficients, -172064161);
  orb::PutI32(b.data() + m::kGravityOffset + m::kGravityDegree, 12);
  uint8_t* table = b.data() + eop;
  for (int r = 0; r < 3; ++r) {
    orb::PutF64(table + 8 * r, 61000.0 + r);
    // Column 4 of the table, stored column after column. The rows hold 18, 18 and 19 seconds as
    // fractions of a day, so the last row contains a one-second step.
    orb::PutF64(table + 8 * (4 * m::kEopMaxRows + r), (18.0 + (r == 2)) / 86400.0);
  }
  orb::PutI32(table + m::kEopRowCount, 3);
  orb::PutI32(b.data() + prediction + 104, 61002);
  orb::PutI32(b.data() + prediction + 108, 61002);
  // The day table counts in Julian dates while the EOP rows above use modified ones, hence the
  // added constant.
  orb::PutF64(b.data() + day + m::kDayTableStart, 61000.0 + orb::kJdMinusMjd);
  orb::PutF64(b.data() + day + m::kDayTableSpan, 32.0);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> model = BaseModel();
  size_t at = 0;
  while (at + 5 <= size) {
    // The remainder keeps each patch start inside the model, whatever the four bytes hold.
    const uint32_t offset = orb::GetU32(data + at) % static_cast<uint32_t>(model.size());
    const size_t length = data[at + 4];
    at += 5;
    // A patch that reaches the model's end stops there without consuming its remaining bytes; they
    // are read as the header of the next record. Each round still uses at least five bytes, so the
    // loop ends.
    for (size_t i = 0; i < length && at < size && offset + i < model.size(); ++i, ++at) {
      model[offset + i] = data[at];
    }
  }
  // The switch is the low bit of the first offset byte, and the count is the input's last two
  // bytes, which may also have served as patch data. The minimum keeps the new size from wrapping
  // below zero; a large count leaves an empty file.
  if (size >= 2 && (data[0] & 1) != 0) {
    model.resize(model.size() - std::min<size_t>(model.size(), orb::GetU16(data + size - 2)));
  }
  // The process number keeps fuzzers running side by side out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orb_model_fuzz_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::FILE* f = std::fopen((dir / "ORBT000A").c_str(), "wb");
    if (f == nullptr) {
      return 0;
    }
    std::fwrite(model.data(), 1, model.size(), f);
    std::fclose(f);
  }
  // A fresh context for each input keeps caches and status from carrying over, so a crash depends
  // on one input alone.
  auto ctx = std::make_unique<OrbContext>();
  const std::string prefix = dir.string() + "/";
  Orb_Set_Path(*ctx, prefix.c_str());
  if (Orb_Init(*ctx) == 1) {
    // Against the unpatched rows 61000 to 61002 these times fall before the table, between rows,
    // just short of the last row, on it, and far past it.
    for (double t : {60999.0, 61000.5, 61001.99, 61002.0, 61400.0}) {
      EopCorrections(*ctx, t);
      double n[9];
      double ee = 0.0;
      NutationMatrix(*ctx, t, ctx->model.nutation, n, &ee);
      Orb_Model_Day_Slice(*ctx, t);
    }
    OrbFrameValues out;
    Orb_Setup_Epoch_Frames(*ctx, 0.0, kFramesAll, 61000.0, 61001.0, 2.0, &out, ctx->model.nutation);
    Orb_Setup_Epoch_Frames(*ctx, 61000.4, kFramesAll, 0, 0, 0, &out, ctx->model.nutation);
    // The day table's reader and the force model on what was accepted.
    Orb_Model_Day_Slice(*ctx, 61000.5);
    Orb_Reset_Caches(*ctx);
    for (int target = 1; target <= 15; ++target) {
      double state[6];
      // Takes a Julian date, unlike the calls above. Even targets are paired with 3 and odd ones
      // with 12, so a target is never paired with itself.
      EphemerisBodyState(*ctx, 61000.5 + orb::kJdMinusMjd, target, target % 2 == 0 ? 3 : 12, ctx->day_buffer, state);
    }
    ctx->base_epoch = 61000.0;
    Orb_Setup_Epoch_Frames(*ctx, 0.0, kFramesAll, 61000.0, 61001.0, 2.0, &out, ctx->model.nutation);
    // About 25800 km from the centre at 3.8 km/s, close to a GPS orbit.
    const double sat[6] = {1.5e7, -1.9e7, 9.0e6, 2.1e3, 1.4e3, -2.9e3};
    OrbParamList list;
    double acc[3], grad[9], partials[3];
    Orb_Force_Model(*ctx, 0.3, sat, 0, list, OrbForceOptions{}, acc, grad, partials);
  }
  // With an error code passed in, a failed removal does not throw out of the fuzz target.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
