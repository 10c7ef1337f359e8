/*
 * Checks the image in memory, without the device: the record checksum, the range of time stamps,
 * what a load accepts, and how clear requests take records away. A record starts with a chk word
 * over the bytes after it; sealing computes that word, checking compares it, and invalidating
 * overwrites it with a mark no sum can reach. The tests build images by filling payloads and then
 * sealing, damage or mark chosen bytes, run the loader or the clear functions, and compare record
 * by record. The order matters: a payload changed after sealing counts as damaged.
 */
#include "engine/store/nv_image.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/store/tests/nv_test_util.h"

using namespace nvl;

// The first four bytes are the chk word and are left out; the result is the sum of the c values,
// with r kept to 16 bits. For one zero byte, c = 0 ^ (55665 >> 8) = 217. For 0x00, 0x12, 0xAB the
// values are 217, 196 and 64, together 477.
TEST(NvChecksum, KnownVectors) {
  // Hand-computed: r = 55665, c = b ^ (r >> 8), r = (r + c) * 52845 + 22719.
  uint8_t one[5] = {0, 0, 0, 0, 0x00};
  EXPECT_EQ(Nv_Calc_Checksum(one, 5), 217u);
  uint8_t three[7] = {0, 0, 0, 0, 0x00, 0x12, 0xAB};
  EXPECT_EQ(Nv_Calc_Checksum(three, 7), 477u);
}

// With no bytes after the chk word the sum is empty, so sealing replaces the old 1, 2, 3, 4 by 0
// and the record still checks as valid.
TEST(NvChecksum, SealOfBareWordIsZero) {
  uint8_t rec[4] = {1, 2, 3, 4};
  Nv_Seal_Record(rec, 4);
  EXPECT_EQ(Le_Get_U32(rec), 0u);
  EXPECT_EQ(Nv_Check_Record(rec, 4), 1);
}

TEST(NvChecksum, DetectsChangeAndInvalidation) {
  uint8_t rec[16] = {};
  for (int i = 4; i < 16; ++i) rec[i] = static_cast<uint8_t>(i * 7);
  Nv_Seal_Record(rec, 16);
  EXPECT_EQ(Nv_Check_Record(rec, 16), 1);
  rec[9] ^= 0x01;
  EXPECT_EQ(Nv_Check_Record(rec, 16), 0);
  rec[9] ^= 0x01;
  // Each byte adds at most 255 to the sum, here 12 * 255 = 3060 in all, so 0xFFFFFFFF can never be
  // the true checksum of a record and is free to serve as the mark.
  Nv_Invalidate_Record(rec);
  EXPECT_EQ(Le_Get_U32(rec), 0xFFFFFFFFu);
  EXPECT_EQ(Nv_Check_Record(rec, 16), 0);
}

// A stamp is a time from week 1024 up to week 3550 (January 2048), past the 2038 rollover.
TEST(NvTime, StampBounds) {
  struct Case {
    uint32_t stamp;
    int ok;
  } cases[] = {
      {0, 1},           {1, 0},           {619315199u, 0},  {619315200u, 1},  {1857945599u, 1},
      {1857945600u, 1}, {2147039999u, 1}, {2147040000u, 0}, {0xFFFFFFFFu, 0},
  };
  for (auto c : cases) EXPECT_EQ(Nv_Time_Valid(c.stamp), c.ok) << c.stamp;
}

TEST(NvImageClear, FullClearIsAllFF) {
  NvImage nv;
  // A start value other than 0xFF makes sure the bytes found below were written by the clear.
  std::memset(nv.bytes, 0x11, sizeof nv.bytes);
  // This fills the size, dirty and version words with 0xFF too, unlike the cleared image that a
  // refused load gives, where those words hold proper values.
  Nv_Clear_All(&nv);
  for (uint32_t i = 0; i < kImageSize; ++i) ASSERT_EQ(nv.bytes[i], 0xFF) << i;
  for (Region r : kSealedRecords) EXPECT_EQ(Nv_Check(&nv, r), 0);
  EXPECT_EQ(Nv_Get_Eph_Invalid_Mask(&nv), 0xFFFFFFFFu);
}

// Each bad input differs from a good image in one respect where possible, and must give the same
// cleared image with a sealed version record, the right size and a dirty word of 0. The good image
// holds a position, so a position that can still be read would mean that bytes of a refused input
// were kept.
TEST(NvImageLoad, BadInputGivesClearedImage) {
  std::vector<uint8_t> good(kImageSize);
  {
    auto nv = Make_Empty_Image();
    ASSERT_EQ(Nv_Set_Pos_LLH(nv.get(), 1, 2, 0, 0.5, 0.25, 100.0), 1);
    // The fill starts behind the chk word, and the seal has to follow it, since the sum covers
    // these bytes.
    std::memset(Nv_Record(nv.get(), Alm(5)) + 4, 0x11, kAlmSize - 4);
    Nv_Seal(nv.get(), Alm(5));
    std::memcpy(good.data(), nv->bytes, kImageSize);
  }
  std::vector<uint8_t> foreign(kImageSize);
  for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<uint8_t>(i * 31 + 7);
  std::vector<uint8_t> dirty = good;
  Le_Put_U32(dirty.data() + kDirty.offset, 1);
  std::vector<uint8_t> wrong_size = good;
  Le_Put_U32(wrong_size.data() + kSizeWord.offset, 7751);
  std::vector<uint8_t> old_version = good;
  Le_Put_U32(old_version.data() + kVersion.offset + 8, 822);
  // Resealing makes the checksum right again, so the number 822 is the only reason left to refuse
  // this image.
  Nv_Seal_Record(old_version.data() + kVersion.offset, kVersion.size);
  // A damaged version record: the image cannot be told from a foreign one.
  std::vector<uint8_t> damaged_version = good;
  damaged_version[kVersion.offset + 8] ^= 0x01;

  struct Case {
    const char* name;
    const uint8_t* data;
    size_t n;
  } cases[] = {
      {"empty", nullptr, 0},
      {"short", good.data(), 100},
      {"7751 bytes", good.data(), kImageSize - 1},
      {"foreign", foreign.data(), foreign.size()},
      {"dirty word", dirty.data(), dirty.size()},
      {"size word", wrong_size.data(), wrong_size.size()},
      {"version", old_version.data(), old_version.size()},
      {"damaged version", damaged_version.data(), damaged_version.size()},
  };
  for (const auto& c : cases) {
    NvImage nv;
    Nv_Load_From_Bytes(&nv, c.data, c.n);
    EXPECT_EQ(Nv_Get_Pos_LLH(&nv, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << c.name;
    EXPECT_EQ(Nv_Check(&nv, kVersion), 1) << c.name;
    EXPECT_EQ(Le_Get_U32(nv.bytes + kVersion.offset + 8), kVersionNumber) << c.name;
    EXPECT_EQ(Le_Get_U32(nv.bytes + kSizeWord.offset), kImageSize) << c.name;
    EXPECT_EQ(Le_Get_U32(nv.bytes + kDirty.offset), 0u) << c.name;
    EXPECT_EQ(nv.bytes[kPosition.offset + 10], 0xFF) << c.name;  // cleared, not kept
  }
  NvImage nv;
  Nv_Load_From_Bytes(&nv, good.data(), good.size());
  EXPECT_EQ(0, std::memcmp(nv.bytes, good.data(), kImageSize));
  // A record marked invalid is only absent: the others are kept.
  std::vector<uint8_t> invalidated = good;
  // Only the chk word is marked. The load leaves the record's old payload in place, which is why
  // the whole image still equals its input, while the getter reports the almanac as absent.
  Nv_Invalidate_Record(invalidated.data() + Alm(5).offset);
  Nv_Load_From_Bytes(&nv, invalidated.data(), invalidated.size());
  EXPECT_EQ(0, std::memcmp(nv.bytes, invalidated.data(), kImageSize));
  EXPECT_EQ(Nv_Get_Alm(&nv, 5, nullptr), 0);
  EXPECT_EQ(Nv_Get_Pos_LLH(&nv, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

namespace {

// A loaded image with every record that a clear request can touch sealed.
std::unique_ptr<NvImage> Image_With_All_Records() {
  // Payloads are zero but validly sealed, so after a clear function has run, a failing check can
  // only come from that function.
  auto nv = Make_Empty_Image();
  for (Region r : kSealedRecords) {
    std::memset(Nv_Record(nv.get(), r) + 4, 0x00, r.size - 4);
    Nv_Seal(nv.get(), r);
  }
  for (int sv = 1; sv <= 32; ++sv) {
    std::memset(Nv_Record(nv.get(), Alm(sv)) + 4, 0x00, kAlmSize - 4);
    Nv_Seal(nv.get(), Alm(sv));
  }
  // This word carries no checksum. Zero means that no ephemeris is marked invalid, so a later
  // 0xFFFFFFFF shows that a clear took effect.
  Le_Put_U32(Nv_Record(nv.get(), kEphInvalidMask), 0);
  return nv;
}

}  // namespace

// One flipped bit in one record (neither sealed nor marked invalid any more: damaged in the file)
// clears that record and the records bound to it; every other record is kept as it was.
TEST(NvImageLoad, DamagedRecordGoesWithWhatDependsOnIt) {
  struct Case {
    const char* name;
    Region record;
    uint32_t byte;             // flipped, within the record
    std::vector<Region> with;  // cleared with it
  };
  const std::vector<Case> cases = {
      {"fix summary, byte 40", kFixSummary, 40, {}},
      {"position", kPosition, 20, {kClockSet, kLastFix, kFixTime}},
      {"position's chk word", kPosition, 1, {kClockSet, kLastFix, kFixTime}},
      {"last fix", kLastFix, 10, {}},
      {"clock drift", kClockDrift, 9, {}},
      {"fix time", kFixTime, 6, {}},
      {"SV list", kSvList, 30, {}},
      {"clock-set time", kClockSet, 5, {}},
      {"week and time", kWeekTime, 12, {}},
      {"ionosphere", kIono, 4, {}},
      {"UTC", kUtc, 4, {}},
      {"navigation pages", kNavPage, 3000, {}},
      {"fix interval", kFixRate, 4, {}},
      {"settings", kSettings, 63, {}},
      {"ephemeris of SV 12", Eph(12), 50, {}},
      {"almanac of SV 5", Alm(5), 20, {}},
  };
  const auto all = Image_With_All_Records();
  // With another version number the load would refuse the whole image, and the cases could not
  // show which records a single flipped bit takes along.
  Le_Put_U32(Nv_Record(all.get(), kVersion) + 8, kVersionNumber);  // an image of this version
  Nv_Seal(all.get(), kVersion);
  for (int sv = 1; sv <= 32; ++sv) {
    // Each ephemeris is filled with its own SV number, so a record that ended up in another
    // satellite's place would fail the comparison.
    std::memset(Nv_Record(all.get(), Eph(sv)) + 4, sv, kEphSize - 4);
    Nv_Seal(all.get(), Eph(sv));
  }
  std::vector<Region> every(std::begin(kSealedRecords), std::end(kSealedRecords));
  for (int sv = 1; sv <= 32; ++sv) every.insert(every.end(), {Eph(sv), Alm(sv)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(all->bytes, all->bytes + kImageSize);
    bytes[c.record.offset + c.byte] ^= 0x10;
    NvImage nv;
    Nv_Load_From_Bytes(&nv, bytes.data(), bytes.size());
    for (Region r : every) {
      // Regions are matched by offset, which identifies a record because no two of them start at
      // the same place.
      bool cleared = r.offset == c.record.offset;
      for (Region w : c.with) cleared |= w.offset == r.offset;
      if (cleared) {
        EXPECT_EQ(Le_Get_U32(Nv_Record(&nv, r)), kInvalidChk) << "record at " << r.offset;
      } else {
        EXPECT_EQ(0, std::memcmp(Nv_Record(&nv, r), Nv_Record(all.get(), r), r.size)) << "record at " << r.offset;
      }
    }
  }
  // A record marked invalid and then changed past its chk word is only absent as well.
  std::vector<uint8_t> bytes(all->bytes, all->bytes + kImageSize);
  Nv_Invalidate_Record(bytes.data() + Alm(7).offset);
  // The flip turns the mark into 0xFFFFA5FF, which is neither the mark nor a possible sum. The
  // load writes the mark back and leaves the neighbouring almanac and the position valid.
  bytes[Alm(7).offset + 1] ^= 0x5A;
  NvImage nv;
  Nv_Load_From_Bytes(&nv, bytes.data(), bytes.size());
  EXPECT_EQ(Le_Get_U32(Nv_Record(&nv, Alm(7))), kInvalidChk);
  EXPECT_EQ(Nv_Check(&nv, kPosition), 1);
  EXPECT_EQ(Nv_Check(&nv, Alm(6)), 1);
}

// Setting a request only writes a word; Nv_Apply_Clear_Requests does the clearing. Each case
// starts from a fresh image with one request, so both missing and surplus invalidations show up.
TEST(NvClearRequests, EachWordInvalidatesItsGroup) {
  struct Case {
    // Byte offset of the request word within the image, not a bit mask.
    uint32_t word;
    std::vector<Region> cleared;
    bool all_almanacs;
    bool eph_mask;
  };
  const std::vector<Case> cases = {
      {0x000C, {kPosition}, false, false},
      {0x0010, {kWeek, kWeekTime, kClockSet}, false, false},
      {0x0014, {kFixTime, kSvList, kLastFix}, false, false},
      {0x0018, {kClockDrift}, false, false},
      {0x001C, {kSbasGeo}, false, false},
      {0x0020, {kPosition, kWeek, kWeekTime, kIono, kUtc, kSvUsable, kFixRate}, false, false},
      {0x0024, {}, true, false},
      {0x0028, {}, false, true},
      {0x002C, {kIono, kFixSummary, kPosition, kWeek, kWeekTime, kClockSet}, true, true},
  };
  for (const auto& c : cases) {
    auto nv = Image_With_All_Records();
    Nv_Set_Clear_Request(nv.get(), c.word);
    Nv_Apply_Clear_Requests(nv.get());
    for (Region r : kSealedRecords) {
      bool expect_cleared = false;
      for (Region x : c.cleared) expect_cleared |= x.offset == r.offset;
      EXPECT_EQ(Nv_Check(nv.get(), r), expect_cleared ? 0 : 1)
          << "word " << std::hex << c.word << " record " << r.offset;
    }
    for (int sv = 1; sv <= 32; ++sv) EXPECT_EQ(Nv_Check(nv.get(), Alm(sv)), c.all_almanacs ? 0 : 1);
    EXPECT_EQ(Nv_Get_Eph_Invalid_Mask(nv.get()), c.eph_mask ? 0xFFFFFFFFu : 0u) << std::hex << c.word;
    // The ten words from 0x0008 to 0x002C must read 0 afterwards; a word left standing would clear
    // the same group again at the next apply.
    for (uint32_t w = 0x0008; w < 0x0030; w += 4) EXPECT_EQ(Nv_Get_Clear_Request(nv.get(), w), 0u);
  }
}

TEST(NvClearRequests, FullClearWordAndOtherValues) {
  auto nv = Image_With_All_Records();
  Nv_Set_Clear_Request(nv.get(), 0x0008);
  Nv_Apply_Clear_Requests(nv.get());
  for (Region r : kSealedRecords) EXPECT_EQ(Nv_Check(nv.get(), r), 0);
  // The request words are zero here too, although Nv_Clear_All on its own leaves 0xFF in the whole
  // image.
  for (uint32_t w = 0x0008; w < 0x0030; w += 4) EXPECT_EQ(Nv_Get_Clear_Request(nv.get(), w), 0u);

  // Only the exact pattern is a request; any other value is just zeroed.
  auto nv2 = Image_With_All_Records();
  Le_Put_U32(nv2->bytes + 0x000C, 0xAAAAAAABu);
  Nv_Apply_Clear_Requests(nv2.get());
  EXPECT_EQ(Nv_Check(nv2.get(), kPosition), 1);
  EXPECT_EQ(Nv_Get_Clear_Request(nv2.get(), 0x000C), 0u);
}

// The warm and cold clears work at once and also leave their request word set, so the next
// Nv_Apply_Clear_Requests clears the same group again. The cold group is that of word 0x0020 and
// spares the clock drift.
TEST(NvClearRequests, RestartInvalidations) {
  auto nv = Image_With_All_Records();
  Nv_Clear_For_Warm(nv.get());
  EXPECT_EQ(Nv_Get_Eph_Invalid_Mask(nv.get()), 0xFFFFFFFFu);
  EXPECT_EQ(Nv_Get_Clear_Request(nv.get(), 0x0028), kClearRequestMagic);

  auto cold = Image_With_All_Records();
  Nv_Clear_For_Cold(cold.get());
  for (Region r : {kPosition, kWeek, kWeekTime, kIono, kUtc, kSvUsable, kFixRate}) {
    EXPECT_EQ(Nv_Check(cold.get(), r), 0);
  }
  EXPECT_EQ(Nv_Check(cold.get(), kClockDrift), 1);
  EXPECT_EQ(Nv_Get_Clear_Request(cold.get(), 0x0020), kClearRequestMagic);

  auto wt = Image_With_All_Records();
  // Narrower than request word 0x0010, which takes the week and the clock-set time along with the
  // week time.
  Nv_Clear_Week_TOW(wt.get());
  EXPECT_EQ(Nv_Check(wt.get(), kWeekTime), 0);
  EXPECT_EQ(Nv_Check(wt.get(), kWeek), 1);
}

// The seed image of the loader's fuzz corpus was sealed by an independent
// script; it must load with its position record intact.
TEST(NvImageLoad, IndependentlySealedImage) {
  const std::string path = std::string(NAV_SOURCE_DIR) + "/engine/store/fuzz/corpus/nv/valid.bin";
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  // The extra byte exposes a file that is too long: fread would then return kImageSize + 1 and the
  // size check would fail.
  std::vector<uint8_t> bytes(kImageSize + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ASSERT_EQ(n, kImageSize);
  NvImage nv;
  Nv_Load_From_Bytes(&nv, bytes.data(), n);
  double lat = 0;
  uint32_t stamp = 0;
  EXPECT_EQ(Nv_Get_Pos_LLH(&nv, nullptr, &stamp, &lat, nullptr, nullptr), 1);
  EXPECT_EQ(lat, 0.8);
  EXPECT_EQ(stamp, 1300000000u);
  EXPECT_EQ(0, std::memcmp(nv.bytes, bytes.data(), kImageSize));
}
