/*
 * Sizes a page to the screen's current metrics, moves it to the origin and shows it in one call.
 */
#include "bluetooth/contacts/contacts_page.h"

#include "ce/windows.h"

namespace contacts {

void ContactsPage::PlaceFullScreen(bool topmost) {
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(topmost ? ce::HWND_TOPMOST : ce::HWND_TOP, 0, 0, w, h, ce::SWP_SHOWWINDOW);
}

}  // namespace contacts
