// Fuzz target: any bytes as a "kor.cfg" file.
#include "engine/host/kor_config.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KorConfig cfg;
  Cfg_Set_Defaults(&cfg);
  Cfg_Apply_Text(&cfg, reinterpret_cast<const char*>(data), size);
  // The text buffers stay terminated within their bounds whatever the input.
  if (std::memchr(cfg.host.orb_path, '\0', sizeof cfg.host.orb_path) == nullptr) std::abort();
  bool port_ok = false, dbg_ok = false, nv_ok = false;
  for (char16_t ch : cfg.host.dsp_port_name) port_ok = port_ok || ch == u'\0';
  for (char16_t ch : cfg.host.dbg_file) dbg_ok = dbg_ok || ch == u'\0';
  for (char16_t ch : cfg.host.nv_file) nv_ok = nv_ok || ch == u'\0';
  if (!port_ok || !dbg_ok || !nv_ok) std::abort();
  return 0;
}
