// Fuzz target: any bytes as a language file, and as "AppSettingsFile.txt".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/kinolet/fuzz/fuzz_device.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kinolet::CLanguageText texts;
  texts.Parse(bytes);
  // Unlike the parse above, this part runs inside the device's simulated process. The lookup
  // follows the load, so it searches whatever entries the bytes produced, with 0 as its default.
  kinolet::fuzz::FuzzDevice::Get().Run([bytes] {
    kinolet::CSettingsFile settings;
    settings.LoadText(bytes);
    settings.GetInt(u"CloseMessageID", 0);
  });
  return 0;
}
