/*
 * Loads the model file into the context, fetches the day records around a date, and patches single
 * header fields in memory and on disk. Orb_Model_Load comes first, because the day lookup takes
 * the table's offset from the header held in memory. A successful read also sets aside copies of
 * the values that Orb_Model_Restore later puts back. The file is opened anew for each load, and
 * reads and header writes hold the model lock.
 */
#include "engine/orb/orb_model_file.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"

namespace m = orb::model;

namespace {

void ClearModel(OrbModel& model) { model = OrbModel{}; }

// An optional block's offset is 0 (absent) or lies after the fixed blocks with the whole
// block inside the file.
bool OptionalBlockFits(int32_t offset, int32_t size, long file_size) {
  if (offset == 0) {
    return true;
  }
  // A block that ends exactly at the end of the file still fits.
  return offset >= m::kFixedPartSize && static_cast<long>(offset) + size <= file_size;
}

bool ReadBlock(std::FILE* f, long offset, uint8_t* out, long size) {
  return Orb_File_Seek(f, offset) && Orb_File_Read(f, out, size);
}

bool ReadAll(OrbContext& ctx) {
  OrbModel& model = ctx.model;
  OrbFile f(ctx.files, ctx.paths.model, kOrbRead);
  if (!f) {
    return false;
  }
  const long size = Orb_File_Size(f.get());
  // The size test comes first, so a file too short for the fixed blocks is refused before anything
  // is stored in the model.
  if (size < m::kFixedPartSize || !Orb_File_Read(f.get(), model.header.bytes.data(), m::kHeaderSize)) {
    return false;
  }
  const int32_t eop_offset = Orb_Header_Eop_Offset(model.header);
  const int32_t prediction_offset = Orb_Header_Eop_Prediction_Offset(model.header);
  const int32_t day_offset = Orb_Header_Day_Table_Offset(model.header);
  // The day table shares the range test of the optional blocks but is required, hence the extra
  // refusal of offset 0.
  if (!OptionalBlockFits(eop_offset, m::kEopTableSize, size) ||
      !OptionalBlockFits(prediction_offset, m::kEopPredictionSize, size) || day_offset == 0 ||
      !OptionalBlockFits(day_offset, m::kDayTableHeaderSize, size)) {
    return false;
  }
  // One scratch buffer serves all the decoded blocks, so each block read through it must be no
  // larger than the nutation block.
  std::vector<uint8_t> block(m::kNutationSize);
  // The fixed blocks are read one after another without seeking. The order satellites, ocean tide,
  // nutation, tide waves, gravity is therefore the file's layout, and each read must consume its
  // whole block.
  if (!Orb_File_Read(f.get(), model.satellite_table.data(), m::kSatelliteTableSize) ||
      !Orb_Decode_Satellite_Count(model.satellite_table.data(), &model.satellite_count)) {
    return false;
  }
  if (!Orb_File_Read(f.get(), block.data(), m::kOceanTideSize) ||
      !Orb_Decode_Ocean_Tide(block.data(), &model.ocean_tide)) {
    return false;
  }
  if (!Orb_File_Read(f.get(), block.data(), m::kNutationSize) || !Orb_Decode_Nutation(block.data(), &model.nutation)) {
    return false;
  }
  if (!Orb_File_Read(f.get(), model.tide_waves.data(), m::kTideWaveSize)) {
    return false;
  }
  if (!Orb_File_Read(f.get(), block.data(), m::kGravitySize) || !Orb_Decode_Gravity(block.data(), &model.gravity)) {
    return false;
  }
  // Without this block model.eop stays as it was, which after the clearing in Orb_Model_Load means
  // the default table.
  if (eop_offset != 0 && (!ReadBlock(f.get(), eop_offset, block.data(), m::kEopTableSize) ||
                          !Orb_Decode_Eop_Table(block.data(), &model.eop))) {
    return false;
  }
  if (prediction_offset != 0 && (!ReadBlock(f.get(), prediction_offset, block.data(), m::kEopPredictionSize) ||
                                 !Orb_Decode_Eop_Prediction(block.data(), &model.eop_prediction))) {
    return false;
  }
  return ReadBlock(f.get(), day_offset, block.data(), m::kDayTableHeaderSize) &&
         Orb_Decode_Day_Table_Info(block.data(), &model.day_table);
}

}  // namespace

int Orb_Model_Read(OrbContext& ctx) {
  OrbLockGuard lock(ctx.locks, kOrbLockModel);
  // A failure at any block clears the whole model, so no mixture of new and old blocks is left.
  if (!ReadAll(ctx)) {
    ClearModel(ctx.model);
    return 0;
  }
  OrbModel& model = ctx.model;
  // Keeps the values as read from the file, so that Orb_Model_Restore can undo later changes to
  // them without reading the file again.
  std::memcpy(model.tide_wave_reserve.data(), model.tide_waves.data() + m::kTideWaveReserveOffset,
              m::kTideWaveReserveSize);
  model.c20_reserve = model.gravity.c[m::kGravityC20Index];
  return 1;
}

int Orb_Model_Load(OrbContext& ctx) {
  ClearModel(ctx.model);
  if (!Orb_Model_Read(ctx)) {
    return 0;
  }
  // A wrong format number gives 0 but leaves the model filled, unlike a failed read, which clears
  // it.
  return Orb_Header_Format(ctx.model.header) == m::kFormatNumber ? 1 : 0;
}

// Once reading has begun, a failure can leave the buffer partly updated, so its content counts
// only when the result is 1.
int Orb_Model_Load_Day(OrbContext& ctx, double mjd) {
  OrbLockGuard lock(ctx.locks, kOrbLockModel);
  OrbEphemerisBuffer& buffer = ctx.day_buffer;
  OrbFile f(ctx.files, ctx.paths.model, kOrbRead);
  if (!f) {
    return 0;
  }
  const long size = Orb_File_Size(f.get());
  const int32_t day_offset = Orb_Header_Day_Table_Offset(ctx.model.header);
  // A cleared model has offset 0 and is turned away here, before any seek.
  if (day_offset < m::kFixedPartSize || !Orb_File_Seek(f.get(), day_offset)) {
    return 0;
  }
  buffer.jd = mjd + orb::kJdMinusMjd;
  if (!Orb_File_Read(f.get(), buffer.table_header.data(), m::kDayTableHeaderSize)) {
    return 0;
  }
  OrbDayTableInfo info;
  if (!Orb_Decode_Day_Table_Info(buffer.table_header.data(), &info)) {
    return 0;
  }
  // k counts records from the table's start date, while the file begins at record first_record.
  // With start 1000, span 0.5 and date 1003.2, the quotient 6.4 gives k = 6; if first_record is 4,
  // two records are skipped.
  const double k = std::trunc((buffer.jd - info.start_jd) / info.days_per_record);
  const double skip = k - info.first_record;
  const double records_start = static_cast<double>(day_offset) + m::kDayTableHeaderSize;
  // Both records must lie inside the file; this also keeps the offset arithmetic in range.
  if (!std::isfinite(skip) || skip < 0.0 ||
      records_start + (skip + 2.0) * m::kDayRecordSize > static_cast<double>(size)) {
    return 0;
  }
  const long offset = static_cast<long>(records_start + skip * m::kDayRecordSize);
  // Reads the record that covers the date and the one after it in a single step, so they must be
  // adjacent in the file.
  return Orb_File_Seek(f.get(), offset) && Orb_File_Read(f.get(), buffer.records.data(), 2 * m::kDayRecordSize) ? 1 : 0;
}

int Orb_Model_Day_Slice(OrbContext& ctx, double mjd) {
  // Emptying the buffer first makes sure that no records of an earlier date survive a failed load.
  ctx.day_buffer = OrbEphemerisBuffer{};
  return Orb_Model_Load_Day(ctx, mjd);
}

namespace {

// The header starts at byte 0 of the file, so one offset serves both the copy in memory and the
// file. Memory is changed first and keeps the new value even when the write fails; the result
// tells only about the write.
int WriteHeaderField(OrbContext& ctx, int32_t offset, const uint8_t* bytes, int32_t size) {
  OrbLockGuard lock(ctx.locks, kOrbLockModel);
  std::memcpy(ctx.model.header.bytes.data() + offset, bytes, static_cast<size_t>(size));
  return Orb_File_Write_At(ctx.files, ctx.paths.model, offset, bytes, size);
}

}  // namespace

// Replaces just the four format bytes, the field that Orb_Model_Load compares, and leaves the rest
// of the file in place.
int Orb_Model_Withdraw(OrbContext& ctx) {
  uint8_t bytes[4];
  orb::PutI32(bytes, m::kWithdrawnFormat);
  return WriteHeaderField(ctx, m::kHeaderFormat, bytes, 4);
}

int Orb_Model_Mark_Aged(OrbContext& ctx) {
  const uint8_t aged = 1;
  return WriteHeaderField(ctx, m::kHeaderAged, &aged, 1);
}

// Needs an earlier successful Orb_Model_Read, which fills both reserves. Only the reserved stretch
// of the tide waves and the one gravity coefficient are put back; other changes to the model stay.
void Orb_Model_Restore(OrbContext& ctx) {
  OrbModel& model = ctx.model;
  std::memcpy(model.tide_waves.data() + m::kTideWaveReserveOffset, model.tide_wave_reserve.data(),
              m::kTideWaveReserveSize);
  model.gravity.c[m::kGravityC20Index] = model.c20_reserve;
}
