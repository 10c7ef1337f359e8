// A simulated phone's folders, served from a host folder over the file-transfer profile:
//   folder phone=ADDR path=HOSTDIR [unclosed=NAME]
// HOSTDIR is taken relative to the scenario file's folder. Listings are "folder-listing"
// documents sent as "<fd" blocks of at most 800 bytes (the first holds the document type
// declaration); files go as "<ff" blocks; "<fe>" ends a transfer. NAME: a file whose first block
// comes without its closing '>'.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace btsim {

class PhoneFolders {
 public:
  static constexpr size_t kBlockSize = 800;

  explicit PhoneFolders(std::filesystem::path root) : root_(std::move(root)) {}

  void GoRoot() { path_.clear(); }
  bool GoUp();
  // Only a sub-folder that the current listing holds; false otherwise.
  bool Enter(const std::string& utf8Name);
  bool AtRoot() const { return path_.empty(); }
  // The current folder's "folder-listing" document.
  std::string Listing() const;
  // The bytes of a file that the current listing holds.
  std::optional<std::string> ReadFile(const std::string& utf8Name) const;

 private:
  std::filesystem::path Current() const;
  std::filesystem::path root_;
  std::vector<std::string> path_;
};

// The "<fd"/"<ff" blocks that carry `bytes`; `unclosedFirst`: the first block lacks its '>'.
std::vector<std::string> TransferBlocks(char kind, const std::string& bytes, bool unclosedFirst = false);
// UTF-16 text, high byte first, as UTF-8; nothing when it is not whole units or holds a lone surrogate.
std::optional<std::string> Utf16BigEndianToUtf8(const std::string& bytes);

}  // namespace btsim
