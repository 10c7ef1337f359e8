// CSimpleList: a doubly linked list of untyped pointers with a small cache of free nodes.
// It does not own its elements.
#pragma once

#include <cstdint>

namespace kinolet {

class CSimpleList {
 public:
  struct Node {
    Node* prev;
    Node* next;
    void* data;
  };
  using POSITION = Node*;

  explicit CSimpleList(int32_t cacheSize = 10) : cacheSize_(cacheSize) {}
  ~CSimpleList() { RemoveAll(); }
  CSimpleList(const CSimpleList&) = delete;
  CSimpleList& operator=(const CSimpleList&) = delete;

  POSITION AddTail(void* data);
  POSITION AddHead(void* data);
  // Before `pos`; a null position appends.
  POSITION InsertBefore(POSITION pos, void* data);
  void* RemoveAt(POSITION pos);
  // The first node holding `data`; false when there is none.
  bool Remove(const void* data);
  void* RemoveHead();
  void* RemoveTail();
  // Null outside 0..count-1.
  void* GetAt(int32_t index) const;
  POSITION FindIndex(int32_t index) const;
  POSITION Find(const void* data) const;
  // -1 when absent.
  int32_t IndexOf(const void* data) const;
  POSITION GetHeadPosition() const { return head_; }
  // Returns the element at pos and moves pos on.
  static void* GetNext(POSITION& pos) {
    void* d = pos->data;
    pos = pos->next;
    return d;
  }
  void* GetHead() const { return head_ != nullptr ? head_->data : nullptr; }
  void* GetTail() const { return tail_ != nullptr ? tail_->data : nullptr; }
  int32_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // Frees the nodes and the cache.
  void RemoveAll();

 private:
  Node* NewNode(void* data);
  void FreeNode(Node* node);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
  Node* cache_ = nullptr;
  int32_t cached_ = 0;
  int32_t cacheSize_;
};

}  // namespace kinolet
