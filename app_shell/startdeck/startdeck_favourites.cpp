// The favourites page: HKCU\Software\StartdeckFavBtn, adding and removing favourites.
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/registry.h"

namespace startdeck {
namespace {

constexpr const char16_t* kSlotValues[kMaxFavourites] = {u"FAV_1ST_IBTN_ID", u"FAV_2ND_IBTN_ID", u"FAV_3RD_IBTN_ID",
                                                         u"FAV_4TH_IBTN_ID", u"FAV_5TH_IBTN_ID", u"FAV_6TH_IBTN_ID"};
constexpr const char16_t* kCountValue = u"FAV_BTN_COUNT";
// An empty rectangle: no pen position can lie in it, so a parked slot is never hit.
constexpr ce::RECT kParkedRect{-100, -100, -100, -100};

// Accepts only a value of exactly four bytes, lowest byte first, and does not check its registry
// type. On failure *value stays as it was.
bool ReadDword(ce::HKEY key, const char16_t* name, uint32_t* value) {
  ce::BYTE bytes[4] = {};
  ce::DWORD size = sizeof bytes, type = 0;
  if (ce::RegQueryValueEx(key, name, nullptr, &type, bytes, &size) != ce::ERROR_SUCCESS || size != sizeof bytes) {
    return false;
  }
  *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

bool WriteDword(ce::HKEY key, const char16_t* name, uint32_t value) {
  const ce::BYTE bytes[4] = {static_cast<ce::BYTE>(value), static_cast<ce::BYTE>(value >> 8),
                             static_cast<ce::BYTE>(value >> 16), static_cast<ce::BYTE>(value >> 24)};
  return ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, bytes, sizeof bytes) == ce::ERROR_SUCCESS;
}

}  // namespace

// The favourites page is left out on purpose of the loop: its own records carry no mark. A type
// that stands on none of the three pages changes nothing.
void CStartdeckDlg::SetFavouriteMarks(int type, uint8_t value) {
  for (Page page : {kPageSystem, kPageEntertainment, kPageCommunication}) {
    for (LaunchButton& b : PageButtons(page)) {
      if (b.type == type) b.favourite = value;
    }
  }
}

void CStartdeckDlg::ClearAllFavouriteMarks() {
  for (Page page : {kPageSystem, kPageEntertainment, kPageCommunication}) {
    for (LaunchButton& b : PageButtons(page)) b.favourite = 0;
  }
}

// Takes the stored list as a whole or not at all: on any failure favouriteCount_ stays 0, which
// callers can read as "no list". It fills type, picture, caption and position but not the source
// rectangles, and it sets marks without clearing old ones.
void CStartdeckDlg::LoadFavourites() {
  favouriteCount_ = 0;
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, kFavouritesKey, 0, 0, &key) != ce::ERROR_SUCCESS) return;
  uint32_t types[kMaxFavourites] = {};
  uint32_t count = 0;
  bool complete = true;
  // All six values must exist even for a shorter list; SaveFavourites writes all six for that
  // reason.
  for (int i = 0; i < kMaxFavourites && complete; ++i) complete = ReadDword(key, kSlotValues[i], &types[i]);
  complete = complete && ReadDword(key, kCountValue, &count);
  ce::RegCloseKey(key);
  if (!complete || count == 0 || count > kMaxFavourites) return;
  // A type beyond the table makes the whole list count as missing; so does a list the launcher
  // never writes: one that does not start with navigation or that holds a type twice.
  for (uint32_t type : types) {
    // Unused slots are checked as well: a count of 3 with 18 in the sixth value still rejects the
    // list.
    if (type >= kTypeCount) return;
  }
  if (types[0] != 0) return;
  // Compares only the first count entries, since slots behind them may repeat a type. Removing
  // slot 2 from 0, 4, 7, 9 leaves 0, 4, 9, 9 with a count of 3, and that list must load.
  for (uint32_t i = 1; i < count; ++i) {
    for (uint32_t j = 0; j < i; ++j) {
      if (types[i] == types[j]) return;
    }
  }
  favouriteCount_ = static_cast<int>(count);
  // The centres depend on the number of buttons, so each change of the count moves the whole row.
  const std::vector<ce::POINT> row = RowCentres(favouriteCount_, geometry_.large);
  for (int i = 0; i < favouriteCount_; ++i) {
    LaunchButton& slot = favourites_[static_cast<size_t>(i)];
    const int type = static_cast<int>(types[i]);
    slot.type = type;
    slot.image = TypeImageIndex(type);
    slot.caption = Caption(type);
    SetFavouriteMarks(type, 1);
    slot.homeX = row[static_cast<size_t>(i)].x;
    slot.homeY = row[static_cast<size_t>(i)].y;
    PlaceButton(slot, slot.homeX, slot.homeY);
  }
}

// The count goes last and only after all six types were written. An error is not reported; the
// list in memory stays valid for this run.
void CStartdeckDlg::SaveFavourites() {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, kFavouritesKey, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return;
  }
  bool ok = true;
  for (int i = 0; i < kMaxFavourites && ok; ++i) {
    ok = WriteDword(key, kSlotValues[i], static_cast<uint32_t>(favourites_[static_cast<size_t>(i)].type));
  }
  if (ok) WriteDword(key, kCountValue, static_cast<uint32_t>(favouriteCount_));
  ce::RegCloseKey(key);
}

// The caller must make sure that fewer than six favourites exist, or the new slot would lie beyond
// the array. Only home positions are set here; the rectangles stay parked until SlideToPage places
// the buttons when the favourites page opens.
void CStartdeckDlg::AddFavourite(const LaunchButton& b) {
  ++favouriteCount_;
  for (LaunchButton& slot : favourites_) slot.rect = kParkedRect;
  // Dropping type 4 on an empty list ends with a count of 2: navigation in slot 0 and type 4 in
  // slot 1.
  if (favouriteCount_ == 1) {
    // A list started from nothing begins with the navigation entry; the dropped button follows.
    ClearAllFavouriteMarks();
    LaunchButton& nav = favourites_[0];
    nav.type = 0;
    nav.image = TypeImageIndex(0);
    nav.caption = Caption(0);
    ++favouriteCount_;
  }
  LaunchButton& slot = favourites_[static_cast<size_t>(favouriteCount_ - 1)];
  slot.type = b.type;
  slot.image = b.image;
  slot.normalSrc = b.normalSrc;
  slot.pressedSrc = b.pressedSrc;
  slot.caption = b.caption;
  const std::vector<ce::POINT> row = RowCentres(favouriteCount_, geometry_.large);
  for (int i = 0; i < favouriteCount_; ++i) {
    favourites_[static_cast<size_t>(i)].homeX = row[static_cast<size_t>(i)].x;
    favourites_[static_cast<size_t>(i)].homeY = row[static_cast<size_t>(i)].y;
  }
  SaveFavourites();
  // Comes after the save so that the backup includes the new list.
  LumBackupRegistry();
}

// Slot 0 and unused slots are refused. Later records move down one place whole, including their
// old positions, so the homes are computed afresh below. The caller must redraw the page, as the
// rectangles still show the old places.
void CStartdeckDlg::RemoveFavourite(int slot) {
  if (slot < 1 || slot >= favouriteCount_) return;
  // Has to come before the shift, which overwrites the record that holds the type.
  SetFavouriteMarks(favourites_[static_cast<size_t>(slot)].type, 0);
  for (int i = slot; i + 1 < favouriteCount_; ++i) {
    favourites_[static_cast<size_t>(i)] = favourites_[static_cast<size_t>(i + 1)];
  }
  // The vacated record keeps its old type but can no longer be hit by the pen.
  favourites_[static_cast<size_t>(favouriteCount_ - 1)].rect = kParkedRect;
  --favouriteCount_;
  const std::vector<ce::POINT> row = RowCentres(favouriteCount_, geometry_.large);
  for (int i = 0; i < favouriteCount_; ++i) {
    favourites_[static_cast<size_t>(i)].homeX = row[static_cast<size_t>(i)].x;
    favourites_[static_cast<size_t>(i)].homeY = row[static_cast<size_t>(i)].y;
  }
  SaveFavourites();
  LumBackupRegistry();
}

}  // namespace startdeck
