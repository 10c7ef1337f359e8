#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/host/host_sentence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copy so that any read past the text is caught by the sanitizer.
  std::vector<char> text(data, data + size);
  HostCommand cmd;
  Host_Check_Sentence(text.data(), text.size());
  Host_Parse_Sentence(text.data(), text.size(), &cmd);
  return 0;
}
