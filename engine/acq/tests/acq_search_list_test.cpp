// Search lists of the channel programme: copies of the plan while enough SVs are strong,
// otherwise tracked and neighbouring SVs first, limited while a search phase runs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/engine_context.h"
#include "engine/acq/acq_search_list.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/sv_state_refresh.h"
#include "engine/navmsg/sv_state_table.h"

// The stage's store view is not used by the search lists.
void Nav_Get_Acq_Sources(const NavDataStore*, AcqSvSources* out) { *out = AcqSvSources{}; }

namespace {

using List = std::vector<int>;

struct Lists {
  RxTime rx{};
  SvStateTable svs{};
  ChanMeasSet meas{};
  DspCtlState ctl{};
  AcqSearchPlan plan{};
  uint8_t direct[32], cand[32];
  int nd = 0, nc = 0;

  // Plan: direct SVs as given, every other SV a candidate in number order.
  explicit Lists(const List& plan_direct) {
    Acq_Clear_Plan(&plan);
    rx.tick = 100000;
    for (int sv : plan_direct) plan.direct[plan.direct_count++] = static_cast<uint8_t>(sv);
    for (int sv = 1; sv <= 32; ++sv) {
      bool d = false;
      for (int x : plan_direct) d = d || x == sv;
      if (!d) plan.candidate[plan.candidate_count++] = static_cast<uint8_t>(sv);
    }
  }
  void Track(int chan, int sv, uint16_t lock_a, uint16_t lock_b, uint8_t level) {
    meas.sv[chan] = static_cast<uint8_t>(sv);
    meas.lock_byte[chan] = 64;
    meas.lock_count[0][chan] = lock_a;
    meas.lock_count[1][chan] = lock_b;
    meas.level[chan] = level;
  }
  int Run() { return Acq_Build_Search_List(&rx, &svs, &meas, &ctl, &plan, direct, &nd, cand, &nc); }
  List Direct() const { return List(direct, direct + nd); }
  List Cand() const { return List(cand, cand + nc); }
  List Head(size_t n) const { return List(cand, cand + std::min<size_t>(n, nc)); }
};

TEST(AcqSearchList, FourStrongSvsGiveThePlanListsExactly) {
  Lists l({3, 9});
  for (int c = 0; c < 4; ++c) l.Track(c, 10 + c, 200, 200, 40);
  l.plan.search_start = 5;
  l.plan.strong_svs[0] = 7;
  EXPECT_EQ(l.Run(), 0);
  EXPECT_EQ(l.Direct(), (List{3, 9}));
  List want;
  for (int sv = 1; sv <= 32; ++sv)
    if (sv != 3 && sv != 9) want.push_back(sv);
  EXPECT_EQ(l.Cand(), want);
  EXPECT_EQ(l.plan.search_start, -1);
  EXPECT_EQ(l.plan.strong_svs[0], 0xFF);
  EXPECT_EQ(l.cand[30], 0xFF);
}

TEST(AcqSearchList, CopyConditions) {
  struct Case {
    const char* name;
    List plan_direct;
    uint32_t tick;
    int strong;
    bool copy;
  } cases[] = {
      {"three strong", {}, 100000, 3, false},
      {"four strong", {}, 100000, 4, true},
      {"four planned direct", {1, 2, 4, 5}, 100000, 0, true},
      {"late tick", {}, 600000, 0, true},
      {"tick at the limit", {}, 599999, 0, false},
  };
  for (const Case& c : cases) {
    Lists l(c.plan_direct);
    l.rx.tick = c.tick;
    for (int k = 0; k < c.strong; ++k) l.Track(k, 20 + k, 200, 200, 40);
    l.plan.strong_svs[0] = 7;  // the copy clears the recently strong SVs
    l.Run();
    EXPECT_EQ(l.plan.strong_svs[0] == 0xFF && l.plan.strong_svs[3] == 0xFF, c.copy) << c.name;
  }
}

TEST(AcqSearchList, StrongSvNeighboursComeFirst) {
  Lists l({5, 12});
  l.Track(0, 1, 200, 200, 40);  // strong
  l.Track(1, 6, 20, 20, 30);    // tracked only
  EXPECT_EQ(l.Run(), 1);        // a new head
  EXPECT_EQ(l.Direct(), (List{5, 12}));
  // Tracked SVs, then the neighbours of SV 1 (row 31 14 25 20 16 11 23 3), then the plan's candidates.
  EXPECT_EQ(l.Head(10), (List{1, 6, 31, 14, 25, 20, 16, 11, 23, 3}));
  EXPECT_EQ(l.Cand().size(), 30u);
  EXPECT_EQ(l.plan.strong_svs[0], 1);
  EXPECT_EQ(l.Run(), 0);  // same head again
}

TEST(AcqSearchList, Svs15And32HaveNoNeighbours) {
  for (int sv : {15, 32}) {
    for (int col = 0; col < 8; ++col) EXPECT_EQ(kSvNeighbours[sv - 1][col], 0) << sv;
    Lists l({});
    l.Track(0, sv, 200, 200, 40);
    l.Run();
    List want{sv};
    for (int s = 1; s <= 32 && want.size() < 5; ++s)
      if (s != sv) want.push_back(s);
    EXPECT_EQ(l.Head(5), want) << sv;
  }
}

TEST(AcqSearchList, NeighboursOnlyWhenAllowedAndNotDirect) {
  Lists l({31, 14});
  l.Track(0, 1, 200, 200, 40);
  l.Run();
  EXPECT_EQ(l.Head(4), (List{1, 25, 20, 16}));
}

TEST(AcqSearchList, RecentlyStrongSvIsSearchedFirstWhenLost) {
  Lists l({});
  l.Track(0, 9, 200, 200, 40);
  l.Run();
  l.meas = ChanMeasSet{};
  l.Track(0, 2, 200, 200, 40);
  l.Run();
  EXPECT_EQ(l.plan.strong_svs[0], 2);
  EXPECT_EQ(l.plan.strong_svs[1], 9);
  EXPECT_EQ(l.Head(3), (List{9, 2, 4}));  // lost SV 9, tracked SV 2, then SV 2's neighbours
}

TEST(AcqSearchList, SearchPhaseLimitsTheCandidates) {
  Lists l({});
  l.Track(0, 9, 600, 600, 40);
  l.Run();  // counter 1: not begun
  EXPECT_EQ(l.plan.search_start, -1);
  EXPECT_EQ(l.Run(), 0);  // counter 2: begins, phase with d = 0
  EXPECT_EQ(l.plan.search_start, 2);
  EXPECT_EQ(l.ctl.search_phase, 1);
  EXPECT_EQ(l.ctl.max_lock_a, 600);
  EXPECT_EQ(l.nc, 0 + 1 + 12);  // d + |T| + 12 with one strong SV
  l.Track(1, 12, 600, 600, 40);
  l.Run();  // d = 1, two strong SVs
  EXPECT_EQ(l.nc, 1 + 2 + 18);
  l.Run();  // d = 2
  l.Run();  // d = 3: the phase is over
  EXPECT_EQ(l.ctl.search_phase, 0);
  EXPECT_EQ(l.nc, 32);
}

TEST(AcqSearchList, RestoredSvsAtTheStartOfARun) {
  struct Case {
    uint8_t age_class;
    int restored;
    size_t want_count;
  } cases[] = {{2, 8, 1 + 8}, {1, 8, 1 + 8}, {2, 5, 1 + 8}, {0, 8, 32}, {2, 3, 32}};
  for (const Case& c : cases) {
    Lists l({});
    l.Track(0, 9, 20, 20, 30);  // tracked, not strong
    l.ctl.sv_list_age_class = c.age_class;
    l.ctl.sv_list_count = static_cast<uint8_t>(c.restored);
    for (int k = 0; k < c.restored; ++k) l.ctl.sv_list[k] = static_cast<uint8_t>(20 + k);
    l.Run();
    EXPECT_EQ(l.Cand().size(), c.want_count) << int(c.age_class) << "/" << c.restored;
    if (c.want_count < 32) {
      EXPECT_EQ(l.Head(3), (List{9, 20, 21}));
    }
  }
}

}  // namespace
