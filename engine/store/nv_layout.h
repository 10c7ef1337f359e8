// Byte layout of the non-volatile image "nvqgps.dat" (little-endian, 7752 bytes).
// Every record except the clear requests, the ephemeris-invalid mask and the
// host-clock offset starts with its 32-bit checksum word.
#pragma once

#include <cstdint>

namespace nvl {

inline constexpr uint32_t kImageSize = 7752;

// A byte range of the image. For a sealed record the size counts the checksum word, so the content
// is size - 4 bytes starting at offset + 4.
struct Region {
  uint32_t offset;
  uint32_t size;
};

inline constexpr Region kReserved{0x0000, 8};
// Ten 32-bit words at 0x0008 to 0x002C, one per kind of clear. They carry no checksum; a word
// counts as a request when it equals kClearRequestMagic.
inline constexpr Region kClearRequests{0x0008, 40};
// Bit sv - 1 hides that satellite's ephemeris from Nv_Get_Eph while its record stays sealed.
// Marking this region invalid writes all ones, which hides all 32.
inline constexpr Region kEphInvalidMask{0x0030, 4};
inline constexpr Region kVersion{0x0034, 12};
inline constexpr Region kUserDatum{0x0040, 44};
inline constexpr Region kFixSummary{0x006C, 64};
inline constexpr Region kPosition{0x00AC, 36};
inline constexpr Region kLastFix{0x00D0, 44};
inline constexpr Region kClockDrift{0x00FC, 16};
inline constexpr Region kSbasGeo{0x010C, 128};
inline constexpr Region kLongEphTimes{0x018C, 20};
inline constexpr Region kSvMasks{0x01A0, 16};
inline constexpr Region kWeek{0x01B0, 8};
inline constexpr Region kWeekTime{0x01B8, 16};
inline constexpr Region kFixTime{0x01C8, 32};
inline constexpr Region kSvList{0x01E8, 52};
inline constexpr Region kIono{0x021C, 16};
inline constexpr Region kUtc{0x022C, 24};
inline constexpr Region kSvUsable{0x0244, 8};
inline constexpr uint32_t kEphBase = 0x024C;
// 4 bytes of checksum, 4 of collection time and 24 words of 3 bytes: 4 + 4 + 72 = 80.
inline constexpr uint32_t kEphSize = 80;
inline constexpr uint32_t kAlmBase = 0x0C4C;
// Checksum 4, time 4, week 2 and 8 words of 3 bytes make 34; the last two bytes are padding.
inline constexpr uint32_t kAlmSize = 36;
inline constexpr Region kNavPage{4300, 3324};
inline constexpr Region kClockSet{0x1DC8, 20};
inline constexpr Region kFixRate{0x1DDC, 32};
inline constexpr Region kSettings{0x1DFC, 64};
inline constexpr Region kDirty{0x1E3C, 4};
inline constexpr Region kSizeWord{0x1E40, 4};
inline constexpr Region kHostClockOffset{0x1E44, 4};

// sv counts from 1 and is not checked here: 0 would wrap to an offset below the table, so callers
// test 1..32 first. Eph(1) is at 0x024C, Eph(32) at 0x0BFC.
inline constexpr Region Eph(int sv) { return {kEphBase + kEphSize * static_cast<uint32_t>(sv - 1), kEphSize}; }
inline constexpr Region Alm(int sv) { return {kAlmBase + kAlmSize * static_cast<uint32_t>(sv - 1), kAlmSize}; }

constexpr bool Follows(Region a, Region b) { return a.offset + a.size == b.offset; }

// The table is contiguous and fills the image exactly.
static_assert(Follows(kReserved, kClearRequests) && Follows(kClearRequests, kEphInvalidMask) &&
              Follows(kEphInvalidMask, kVersion) && Follows(kVersion, kUserDatum) && Follows(kUserDatum, kFixSummary) &&
              Follows(kFixSummary, kPosition) && Follows(kPosition, kLastFix) && Follows(kLastFix, kClockDrift) &&
              Follows(kClockDrift, kSbasGeo) && Follows(kSbasGeo, kLongEphTimes) && Follows(kLongEphTimes, kSvMasks) &&
              Follows(kSvMasks, kWeek) && Follows(kWeek, kWeekTime) && Follows(kWeekTime, kFixTime) &&
              Follows(kFixTime, kSvList) && Follows(kSvList, kIono) && Follows(kIono, kUtc) &&
              Follows(kUtc, kSvUsable));
static_assert(kSvUsable.offset + kSvUsable.size == kEphBase);
static_assert(kEphBase + 32 * kEphSize == kAlmBase);
static_assert(kAlmBase + 32 * kAlmSize == kNavPage.offset);
static_assert(Follows(kNavPage, kClockSet) && Follows(kClockSet, kFixRate) && Follows(kFixRate, kSettings) &&
              Follows(kSettings, kDirty) && Follows(kDirty, kSizeWord) && Follows(kSizeWord, kHostClockOffset));
static_assert(kHostClockOffset.offset + kHostClockOffset.size == kImageSize);

// Records sealed with a checksum word (those the full clear marks invalid).
inline constexpr Region kSealedRecords[] = {
    kVersion,  kUserDatum, kFixSummary, kPosition, kLastFix, kClockDrift, kSbasGeo, kLongEphTimes, kSvMasks, kWeek,
    kWeekTime, kFixTime,   kSvList,     kIono,     kUtc,     kSvUsable,   kNavPage, kClockSet,     kFixRate, kSettings,
};

inline constexpr uint32_t kClearRequestMagic = 0xAAAAAAAAu;
// No computed checksum can equal this mark: the largest record sums 3320 bytes of at most 255,
// which is 846600.
inline constexpr uint32_t kInvalidChk = 0xFFFFFFFFu;
// Loading clears an image that holds another number, so changing this discards what devices have
// stored.
inline constexpr uint32_t kVersionNumber = 823;

}  // namespace nvl
