// Fuzz target: any bytes as a "kor.cfg" file.
#include "engine/config/kor_config.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  KorConfig cfg;
  Cfg_Set_Defaults(&cfg);
  Cfg_Apply_Text(&cfg, text, size);

  // Fed in two chunks, cut anywhere, the file reads the same.
  KorConfig chunked;
  Cfg_Set_Defaults(&chunked);
  size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  CfgLineReader reader;
  Cfg_Reader_Start(&reader);
  Cfg_Reader_Feed(&chunked, &reader, text, cut);
  Cfg_Reader_Feed(&chunked, &reader, text + cut, size - cut);
  Cfg_Reader_Finish(&chunked, &reader);
  if (std::memcmp(&cfg.host, &chunked.host, sizeof cfg.host) != 0) std::abort();
  if (cfg.engine.link_bit_rate != chunked.engine.link_bit_rate) std::abort();
  // The text buffers stay terminated within their bounds whatever the input.
  if (std::memchr(cfg.host.orb_path, '\0', sizeof cfg.host.orb_path) == nullptr) std::abort();
  bool port_ok = false, dbg_ok = false, nv_ok = false;
  for (char16_t ch : cfg.host.dsp_port_name) port_ok = port_ok || ch == u'\0';
  for (char16_t ch : cfg.host.dbg_file) dbg_ok = dbg_ok || ch == u'\0';
  for (char16_t ch : cfg.host.nv_file) nv_ok = nv_ok || ch == u'\0';
  if (!port_ok || !dbg_ok || !nv_ok) std::abort();
  return 0;
}
