// The controls a screen makes for its skin's nodes: every node with a NodeType of 0 or more
// whose bare name is not listed yet takes the next control id (from 9800), whether or not a
// control is made for it (NodeType 0: button, 1: text static, others: none). Only nodes that get
// a control are listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/kinolet/skin/skin_file.h"

namespace kinolet {

struct SkinControlSlot {
  int32_t nodeType = 0;
  int32_t controlId = 0;
  std::u16string name;  // without brackets
};

class CSkinControlList {
 public:
  static constexpr int32_t kFirstId = 9800;

  // Appends slots for the file's new nodes; a second pass over the same file adds none.
  // Returns the slots appended.
  std::vector<const SkinControlSlot*> AddNodes(const CSkinFile& skin);
  const SkinControlSlot* Find(const std::u16string& name) const;
  const std::vector<SkinControlSlot>& Slots() const { return slots_; }

 private:
  std::vector<SkinControlSlot> slots_;
  int32_t nextId_ = kFirstId;
};

}  // namespace kinolet
