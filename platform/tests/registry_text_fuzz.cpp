// Fuzz target: registry text (seed and snapshot files) read into a tree and written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/src/kernel/handle_table.h"
#include "platform/src/registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ce::sim::IdSource ids;
  ce::sim::Registry registry(ids);
  registry.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
  // What was written must read back to the same text.
  const std::string once = registry.SaveText();
  ce::sim::Registry again(ids);
  if (!again.LoadText(once).empty() || again.SaveText() != once) __builtin_trap();
  return 0;
}
