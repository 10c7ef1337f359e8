#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sentences/host_aid_command.h"
#include "engine/sentences/host_sentence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copy so that any read past the text is caught by the sanitizer.
  std::vector<char> text(data, data + size);
  HostCommand cmd;
  Host_Check_Sentence(text.data(), text.size());
  if (Host_Parse_Sentence(text.data(), text.size(), &cmd) == 1) {
    // An assistance command's record is built from whatever the fields hold.
    uint8_t payload[kHostAidPayloadMax];
    Host_Aid_Payload(cmd, Host_Count_Fields(text.data(), text.size()), payload, sizeof payload);
  }
  return 0;
}
