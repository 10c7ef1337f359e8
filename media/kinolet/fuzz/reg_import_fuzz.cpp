// Fuzz target: any bytes as "corvelPlayer.reg", imported into the registry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/kinolet/fuzz/fuzz_device.h"
#include "media/kinolet/services/reg_file_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kinolet::fuzz::FuzzDevice::Get().Run([text] {
    kinolet::CRegFileImport importer(u"\\ShellDisk\\VideoPlayer");
    importer.ImportText(text);
  });
  return 0;
}
