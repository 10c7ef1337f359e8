/*
 * Steps a doubly linked chain of picture nodes towards the wanted index, one change per call, and
 * frees the nodes that fall off its ends. While the current node is not the wanted one, a pass
 * moves to a neighbour or links in a new node; once it is, later passes add the next and then the
 * previous neighbour. A new node is linked before it is decoded, so others can find it while its
 * ready flag is still 0.
 */
#include "media/pictarn/viewer/decode_chain.h"

namespace pictarn {

void CDecodedPicture::DeleteBitmap() {
  if (bitmap) ce::DeleteObject(bitmap);
  bitmap = ce::HBITMAP{};
}

void CDecodedPicture::DeleteNeighbours() {
  delete next;
  next = nullptr;
  delete previous;
  previous = nullptr;
}

namespace {

void DropPrevious(CDecodedPicture* node) {
  if (node->previous == nullptr) return;
  delete node->previous;
  node->previous = nullptr;
}

void DropNext(CDecodedPicture* node) {
  if (node->next == nullptr) return;
  delete node->next;
  node->next = nullptr;
}

}  // namespace

ChainPass AdvanceDecodeChain(CDecodedPicture*& current, int32_t wanted, int32_t count, bool slideshow) {
  if (current == nullptr) {
    current = new CDecodedPicture(wanted);
    return {ChainStep::kDecode, current};
  }
  CDecodedPicture* c = current;
  if (c->index == wanted) {
    if (count <= 1) return {ChainStep::kEnd, nullptr};
    if (c->next != nullptr) {
      // A slideshow runs forward, so no previous neighbour is added for it.
      if (c->previous != nullptr || slideshow) return {ChainStep::kIdle, nullptr};
      auto* node = new CDecodedPicture(wanted == 0 ? count - 1 : wanted - 1);
      node->next = c;
      c->previous = node;
      return {ChainStep::kDecode, node};
    }
    auto* node = new CDecodedPicture(wanted + 1 == count ? 0 : wanted + 1);
    node->previous = c;
    c->next = node;
    return {ChainStep::kDecode, node};
  }
  // Going from the last picture to the first also counts as forward: with 5 pictures, from 4 to 0.
  const bool forward = c->index < wanted || (wanted == 0 && c->index == count - 1);
  if (forward) {
    CDecodedPicture* n = c->next;
    if (n != nullptr && n->index == wanted) {
      DropPrevious(c);
      current = n;
      return {ChainStep::kMoved, nullptr};
    }
    if (n != nullptr && n->index < wanted) {
      DropPrevious(c);
      // c goes away, so n's link to it must be cut. At 3 with next 4 and wanted 7, the chain
      // becomes 4, 7 with 7 current.
      n->previous = nullptr;
      c->next = nullptr;
      delete c;
      DropNext(n);
      auto* node = new CDecodedPicture(wanted);
      n->next = node;
      node->previous = n;
      current = node;
      return {ChainStep::kDecode, node};
    }
    DropPrevious(c);
    auto* node = new CDecodedPicture(wanted);
    node->previous = c;
    node->next = n;
    if (n != nullptr) n->previous = node;
    c->next = node;
    current = node;
    return {ChainStep::kDecode, node};
  }
  CDecodedPicture* p = c->previous;
  if (p != nullptr && p->index == wanted) {
    DropNext(c);
    current = p;
    return {ChainStep::kMoved, nullptr};
  }
  if (p != nullptr && wanted < p->index) {
    DropNext(c);
    p->next = nullptr;
    c->previous = nullptr;
    delete c;
    auto* node = new CDecodedPicture(wanted);
    node->next = p;
    p->previous = node;
    current = node;
    return {ChainStep::kDecode, node};
  }
  DropNext(c);
  auto* node = new CDecodedPicture(wanted);
  node->next = c;
  node->previous = p;
  if (p != nullptr) p->next = node;
  c->previous = node;
  current = node;
  return {ChainStep::kDecode, node};
}

void DeleteDecodeChain(CDecodedPicture*& current) {
  if (current == nullptr) return;
  // A node's destructor frees its bitmap but not its neighbours, so they go first.
  current->DeleteNeighbours();
  delete current;
  current = nullptr;
}

}  // namespace pictarn
