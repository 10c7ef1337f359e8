// Draws one picture of the device from its manifest line, in the device's look.
//
//   size=WxH                 picture size
//   frames=N fw=W gap=G      N frames of width W side by side, G blank columns between them
//   fh=H                     frames H rows high at the top (the rest left for a part)
//   states=a|b|...           the state each frame shows: N normal, P pressed, D disabled,
//                            sel (selected or checked), 1 (focused), on/off, or a level 0..9
//   mode=opaque|alpha|key:RRGGBB   background: none, per-pixel alpha, or an exact key colour
//   on=RRGGBB                the colour a keyed picture stands on (its edges are blended to it)
//   family=NAME | color=RRGGBB     accent colour (sys, ent, com, applet, popup, player, ...)
//   look=NAME                what the picture is (see picture.cpp: tile, tab, button, key,
//                            battery, background, map, lens, ...)
//   icon=NAME                a theme icon (painter.h); glyph=NAME a glyph of the device's set
//   text=TEXT                text the picture itself shows (key faces, scales); nothing else
//                            carries text, because the programs draw their own
//   rects=[name:]x,y,w,h;... areas of a background left plain for the program's controls;
//                            "+name" areas are buttons the background itself shows
//   caption=N                bottom N rows of each frame left empty for the program's caption
#pragma once

#include <optional>
#include <string>

#include "tools/imagegen/src/canvas.h"
#include "tools/imagegen/src/manifest.h"
#include "tools/imagegen/src/text_renderer.h"

namespace imagegen {

enum class BackgroundMode { Opaque, Alpha, Key };

struct PictureSpec {
  int width = 0, height = 0;
  int frames = 1, frameWidth = 0, gap = 0;
  int frameHeight = 0;  // the picture's height unless fh= says less
  BackgroundMode mode = BackgroundMode::Alpha;
  Rgba key{};
};

// Reads the geometry and mode of a picture line; nullopt with `error` when malformed.
std::optional<PictureSpec> ReadPictureSpec(const Asset& asset, std::string* error);

struct Fonts {
  TextRenderer regular{DefaultFontPath()};
  TextRenderer bold{BoldFontPath()};
};

// The picture's pixels (alpha 0 or 255 only in key and opaque modes).
std::optional<Canvas> RenderPicture(const Asset& asset, Fonts& fonts, std::string* error);

bool ParseColour(const std::string& hex, Rgba* out);

}  // namespace imagegen
