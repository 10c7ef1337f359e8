/*
 * Turns Deployer.ini into a DeployerConfig, one section per package, and passes each cabinet path
 * through a check that keeps it below the given folder. A refused path looks the same as an unset
 * one: empty.
 */
#include "install/deployer/deployer_config.h"

#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/shellcommon/profile_int.h"
#include "ce/files.h"
#include "install/common/install_common.h"

namespace deployer {

std::u16string ResolveCabPath(const std::u16string& folder, const std::u16string& cabPath) {
  if (cabPath.empty() || cabPath.front() == u'\\' || cabPath.front() == u'/') return {};
  for (const char16_t c : cabPath) {
    if (c == u'"' || c == u':' || c == u'/' || c < 0x20) return {};
  }
  size_t start = 0;
  // The `<=` lets the loop see the empty part after a trailing backslash: for "a\" the second
  // round starts at 2, the length, finds an empty part and refuses the path. "a\\b" is refused the
  // same way, while "sub\shell.cab" passes.
  while (start <= cabPath.size()) {
    const size_t slash = cabPath.find(u'\\', start);
    const std::u16string part =
        cabPath.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    if (part.empty() || part == u"..") return {};
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return folder + cabPath;
}

DeployerConfig ReadDeployerConfig(const std::u16string& folder) {
  DeployerConfig c;
  const std::u16string ini = folder + install::kIniName;
  // Without the file the defaults stand: no paths, no CRC checks, both switches 0.
  if (ce::GetFileAttributes(ini.c_str()) == ce::INVALID_FILE_ATTRIBUTES) return c;
  for (uint32_t p = 0; p < kPackages; ++p) {
    const char16_t* section = install::SectionName(p);
    char16_t buffer[260] = {};
    ProfileGetString(section, u"CabPath", u"", buffer, 260, ini.c_str());
    c.cabPath[p] = ResolveCabPath(folder, buffer);
    c.crc[p] = static_cast<uint32_t>(ProfileGetInt(section, u"CRC", 0, ini.c_str()));
  }
  c.nonShell = ProfileGetInt(u"Shell", u"NonShell", 0, ini.c_str());
  c.formatPart01 = ProfileGetInt(u"Shell", u"FormatPart01", 0, ini.c_str());
  return c;
}

}  // namespace deployer
