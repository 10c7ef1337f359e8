#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sentences/host_aid_command.h"
#include "engine/sentences/host_sentence.h"
#include "engine/sentences/host_sentence_split.h"

namespace {

void Take(const char* text, size_t length, void*) {
  // Exact-size copy so that any read past the text is caught by the sanitizer.
  std::vector<char> sentence(text, text + length);
  HostCommand cmd;
  Host_Check_Sentence(sentence.data(), sentence.size());
  if (Host_Parse_Sentence(sentence.data(), sentence.size(), &cmd) == 1) {
    // An assistance command's record is built from whatever the fields hold.
    uint8_t payload[kHostAidPayloadMax];
    Host_Aid_Payload(cmd, Host_Count_Fields(sentence.data(), sentence.size()), payload, sizeof payload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // The input as one read, as the command thread would see it whole.
  Take(text, size, nullptr);
  // The same bytes as the port delivers them: cut into sentences, over reads of uneven sizes.
  HostSentenceSplit split;
  Host_Split_Reset(&split);
  size_t at = 0;
  for (size_t step = 1; at < size; step = step * 3 % 257 + 1) {
    const size_t n = size - at < step ? size - at : step;
    Host_Split_Bytes(&split, text + at, n, Take, nullptr);
    at += n;
  }
  return 0;
}
