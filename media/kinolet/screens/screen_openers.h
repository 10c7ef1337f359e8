// How the player screen, the explorer and the photo viewer open the side screens: each call
// makes the screen on the stack, runs it modally over the parent and returns the id that ended
// it. The dialog templates of these screens are in SideScreenDialogs, for the program's table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ce/resources.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/skin/dialog_skin.h"

namespace kinolet {

// Settings on a page (0 general, 1 video, 2 audio, 3 photo); the results are in the parameters
// and the registry. IDOK or IDCANCEL.
ce::INT_PTR ShowSettingsScreen(mfc::CWnd* parent, int32_t page, IScreenHost* host = nullptr);
// The player's name texts and version (help button 1001). IDOK.
ce::INT_PTR ShowAboutScreen(mfc::CWnd* parent, IScreenHost* host = nullptr);
// One file's properties (the explorer's "ButtonProp"). IDOK.
ce::INT_PTR ShowPropertiesScreen(mfc::CWnd* parent, const std::u16string& path, IScreenHost* host = nullptr);
// The queue; the owner's window gets timer 100 after a pick. 1000 closed, 1031 open, 1078 add.
ce::INT_PTR ShowPlayingListScreen(mfc::CWnd* owner, CNowPlayingList* queue, IScreenHost* host = nullptr);

// The templates of the settings (105), About (106), properties (107) and play-list (132)
// screens: each with the close button 1000, the title static 1107 and the battery static.
std::span<const ce::DialogResource> SideScreenDialogs();

}  // namespace kinolet
