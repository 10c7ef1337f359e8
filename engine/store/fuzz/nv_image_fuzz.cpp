// Fuzz target: "nvqgps.dat" contents loaded and every record read. The image is built from
// records whose checksum words are computed from the input, so the readers behind the checksum
// see the input. Layout of the input:
//   byte 0  mode: bit 0 = the rest is the raw file (no records), bit 1 = one record's checksum
//           is broken after sealing
//   then records: a selector byte (a sealed record, an ephemeris or almanac slot, or an unsealed
//   word area), a length byte, and that many content bytes written after the checksum word
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/le_bytes.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/store/nv_settings.h"

namespace {

constexpr size_t kSealedCount = sizeof nvl::kSealedRecords / sizeof nvl::kSealedRecords[0];
static_assert(nvl::kSealedRecords[0].offset == nvl::kVersion.offset);
// Word areas without a checksum: clear requests, ephemeris-invalid mask, host-clock offset.
constexpr nvl::Region kPlainAreas[] = {nvl::kClearRequests, nvl::kEphInvalidMask, nvl::kHostClockOffset};

// Builds the image; true when a record was broken after sealing and fails its check (*broken_out).
bool BuildImage(const uint8_t* data, size_t size, NvImage* nv, nvl::Region* broken_out) {
  Nv_Load_From_Bytes(nv, nullptr, 0);
  const bool break_one = (data[0] & 2u) != 0;
  size_t off = 1;
  bool broken = false;
  nvl::Region broken_record{};
  while (off + 2 <= size) {
    const uint8_t selector = data[off];
    const size_t length = data[off + 1];
    off += 2;
    const size_t n = length < size - off ? length : size - off;
    const uint32_t pick = selector % (kSealedCount + 64 + 3);
    if (pick >= kSealedCount + 64) {
      const nvl::Region r = kPlainAreas[pick - kSealedCount - 64];
      std::memcpy(Nv_Record(nv, r), data + off, n < r.size ? n : r.size);
    } else {
      nvl::Region r;
      if (pick == 0) {
        off += n;  // the version record stays as loading sealed it
        continue;
      }
      if (pick < kSealedCount)
        r = nvl::kSealedRecords[pick];
      else if (pick < kSealedCount + 32)
        r = nvl::Eph(static_cast<int>(pick - kSealedCount) + 1);
      else
        r = nvl::Alm(static_cast<int>(pick - kSealedCount - 32) + 1);
      uint8_t* rec = Nv_Record(nv, r);
      std::memcpy(rec + 4, data + off, n < r.size - 4 ? n : r.size - 4);
      Nv_Seal(nv, r);
      if (break_one && !broken) {
        rec[(selector >> 1) % r.size] ^= 0x01;
        broken = true;
        broken_record = r;
      }
    }
    off += n;
  }
  // A later write may seal the broken record again; a check word of all ones marks it invalid.
  *broken_out = broken_record;
  return broken && !Nv_Check(nv, broken_record) && Le_Get_U32(Nv_Record(nv, broken_record)) != nvl::kInvalidChk;
}

// Every reader and check of the store on the image.
void ReadAll(NvImage* image) {
  NvImage& nv = *image;
  Nv_Apply_Clear_Requests(&nv);
  double d5[5];
  Nv_Get_User_Datum(&nv, d5);
  double lat, lon, height;
  uint32_t stamp;
  uint8_t source;
  Nv_Get_Pos_LLH(&nv, &source, &stamp, &lat, &lon, &height);
  NvLastFix lf;
  Nv_Get_Last_Fix(&nv, &lf);
  for (uint8_t prn = 120; prn <= 138; ++prn) {
    NvSbasGeo g;
    Nv_Get_Sbas_Geo(&nv, prn, &g);
  }
  NvFixTime ft;
  Nv_Get_Fix_Time(&nv, &ft);
  NvSvList sl;
  Nv_Get_SV_List(&nv, &sl);
  IonoParams io;
  Nv_Get_Iono(&nv, &io);
  UtcParams utc;
  Nv_Get_UTC_Param(&nv, &utc);
  for (int sv = 1; sv <= 32; ++sv) {
    RawEphRecord e;
    RawAlmRecord a;
    double r, f1, f0;
    uint32_t t;
    Nv_Get_Eph(&nv, sv, &e);
    Nv_Get_Eph_Clock(&nv, sv, &r, &f1, &f0);
    Nv_Get_Alm(&nv, sv, &a);
    Nv_Get_Long_Eph_Time(&nv, sv, &t);
  }
  NvFixRate fr;
  Nv_Check_Fix_Rate(&nv, 1000, &fr);
  NvSettings s;
  const NvSettingsDefaults d{0, 0, 0, 0};
  Nv_Check_Settings(&nv, &d, &s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static NvImage nv;
  if (data[0] & 1u) {
    // A short input is also tried as the start of a whole file.
    std::vector<uint8_t> bytes(data + 1, data + size);
    Nv_Load_From_Bytes(&nv, bytes.data(), bytes.size());
    bytes.resize(nvl::kImageSize, 0);
    Nv_Load_From_Bytes(&nv, bytes.data(), bytes.size());
  } else {
    static NvImage built;
    nvl::Region broken{};
    const bool damaged = BuildImage(data, size, &built, &broken);
    Nv_Load_From_Bytes(&nv, built.bytes, sizeof built.bytes);
    if (damaged) {
      // The damaged record is marked invalid; the others are kept, or marked invalid with it,
      // their contents untouched.
      if (Le_Get_U32(Nv_Record(&nv, broken)) != nvl::kInvalidChk) __builtin_trap();
      for (uint32_t i = 0; i < nvl::kImageSize; ++i) {
        if (nv.bytes[i] == built.bytes[i]) continue;
        bool in_invalid_word = false;
        for (uint32_t k = 0; k < kSealedCount + 64 && !in_invalid_word; ++k) {
          const nvl::Region r = k < kSealedCount        ? nvl::kSealedRecords[k]
                                : k < kSealedCount + 32 ? nvl::Eph(static_cast<int>(k - kSealedCount) + 1)
                                                        : nvl::Alm(static_cast<int>(k - kSealedCount - 32) + 1);
          in_invalid_word = i >= r.offset && i < r.offset + 4 && Le_Get_U32(Nv_Record(&nv, r)) == nvl::kInvalidChk;
        }
        if (!in_invalid_word) __builtin_trap();
      }
      // The readers behind their checks still meet the broken record.
      ReadAll(&built);
    } else if (std::memcmp(nv.bytes, built.bytes, sizeof nv.bytes) != 0) {
      __builtin_trap();  // a complete, undamaged image of this version is kept as it is
    }
  }
  ReadAll(&nv);
  return 0;
}
