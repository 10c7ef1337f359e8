/*
 * Maps a debug code to its text by using the code as the index into a fixed table.
 */
#include "app_shell/shellcommon/shell_messages.h"

namespace shell {

const char16_t* DebugCodeText(ce::WPARAM code) {
  static constexpr const char16_t* kTexts[] = {
      nullptr,
      u"SetFMPwr",
      u"InitFM",
      u"SetFMFreq",
      u"DisableFM",
      u"SetMute",
      u"FM_LumSetMuteTrue",
      u"FM_LumSetMuteFalse",
      u"FMTX_LOCATE_JPE",
      u"FMTX_LOCATE_USA",
      u"FMTX_LOCATE_EUR",
      u"WARDEN_LAUNCHED",
      u"FM_TRUE_MONITOR",
      u"FM_TRUE_WAKEUP",
      u"FM_FALSE_SUSPEND",
      u"FM_FALSE_MONITOR",
      u"FM_BT_MUTE_START_TRUE",
      u"FM_BT_MUTE_END_TRUE",
      u"FM_BT_MUTE_END_FALSE",
      u"BT_READDATA_FROM_MODULE",
      u"USB IN",
      u"USB Out",
  };
  // The position is the code, as with 11 for kDebugWardenLaunched. Inserting a text in the middle
  // would shift the later ones, and the bound in the return has to follow this count.
  static_assert(sizeof kTexts / sizeof kTexts[0] == 22);
  return code < 22 ? kTexts[code] : nullptr;
}

}  // namespace shell
