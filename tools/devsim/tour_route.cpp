#include "tools/devsim/tour_route.h"

#include "app_shell/startdeck/launcher_layout.h"

namespace devsim {
namespace {

using startdeck::Page;

struct Launcher {
  startdeck::Geometry geometry;
  startdeck::ModelFlags flags;

  bool HasTab(Page page) const { return geometry.tabs[static_cast<size_t>(page)].left >= 0; }
  // A tap on a page's tab.
  std::function<bool(TourHand&)> Tab(Page page) const {
    const ce::RECT r = geometry.tabs[static_cast<size_t>(page)];
    return [r](TourHand& h) {
      if (r.left < 0) return false;
      h.Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return true;
    };
  }
  // A tap on a button of its page (the page shown before).
  std::function<bool(TourHand&)> Button(int type) const {
    const startdeck::TypeSlot slot = startdeck::SlotOfType(type);
    const std::vector<ce::POINT> homes = startdeck::PageHomes(slot.page, flags, geometry.large);
    if (slot.slot < 0 || static_cast<size_t>(slot.slot) >= homes.size() || homes[static_cast<size_t>(slot.slot)].x < 0)
      return [](TourHand&) { return false; };
    const ce::POINT p = homes[static_cast<size_t>(slot.slot)];
    return [p](TourHand& h) {
      h.Tap(p.x, p.y);
      return true;
    };
  }
};

std::function<bool(TourHand&)> Nothing() {
  return [](TourHand&) { return true; };
}

std::function<bool(TourHand&)> TapAt(int x, int y) {
  return [x, y](TourHand& h) {
    h.Tap(x, y);
    return true;
  };
}

}  // namespace

std::vector<TourStop> TourRoute(int width, int height) {
  Launcher l;
  l.flags = startdeck::ReadModelFlags();
  l.geometry = startdeck::MakeGeometry(width, height, l.flags.enableBt != 0);
  const std::u16string launcher = u"Startdeck";
  std::vector<TourStop> route;
  route.push_back({"launcher_favourites", "Favourites", launcher, Nothing()});
  route.push_back({"launcher_entertainment", "Entertainment", launcher, l.Tab(startdeck::kPageEntertainment)});
  if (l.HasTab(startdeck::kPageCommunication))
    route.push_back({"launcher_communication", "Communication", launcher, l.Tab(startdeck::kPageCommunication)});
  route.push_back({"launcher_system", "System", launcher, l.Tab(startdeck::kPageSystem)});
  (void)TapAt;
  return route;
}

}  // namespace devsim
