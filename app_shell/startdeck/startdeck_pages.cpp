// Start of the launcher's window: pictures, geometry, button tables and the first page.
#include <cstring>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/kernel.h"

namespace startdeck {

// Builds the launcher's full-screen window and its first page. The constructor routes the shell's
// messages to their handlers, and OnInitDialog does the rest in a fixed order: the model flags
// shape the geometry, both choose the pictures, and BuildPages copies picture indices, source
// rectangles and home positions into the button tables. The page tables are reached through
// PageButtons, while favourites_ holds its own copies of type, picture and caption. Device
// contexts and back buffer are made before the first button is drawn.
CStartdeckDlg::CStartdeckDlg() : CDialog(kIddStartdeck) {
  typeImage_.fill(-1);
  tabImage_.fill(-1);
  onMessage(shell::WM_AP_DIALOG_KEY, [](ce::WPARAM, ce::LPARAM) -> ce::LRESULT { return 0; });
  onMessage(shell::WM_AP_WAKEUP, [](ce::WPARAM, ce::LPARAM) -> ce::LRESULT { return 0; });
  onMessage(shell::WM_AP_HEARTBEAT, [this](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    OnHeartbeat(id);
    return 0;
  });
  onMessage(shell::WM_AP_DEFERRED_TAP, [this](ce::WPARAM type, ce::LPARAM) -> ce::LRESULT {
    OnDeferredTap(static_cast<int>(type));
    return 0;
  });
  onMessage(shell::WM_AP_BATTERY_ICON, [this](ce::WPARAM code, ce::LPARAM) -> ce::LRESULT {
    OnBatteryIcon(code);
    return 0;
  });
  onMessage(shell::WM_AP_SHELL_NOTICE, [this](ce::WPARAM code, ce::LPARAM) -> ce::LRESULT {
    OnShellNotice(code);
    return 0;
  });
  onMessage(shell::WM_AP_BUSY_CURSOR, [this](ce::WPARAM show, ce::LPARAM) -> ce::LRESULT {
    ShowBusyCursor(show);
    return 0;
  });
  onMessage(shell::WM_AP_POWER_OFF, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    OnPowerOff();
    return 0;
  });
  onMessage(shell::WM_AP_LANGUAGE_CHANGED, [this](ce::WPARAM language, ce::LPARAM) -> ce::LRESULT {
    OnLanguageChanged(language);
    return 0;
  });
  onMessage(shell::WM_AP_SOUND_LEVEL_CHANGED, [](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    LumBackupRegistry();
    return 0;
  });
}

// GDI won't delete a bitmap that is still selected into a device context, so the former object
// goes back into backDC_ before the members are destroyed. Each handle is tested because
// OnInitDialog may never have run.
CStartdeckDlg::~CStartdeckDlg() {
  if (backDC_.GetSafeHdc() && backPrevious_) ce::SelectObject(backDC_, backPrevious_);
  if (mouseMoveEvent_) ce::CloseHandle(mouseMoveEvent_);
  if (upMouseEvent_) ce::CloseHandle(upMouseEvent_);
}

mfc::CString CStartdeckDlg::Caption(int type) { return Lum_Strings().GetString(CaptionName(type), -1); }

// The rectangle is the centre plus and minus the half sizes: centre (100, 80) with halves 30 and
// 20 gives {70, 60, 130, 100}. homeX and homeY stay as they are, so a moved button can be put
// back.
void CStartdeckDlg::PlaceButton(LaunchButton& b, int x, int y, int halfWidth, int halfHeight) {
  b.centreX = x;
  b.centreY = y;
  b.rect = {x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight};
}

// The span points into the dialog's own arrays, so writes through it change the real buttons. For
// favourites it covers unfilled slots too, which OnLanguageChanged cuts off with favouriteCount_;
// an unknown page gives an empty span, and loops over it do nothing.
std::span<LaunchButton> CStartdeckDlg::PageButtons(int page) {
  switch (page) {
    case kPageFavourites:
      return favourites_;
    case kPageEntertainment:
      return entertainment_;
    case kPageCommunication:
      return communication_;
    case kPageSystem:
      return system_;
    default:
      return {};
  }
}

void CStartdeckDlg::LoadPictures() {
  const bool large = geometry_.large;
  auto add = [this](const std::u16string& relative) {
    if (relative.empty()) return 0;
    return images_.Add((folder_.str() + relative).c_str());
  };
  auto type = [&](int t) { typeImage_[static_cast<size_t>(t)] = add(TypeImage(t, large, flags_)); };
  tabImage_[0] = add(TabImage(0, large, flags_));
  tabImage_[1] = add(TabImage(1, large, flags_));
  tabImage_[3] = add(TabImage(3, large, flags_));
  tabImage_[2] = add(TabImage(2, large, flags_));  // none in the small set, which shows no communication tab
  // Each index is stored under its own type number, so this loading order need not follow the
  // numbering.
  for (int t : {13, 14, 15, 16, 17, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 7, 0}) type(t);
  batteryImage_ = add(u"\\ZOVORad\\4LevelBattery.png");
  starImage_ = add(u"\\ZOVORad\\IconStar.png");
  crossImage_ = add(u"\\ZOVORad\\IconDeleteX.png");
  bluetoothImage_ = add(u"\\ZOVORad\\BluetoothIcon.png");
  fmImage_ = add(u"\\ZOVORad\\FM_Icon.png");
}

void CStartdeckDlg::BuildPages() {
  for (int i = 0; i < 4; ++i) {
    LaunchButton& tab = tabs_[static_cast<size_t>(i)];
    tab.image = tabImage_[static_cast<size_t>(i)];
    tab.normalSrc = geometry_.tabNormalSrc;
    tab.pressedSrc = geometry_.tabSelectedSrc;
    tab.rect = geometry_.tabs[static_cast<size_t>(i)];
    tab.favourite = tab.pressed = 0;
  }
  const Page pages[] = {kPageSystem, kPageEntertainment, kPageCommunication};
  for (Page page : pages) {
    std::span<LaunchButton> buttons = PageButtons(page);
    const std::vector<ce::POINT> homes = PageHomes(page, flags_, geometry_.large);
    for (size_t slot = 0; slot < buttons.size(); ++slot) {
      LaunchButton& b = buttons[slot];
      b.type = TypeOfSlot(page, static_cast<int>(slot));
      b.image = TypeImageIndex(b.type);
      b.normalSrc = geometry_.normalSrc;
      b.pressedSrc = geometry_.pressedSrc;
      b.favourite = b.pressed = 0;
      b.homeX = homes[slot].x;
      b.homeY = homes[slot].y;
      PlaceButton(b, b.homeX, b.homeY);
      b.caption = Caption(b.type);
    }
  }
  // Filled or not, each slot gets its source rectangles here, so filling one later takes only
  // type, picture, caption and place.
  for (LaunchButton& slot : favourites_) {
    slot.normalSrc = geometry_.normalSrc;
    slot.pressedSrc = geometry_.pressedSrc;
    slot.favourite = slot.pressed = 0;
  }
  favourites_[0].type = 0;
  favourites_[0].image = TypeImageIndex(0);
  favourites_[0].caption = Caption(0);
  // Favourites come after the page loop because that loop zeroes the buttons' favourite marks. The
  // defaults step in only when the count is still 0 after loading.
  LoadFavourites();
  if (favouriteCount_ == 0) ApplyFavouriteDefaults();
}

void CStartdeckDlg::ApplyFavouriteDefaults() {
  const std::vector<int> types = DefaultFavourites(flags_);
  if (types.empty()) return;
  favouriteCount_ = static_cast<int>(types.size());
  const std::vector<ce::POINT> row = RowCentres(favouriteCount_, geometry_.large);
  for (size_t i = 0; i < types.size(); ++i) {
    LaunchButton& slot = favourites_[i];
    slot.type = types[i];
    slot.image = TypeImageIndex(types[i]);
    slot.caption = Caption(types[i]);
    if (i > 0) SetFavouriteMarks(types[i], 1);
    slot.homeX = row[i].x;
    slot.homeY = row[i].y;
    PlaceButton(slot, slot.homeX, slot.homeY);
  }
}

ce::BOOL CStartdeckDlg::OnInitDialog() {
  const int width = ce::GetSystemMetrics(ce::SM_CXSCREEN), height = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetAppIcon();
  SetWindowText(shell::kTitleStartdeck);
  SetWindowPos(ce::HWND_TOP, 0, 0, width, height, ce::SWP_SHOWWINDOW);
  // Flags come first, since MakeGeometry needs enableBt; LoadPictures then needs flags_, geometry_
  // and folder_, and BuildPages needs the indices it stores.
  flags_ = ReadModelFlags();
  geometry_ = MakeGeometry(width, height, flags_.enableBt != 0);
  background_.LoadBitmap(geometry_.large ? kIdbBackgroundLarge : kIdbBackgroundSmall);
  LumCurrentDir(folder_, ce::HMODULE{});
  LoadPictures();
  BuildPages();
  {
    mfc::CClientDC client(this);
    backDC_.CreateCompatibleDC(&client);
    workDC_.CreateCompatibleDC(&backDC_);
  }
  CreateBackBuffer();
  // StartLauncher in tests/launcher_device.h looks for this event by name to learn that the window
  // is built, so it has to be created after the pages and the back buffer.
  mouseMoveEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"MouseMoveEvent");
  upMouseEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"UpMouseEvent");
  auto makeFont = [](mfc::CFont& font, int height, int weight) {
    ce::LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = 1;
    lf.lfQuality = 5;
    std::memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    font.CreateFontIndirect(&lf);
  };
  makeFont(captionFont_, geometry_.captionFontHeight, 400);
  makeFont(clockFont_, geometry_.clockFontHeight, 500);
  DrawTabColumn(kPageFavourites);
  for (int i = 0; i < favouriteCount_; ++i) {
    LaunchButton& slot = favourites_[static_cast<size_t>(i)];
    PlaceButton(slot, slot.homeX, slot.homeY);
    DrawButton(slot);
    DrawCaption(slot);
  }
  SaveSnapshot();
  // The clock timer starts only for these two project values. At 5000 ms a new minute can show up
  // to about five seconds late.
  if (flags_.projectDefine == 5 || flags_.projectDefine == 501) SetTimer(kTimerClock, 5000);
  SetTimer(kTimerStatus, 1000);
  if (ce::FindWindow(nullptr, shell::kTitleCursor)) ShowBusyCursor(0);
  // Fires once the message loop is running; FirstBootCheck kills the timer, so it acts a single
  // time.
  SetTimer(kTimerFirstBoot, 1000);
  return ce::TRUE;
}

}  // namespace startdeck
