// Reads a whole device file into memory through the platform's file calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ce::files {

// The bytes of the file at a device path, or nullopt with a reason when it is missing,
// unreadable or larger than maxBytes.
std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path, size_t maxBytes, std::string* error);

}  // namespace ce::files
