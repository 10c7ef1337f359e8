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
  // A tap on the favourites page's button of a type (the page shown before).
  std::function<bool(TourHand&)> Favourite(int type) const {
    const std::vector<int> favourites = startdeck::DefaultFavourites(flags);
    const std::vector<ce::POINT> row = startdeck::RowCentres(static_cast<int>(favourites.size()), geometry.large);
    for (size_t i = 0; i < favourites.size() && i < row.size(); ++i) {
      if (favourites[i] != type) continue;
      const ce::POINT p = row[i];
      return [p](TourHand& h) {
        h.Tap(p.x, p.y);
        return true;
      };
    }
    return [](TourHand&) { return false; };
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

std::function<bool(TourHand&)> DoubleTapAt(int x, int y) {
  return [x, y](TourHand& h) {
    h.DoubleTap(x, y);
    return true;
  };
}

std::function<bool(TourHand&)> Pause(ce::DWORD ms) {
  return [ms](TourHand& h) {
    h.Wait(ms);
    return true;
  };
}

// Taps at points of the 480x272 screen, with a pause after each (a page's own work).
std::function<bool(TourHand&)> Taps(std::vector<ce::POINT> points, ce::DWORD pauseMs) {
  return [points, pauseMs](TourHand& h) {
    for (const ce::POINT& p : points) {
      h.Tap(p.x, p.y);
      h.Wait(pauseMs);
    }
    return true;
  };
}

// The phone of the tour's scenario found by a search, paired for dial-up (the dial-up page), then
// connected for calls: its ring, and the rejected call in the call history.
void PhoneCallStops(std::vector<TourStop>& route, const Launcher& l) {
  const auto screen = [&route](std::string name, std::string caption, std::u16string window,
                               std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), std::move(caption), std::move(window), std::move(go)});
  };
  const auto step = [&route](std::string name, std::u16string window, std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), "", std::move(window), std::move(go), false});
  };
  const auto then = [](std::function<bool(TourHand&)> a, std::function<bool(TourHand&)> b) {
    return [a, b](TourHand& h) { return a(h) && b(h); };
  };
  const ce::POINT search{438, 66}, firstRow{200, 62}, connect{438, 116}, back{30, 20};
  step("tab", u"Startdeck", l.Tab(startdeck::kPageCommunication));
  // The search takes a few seconds: the page waits 2 s before it asks the module.
  screen("phone_search", "Phone: search", u"Bluetooth Connect",
         then(l.Button(14), then(Pause(1500), Taps({search}, 5000))));
  screen("phone_profile", "Phone: profiles", u"Bluetooth ConnectProf", Taps({firstRow, connect}, 500));
  screen("phone_dialup", "Phone: dial-up", u"Bluetooth DUN Dial Up", Taps({{240, 145}}, 500));
  step("phone_dialup_leave", u"Bluetooth Connect", Taps({back}, 1500));
  // Hands-free: the connection page goes once connected; the phone rings a few seconds later.
  // The phone's row stays chosen after the dial-up page.
  step("phone_connect", u"Startdeck", Taps({connect, {240, 85}}, 1000));
  screen("phone_incoming", "Phone: incoming call", u"Bluetooth IncomingCall", Nothing());
  step("phone_reject", u"Startdeck", Taps({{340, 220}}, 500));
  step("tab", u"Startdeck", l.Tab(startdeck::kPageCommunication));
  screen("phone_history", "Phone: call history", u"Bluetooth DialList", then(l.Button(13), Taps({{340, 232}}, 500)));
  step("phone_history_leave", u"Bluetooth Dial", Taps({back}, 500));
  step("phone_dial_leave_again", u"Startdeck", Taps({back}, 500));
}

// From the player (its clip at its end): the play list's explorer, its folders to the card's photos, one opened in the
// photo viewer; zoom, rotate and the slide show by its buttons; its open button back to the explorer and the explorer's
// close back to the player. Both have a skin of their own for each screen size.
void PhotoViewerStops(std::vector<TourStop>& route, bool large) {
  const std::u16string player = u"ksMediaPlayerWindow";
  const auto skin = [large](int x, int y) { return large ? TapAt(x, y) : TapAt(x * 320 / 480, y * 240 / 272); };
  const auto at = [large](int xl, int yl, int xs, int ys) { return large ? TapAt(xl, yl) : TapAt(xs, ys); };
  const auto then = [](std::function<bool(TourHand&)> a, std::function<bool(TourHand&)> b) {
    return [a, b](TourHand& h) { return a(h) && b(h); };
  };
  const auto screen = [&route, &player](std::string name, std::string caption, std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), std::move(caption), player, std::move(go)});
  };
  const auto step = [&route, &player](std::string name, std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), "", player, std::move(go), false});
  };
  step("video_photo_list", then(skin(24, 168), Pause(800)));
  step("video_photo_explorer", skin(363, 17));
  // The explorer's folder button (top of its left column), the card (grid window 1), its "Photos"
  // (window 1).
  step("video_photo_folders", then(at(22, 58, 15, 50), Pause(800)));
  step("video_photo_card", then(at(211, 76, 139, 66), Pause(800)));
  step("video_photo_folder", then(at(211, 76, 139, 66), Pause(800)));
  // "Quarters.jpg", the fourth photo of the folder (the second row's first).
  screen("video_photo", "Video: photo", at(99, 149, 66, 130));
  screen("video_photo_zoom", "Video: photo zoomed", at(386, 64, 257, 56));
  screen("video_photo_rotated", "Video: photo turned", at(446, 120, 298, 104));
  // The viewer's settings and help buttons in its title bar, each closed by its own button.
  screen("video_photo_settings", "Video: photo settings", at(380, 18, 254, 16));
  step("video_photo_settings_leave", at(460, 18, 306, 16));
  screen("video_photo_about", "Video: photo about", at(418, 18, 279, 16));
  step("video_photo_about_leave", at(460, 18, 306, 16));
  // The slide show moves on after its 4 s.
  screen("video_photo_slides", "Video: slide show", then(at(416, 232, 277, 200), Pause(4500)));
  step("video_photo_open", at(24, 18, 16, 16));
  step("video_photo_leave", skin(460, 18));
}

// The player, its side screens and the explorer. Their skins are the image's "SkinVP.txt",
// "SkinME.txt" and the others, one set a screen size: `at` gives a control's centre on each.
void AddVideoStops(std::vector<TourStop>& route, bool large, std::function<bool(TourHand&)> accept) {
  const auto at = [large](int xl, int yl, int xs, int ys) { return large ? TapAt(xl, yl) : TapAt(xs, ys); };
  const auto twice = [large](int xl, int yl, int xs, int ys) {
    return large ? DoubleTapAt(xl, yl) : DoubleTapAt(xs, ys);
  };
  const auto then = [](std::function<bool(TourHand&)> a, std::function<bool(TourHand&)> b) {
    return [a, b](TourHand& h) { return a(h) && b(h); };
  };
  const std::u16string player = u"ksMediaPlayerWindow";
  const auto screen = [&route, &player](std::string name, std::string caption, std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), std::move(caption), player, std::move(go)});
  };
  const auto step = [&route, &player](std::string name, std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), "", player, std::move(go), false});
  };
  // The explorer's first grid cell and its columns of buttons.
  const auto firstItem = [&] { return at(99, 76, 66, 66); };
  const auto category = [&](int slot) { return at(22, 58 + 37 * slot, 15, 50 + 33 * slot); };
  const auto command = [&](int slot) { return at(418, 58 + 37 * slot, 278, 50 + 33 * slot); };
  const auto close = [&] { return at(460, 18, 306, 16); };

  screen("video_player", "Video: player", accept);
  screen("video_playlist", "Video: play list", at(22, 168, 16, 148));
  screen("video_explorer", "Video: explorer", at(363, 17, 242, 15));
  screen("video_properties", "Properties", then(firstItem(), at(24, 18, 16, 16)));
  step("video_properties_leave", close());
  screen("video_settings", "Settings: video", command(3));
  screen("video_settings_general", "Settings: general", at(67, 59, 45, 52));
  screen("video_settings_music", "Settings: music", at(300, 59, 200, 52));
  screen("video_settings_photo", "Settings: photos", at(416, 59, 277, 52));
  step("video_settings_leave", close());
  screen("video_about", "Video: about", command(4));
  step("video_about_leave", close());
  // The categories down the explorer's left edge: folders, music, photos and the user's lists
  // with their editing buttons; then back to the videos.
  screen("explorer_folders", "Explorer: folders", category(0));
  screen("explorer_music", "Explorer: music", category(2));
  screen("explorer_photos", "Explorer: photos", category(3));
  screen("explorer_mylist", "Explorer: my lists", category(4));
  step("explorer_videos", category(1));
  // The selection button in the title bar: two clips marked by taps, the last one tapped
  // previewing over its picture with its name and mark below; the preview button under the
  // categories off (before that preview ends and moves the highlight on), then one clip at a
  // time again; then the preview on again.
  screen("explorer_multi_select", "Explorer: two marked",
         then(at(416, 18, 276, 16), then(firstItem(), at(211, 76, 139, 66))));
  screen("explorer_no_preview", "Explorer: no preview", at(22, 243, 15, 215));
  screen("explorer_single_select", "Explorer: one selected", at(416, 18, 276, 16));
  step("explorer_preview", at(22, 243, 15, 215));
  // A clip plays full screen; a tap brings the larger video area with its buttons, whose
  // normal-size button puts the video back in its place; then the order buttons.
  screen("video_full_screen", "Video: full screen", twice(99, 76, 66, 66));
  screen("video_full_window", "Video: with buttons", at(240, 100, 160, 100));
  screen("video_playing", "Video: playing", at(458, 18, 306, 16));
  screen("video_repeat", "Video: repeat", at(24, 129, 16, 113));
  screen("video_random", "Video: random", at(460, 168, 306, 148));
  // The source button in the title bar's left corner: the card, then the internal memory again.
  screen("video_source_card", "Video: card", at(24, 18, 16, 16));
  screen("video_source_internal", "Video: internal memory", at(24, 18, 16, 16));
  // Full screen and the larger video area again, left by the normal-screen button at its bottom left.
  step("video_full_again", at(240, 100, 160, 100));
  screen("video_larger_again", "Video: larger area", at(240, 100, 160, 100));
  screen("video_normal_screen", "Video: normal screen", at(24, 250, 16, 222));
}

}  // namespace

std::vector<TourStop> LanguageStops(int width, int height, int row) {
  Launcher l;
  l.flags = startdeck::ReadModelFlags();
  l.geometry = startdeck::MakeGeometry(width, height, l.flags.enableBt != 0);
  const bool large = width == 480;
  // The wheel's rows and a point inside it (the applet's layout at each size).
  const int rowHeight = large ? 38 : 34;
  const ce::POINT grip = large ? ce::POINT{240, 220} : ce::POINT{160, 200};
  const std::u16string launcher = u"Startdeck", applet = u"WynSettings";
  std::vector<TourStop> stops;
  stops.push_back({"tab", "", launcher, l.Tab(startdeck::kPageSystem), false});
  stops.push_back({"language_open", "", applet, l.Button(2), false});
  // The page slides in before it takes the pen.
  stops.push_back({"language_settle", "", applet, Pause(1500), false});
  for (int i = 1; i < row; ++i) {
    // An upward drag of one row brings the next language into the band; the wheel settles on it.
    stops.push_back({"language_next", "", applet,
                     [grip, rowHeight](TourHand& h) {
                       h.Drag(grip.x, grip.y, grip.x, grip.y - rowHeight);
                       h.Wait(1500);
                       return true;
                     },
                     false});
  }
  stops.push_back({"language_leave", "", launcher, TapAt(20, 14), false});
  // The walk starts from the favourites, as after power-on.
  stops.push_back({"tab", "", launcher, l.Tab(startdeck::kPageFavourites), false});
  return stops;
}

std::vector<TourStop> TourRoute(int width, int height) {
  Launcher l;
  l.flags = startdeck::ReadModelFlags();
  l.geometry = startdeck::MakeGeometry(width, height, l.flags.enableBt != 0);
  const bool large = width == 480;
  // A point on the 480x272 screen and the same control's on the 320x240 one.
  const auto at = [large](int xl, int yl, int xs, int ys) { return large ? TapAt(xl, yl) : TapAt(xs, ys); };
  const auto then = [](std::function<bool(TourHand&)> a, std::function<bool(TourHand&)> b) {
    return [a, b](TourHand& h) { return a(h) && b(h); };
  };
  const std::u16string launcher = u"Startdeck";
  std::vector<TourStop> route;
  const auto screen = [&route](std::string name, std::string caption, std::u16string window,
                               std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), std::move(caption), std::move(window), std::move(go)});
  };
  const auto step = [&route](std::string name, std::u16string window, std::function<bool(TourHand&)> go) {
    route.push_back({std::move(name), "", std::move(window), std::move(go), false});
  };
  const auto page = [&](Page p) { step("tab", launcher, l.Tab(p)); };

  // The launcher's pages.
  screen("launcher_favourites", "Favourites", launcher, Nothing());
  screen("navigation", "Navigation", u"NavStub", l.Favourite(0));
  step("navigation_leave", launcher, at(240, 136, 160, 120));
  screen("launcher_entertainment", "Entertainment", launcher, l.Tab(startdeck::kPageEntertainment));
  if (l.HasTab(startdeck::kPageCommunication))
    screen("launcher_communication", "Communication", launcher, l.Tab(startdeck::kPageCommunication));
  screen("launcher_system", "System", launcher, l.Tab(startdeck::kPageSystem));

  // Music: the four lists, the play view and its panel.
  page(startdeck::kPageEntertainment);
  screen("music_songs", "Music: songs", u"Music", l.Button(8));
  screen("music_albums", "Music: albums", u"Music", at(441, 100, 287, 90));
  screen("music_artists", "Music: artists", u"Music", at(441, 170, 287, 160));
  screen("music_playlist", "Music: playlist", u"Music", at(441, 235, 287, 207));
  step("music_songs_again", u"Music", at(441, 35, 287, 47));
  screen("music_play", "Music: playing", u"Music", at(150, 50, 150, 47));
  screen("music_panel", "Music: panel", u"Music", at(200, 135, 130, 120));
  step("music_lists", u"Music", at(32, 17, 32, 17));
  step("music_leave", launcher, at(20, 15, 22, 15));

  // Photos: the album, a picture, its bars and the slide show.
  page(startdeck::kPageEntertainment);
  screen("photo_album", "Photos", u"Photo", l.Button(7));
  screen("photo_viewer", "Photos: picture", u"Photo", at(155, 80, 100, 70));
  screen("photo_bars", "Photos: bars", u"Photo", at(240, 136, 160, 120));
  screen("photo_slideshow", "Photos: slide show", u"Photo", at(240, 255, 160, 225));
  step("photo_grid", u"Photo", then(at(240, 136, 160, 120), at(30, 17, 30, 17)));
  step("photo_leave", launcher, at(30, 17, 30, 17));

  if (l.HasTab(startdeck::kPageCommunication)) {
    page(startdeck::kPageCommunication);
    screen("phone_dial", "Phone: dial", u"Bluetooth Dial", l.Button(13));
    step("phone_dial_leave", launcher, at(30, 20, 30, 20));
    screen("phone_connection", "Phone: connection", u"Bluetooth Connect", l.Button(14));
    step("phone_connection_leave", launcher, at(30, 20, 30, 20));
    screen("contacts_list", "Contacts", u"Contacts", l.Button(15));
    screen("contacts_editor", "Contacts: new", u"Contacts Edit", at(437, 65, 437, 65));
    step("contacts_editor_leave", u"Contacts", at(30, 20, 30, 20));
    step("contacts_leave", launcher, at(30, 20, 30, 20));
    screen("phone_settings", "Phone: settings", u"Bluetooth Setting", l.Button(16));
    step("phone_settings_leave", launcher, at(30, 20, 30, 20));
    PhoneCallStops(route, l);
  }

  // The settings applets.
  page(startdeck::kPageSystem);
  const struct {
    int type;
    const char* name;
    const char* caption;
  } applets[] = {{1, "applet_brightness", "Brightness"},   {2, "applet_language", "Language"},
                 {3, "applet_volume", "Volume"},           {4, "applet_timezone", "Time zone"},
                 {5, "applet_information", "Information"}, {6, "applet_reset", "Reset"}};
  for (const auto& a : applets) {
    screen(a.name, a.caption, u"WynSettings", l.Button(a.type));
    step(std::string(a.name) + "_leave", launcher, at(20, 14, 20, 14));
  }
  // Video, last: the warning first.
  page(startdeck::kPageEntertainment);
  screen("video_warning", "Video: warning", u"UnplugApp", l.Button(9));
  AddVideoStops(route, large, at(143, 207, 90, 193));
  PhotoViewerStops(route, large);
  step("video_leave", launcher, at(460, 18, 306, 16));

  return route;
}

}  // namespace devsim
