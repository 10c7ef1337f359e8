// Fuzz target: any bytes through the format probes, directly and as a file of each build.
#include <cstddef>
#include <cstdint>

#include "media/kinolet/fuzz/fuzz_device.h"
#include "media/kinolet/io/format_sniffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kinolet::CFormatSniffer::Probe(data, size);
  kinolet::CMpegAudioSync sync;
  if (size >= 4) sync.Check(data);
  if (size >= 7) kinolet::CAdtsHeader::Plausible(data);
  kinolet::fuzz::FuzzDevice& device = kinolet::fuzz::FuzzDevice::Get();
  device.Write("SDMMC/fuzz.bin", data, size);
  device.Run([] { kinolet::DetectMediaFileFormat(u"\\SDMMC\\fuzz.bin", false); });
  return 0;
}
