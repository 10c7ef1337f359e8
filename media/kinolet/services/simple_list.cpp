/*
 * Links untyped pointers in both directions and recycles a limited number of removed nodes.
 * Insertions all go through InsertBefore and single removals through RemoveAt, so the ends and the
 * count change only there and in RemoveAll. A POSITION is the node's own address: after removal
 * the node may be deleted or reused for another element, so the position must not be used again.
 */
#include "media/kinolet/services/simple_list.h"

namespace kinolet {

// Takes the most recently cached node first. The reset below matters for such a node, because its
// next still points into the cache.
CSimpleList::Node* CSimpleList::NewNode(void* data) {
  Node* node = cache_;
  if (node != nullptr) {
    cache_ = node->next;
    --cached_;
  } else {
    node = new Node;
  }
  *node = Node{nullptr, nullptr, data};
  return node;
}

void CSimpleList::FreeNode(Node* node) {
  // Cached nodes are chained through next alone. With the default size of 10, the eleventh removal
  // in a row deletes its node.
  if (cached_ < cacheSize_) {
    node->next = cache_;
    cache_ = node;
    ++cached_;
  } else {
    delete node;
  }
}

CSimpleList::POSITION CSimpleList::AddTail(void* data) { return InsertBefore(nullptr, data); }

CSimpleList::POSITION CSimpleList::AddHead(void* data) { return InsertBefore(head_, data); }

CSimpleList::POSITION CSimpleList::InsertBefore(POSITION pos, void* data) {
  Node* node = NewNode(data);
  // AddHead on an empty list also lands here, because head_ is null, and the new node becomes both
  // ends.
  if (pos == nullptr) {
    node->prev = tail_;
    if (tail_ != nullptr)
      tail_->next = node;
    else
      head_ = node;
    tail_ = node;
  } else {
    node->next = pos;
    node->prev = pos->prev;
    if (pos->prev != nullptr)
      pos->prev->next = node;
    else
      head_ = node;
    pos->prev = node;
  }
  ++count_;
  return node;
}

void* CSimpleList::RemoveAt(POSITION pos) {
  if (pos == nullptr) return nullptr;
  if (pos->prev != nullptr)
    pos->prev->next = pos->next;
  else
    head_ = pos->next;
  if (pos->next != nullptr)
    pos->next->prev = pos->prev;
  else
    tail_ = pos->prev;
  // Read before FreeNode, which may delete the node.
  void* data = pos->data;
  --count_;
  FreeNode(pos);
  return data;
}

bool CSimpleList::Remove(const void* data) {
  POSITION pos = Find(data);
  if (pos == nullptr) return false;
  RemoveAt(pos);
  return true;
}

void* CSimpleList::RemoveHead() { return RemoveAt(head_); }
void* CSimpleList::RemoveTail() { return RemoveAt(tail_); }

CSimpleList::POSITION CSimpleList::FindIndex(int32_t index) const {
  // This check keeps the walk below from running past the tail.
  if (index < 0 || index >= count_) return nullptr;
  Node* node = head_;
  while (index-- > 0) node = node->next;
  return node;
}

void* CSimpleList::GetAt(int32_t index) const {
  POSITION pos = FindIndex(index);
  return pos != nullptr ? pos->data : nullptr;
}

CSimpleList::POSITION CSimpleList::Find(const void* data) const {
  for (Node* node = head_; node != nullptr; node = node->next) {
    if (node->data == data) return node;
  }
  return nullptr;
}

int32_t CSimpleList::IndexOf(const void* data) const {
  int32_t i = 0;
  for (Node* node = head_; node != nullptr; node = node->next, ++i) {
    if (node->data == data) return i;
  }
  return -1;
}

// Deletes nodes directly instead of through FreeNode, so none return to the cache while it is
// being emptied. The list can be filled again afterwards.
void CSimpleList::RemoveAll() {
  while (head_ != nullptr) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
  while (cache_ != nullptr) {
    Node* next = cache_->next;
    delete cache_;
    cache_ = next;
  }
  cached_ = 0;
}

}  // namespace kinolet
