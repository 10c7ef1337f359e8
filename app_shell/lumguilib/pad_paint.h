// Composes a pad off-screen: the background under the pad, then its keys at their window
// positions, copied to the target in one go.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/postman.h"

// target null: a client DC of the pad's window.
void PaintPadKeys(CLumCtl& pad, CPostman& broker, mfc::CDC* target, CLumButton* keys, int count);
