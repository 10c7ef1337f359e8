// The viewer's decode chain: at most the node of the wanted picture, its next and its
// previous, each holding a screen-fitted bitmap. The decode-ahead worker moves the chain one
// pass at a time; a pass is a pure function of the chain, the wanted index and the count.
#pragma once

#include <atomic>
#include <cstdint>

#include "ce/gdi.h"

namespace pictarn {

struct CDecodedPicture {
  explicit CDecodedPicture(int32_t i) : index(i) {}
  ~CDecodedPicture() { DeleteBitmap(); }
  CDecodedPicture(const CDecodedPicture&) = delete;
  CDecodedPicture& operator=(const CDecodedPicture&) = delete;

  void DeleteBitmap();
  // Deletes the next and previous nodes (and their bitmaps); this node stays.
  void DeleteNeighbours();

  ce::HBITMAP bitmap{};
  int32_t index;
  CDecodedPicture* next = nullptr;
  CDecodedPicture* previous = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  std::atomic<uint8_t> ready{0};
  std::atomic<uint8_t> failed{1};
};

enum class ChainStep {
  kDecode,  // decode the returned node, then post it
  kMoved,   // the chain moved without a new node; run the next pass
  kIdle,    // the neighbours are there: wait before the next pass
  kEnd,     // a single picture: the worker ends
};

struct ChainPass {
  ChainStep step;
  CDecodedPicture* node;  // the node to decode (kDecode)
};

// One pass over the chain whose current node is *current. Nodes that leave it are deleted.
ChainPass AdvanceDecodeChain(CDecodedPicture*& current, int32_t wanted, int32_t count, bool slideshow);

// Deletes the whole chain; *current becomes null.
void DeleteDecodeChain(CDecodedPicture*& current);

}  // namespace pictarn
