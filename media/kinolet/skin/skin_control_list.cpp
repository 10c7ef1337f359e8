/*
 * Gives a skin's nodes control ids and lists those that need a control, with the bare name as the
 * key.
 */
#include "media/kinolet/skin/skin_control_list.h"

namespace kinolet {

std::vector<const SkinControlSlot*> CSkinControlList::AddNodes(const CSkinFile& skin) {
  const size_t before = slots_.size();
  for (int32_t i = 0; i < skin.GetCount(); ++i) {
    const SkinNode* node = skin.GetNode(i);
    if (node == nullptr || node->nodeType < 0) continue;
    const std::u16string name = StripNodeBrackets(node->name);
    if (Find(name) != nullptr) continue;
    const int32_t id = nextId_++;
    // Types 0, 5, 1 in a fresh list give 9800 and 9802; 9801 is spent.
    if (node->nodeType != 0 && node->nodeType != 1) continue;  // the id is used up all the same
    SkinControlSlot slot;
    slot.nodeType = node->nodeType;
    slot.controlId = id;
    slot.name = name;
    slots_.push_back(std::move(slot));
  }
  std::vector<const SkinControlSlot*> added;
  // Pointers are taken after the last push_back, which may move the slots; a later AddNodes can
  // invalidate them.
  for (size_t i = before; i < slots_.size(); ++i) added.push_back(&slots_[i]);
  return added;
}

const SkinControlSlot* CSkinControlList::Find(const std::u16string& name) const {
  for (const SkinControlSlot& s : slots_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace kinolet
