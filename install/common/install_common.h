// What Deployer, Tallywise and Setup share: the card's configuration file, the package
// sections, the registry values under HKLM\Platform and the CRC-16 of a whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ce/types.h"

namespace install {

inline constexpr const char16_t* kCardIniPath = u"\\SDMMC\\Deployer.ini";
inline constexpr const char16_t* kIniName = u"Deployer.ini";
inline constexpr const char16_t* kNowInstalledCab = u"NowInstalledCab";
inline constexpr const char16_t* kAcceptInstall = u"AcceptInstall";

enum class Package : uint32_t { Shell = 0, Dtv = 1, VideoPlayer = 2 };
// "Shell", "DTV", "VideoPlayer"; null for another value.
const char16_t* SectionName(uint32_t package);

// A DWORD under HKLM\Platform; 0 when the key or the value is missing.
uint32_t ReadPlatformFlag(const char16_t* name);
// Writes it, creating the key; true on success.
bool WritePlatformFlag(const char16_t* name, uint32_t value);

// The CRC-16 (start 0xFFFF, no final XOR) of the whole file read in chunks of `chunkBytes`;
// nothing when it cannot be opened (the platform's last error tells why).
std::optional<uint16_t> FileCrc16(const std::u16string& path, uint32_t chunkBytes);

// The platform's text for a file error code.
std::u16string FileErrorText(uint32_t error);

}  // namespace install
