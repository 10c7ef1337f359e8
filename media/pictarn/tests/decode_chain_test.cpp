// The viewer's decode chain as a pure function of the chain, the wanted index and the count.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "media/pictarn/viewer/decode_chain.h"

namespace pictarn {
namespace {

// Runs passes until the worker idles or ends; decodes mark nodes ready (failed for `failing`).
struct Worker {
  CDecodedPicture* current = nullptr;
  std::vector<int32_t> decoded;
  std::set<int32_t> failing;

  ChainStep RunUntilIdle(int32_t wanted, int32_t count, bool slideshow = false) {
    for (int guard = 0; guard < 50; ++guard) {
      const ChainPass pass = AdvanceDecodeChain(current, wanted, count, slideshow);
      if (pass.step == ChainStep::kIdle || pass.step == ChainStep::kEnd) return pass.step;
      if (pass.step == ChainStep::kDecode) {
        decoded.push_back(pass.node->index);
        pass.node->failed = failing.count(pass.node->index) != 0 ? 1 : 0;
        pass.node->ready = 1;
      }
    }
    ADD_FAILURE() << "the worker never idled";
    return ChainStep::kIdle;
  }
  // previous, current, next indexes (-1 for none).
  std::vector<int32_t> Chain() const {
    return {current->previous ? current->previous->index : -1, current->index,
            current->next ? current->next->index : -1};
  }
  ~Worker() { DeleteDecodeChain(current); }
};

TEST(DecodeChain, OpeningPictureZeroOfThreeDecodesItThenNextThenTheWrappedPrevious) {
  Worker w;
  EXPECT_EQ(w.RunUntilIdle(0, 3), ChainStep::kIdle);
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(w.Chain(), (std::vector<int32_t>{2, 0, 1}));
}

TEST(DecodeChain, SkippingAFailedNextDropsTheOldNodesAndDecodesAhead) {
  Worker w;
  w.failing = {6};
  w.RunUntilIdle(5, 10);
  EXPECT_EQ(w.Chain(), (std::vector<int32_t>{4, 5, 6}));
  w.decoded.clear();
  // Next from 5: picture 6 failed, so the viewer wants 7.
  EXPECT_EQ(w.RunUntilIdle(7, 10), ChainStep::kIdle);
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(w.Chain(), (std::vector<int32_t>{6, 7, 8}));
}

TEST(DecodeChain, MovesOnReadyNeighboursWithoutDecodingAgain) {
  Worker w;
  w.RunUntilIdle(3, 10);
  w.decoded.clear();
  w.RunUntilIdle(4, 10);  // forward onto the ready next
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{5}));
  EXPECT_EQ(w.Chain(), (std::vector<int32_t>{3, 4, 5}));
  w.decoded.clear();
  w.RunUntilIdle(3, 10);  // back onto the ready previous
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{2}));
  EXPECT_EQ(w.Chain(), (std::vector<int32_t>{2, 3, 4}));
  w.decoded.clear();
  w.RunUntilIdle(0, 10);  // backward far: the old nodes go, 0 comes before 2
  EXPECT_EQ(w.decoded.front(), 0);
  EXPECT_EQ(w.current->index, 0);
}

TEST(DecodeChain, SlideshowDecodesOnlyTheNextAndWrapsAtTheEnd) {
  Worker w;
  w.RunUntilIdle(2, 3, true);
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{2, 0})) << "no previous during a slideshow";
  w.decoded.clear();
  w.RunUntilIdle(0, 3, true);  // the step from the last picture wraps forward
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{1}));
  EXPECT_EQ(w.Chain(), (std::vector<int32_t>{2, 0, 1}));
}

TEST(DecodeChain, ASinglePictureEndsTheWorkerAfterItsDecode) {
  Worker w;
  EXPECT_EQ(w.RunUntilIdle(0, 1), ChainStep::kEnd);
  EXPECT_EQ(w.decoded, (std::vector<int32_t>{0}));
}

}  // namespace
}  // namespace pictarn
