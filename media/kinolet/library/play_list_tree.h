// The list tree of "ksiPlayFolder.lst" checked record by record before the loaders read it.
// A damaged tree is laid out again from the records that can still be read: the records up
// to the damage, and the whole list records that follow it up to the file's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinolet {

struct PlayListTree {
  // Whether the file's tree is whole: every count fits, nesting stays below the limit and the
  // root record ends where the file ends.
  bool whole = true;
  // The version the records were read with: the file's, or the one its whole tree fits when the
  // version word itself is damaged.
  int32_t version = 0;
  // A damaged tree as a whole root list record (empty when the tree is whole).
  std::vector<uint8_t> rebuilt;
};

// data: the file; start: where the root list record begins; version: the file's.
// maxDepth: the deepest nesting of list records followed.
PlayListTree ReadPlayListTree(const std::vector<uint8_t>& data, size_t start, int32_t version, int32_t maxDepth);

}  // namespace kinolet
