// Draws one placeholder picture from its manifest line.
//
//   size=WxH                 picture size
//   frames=N fw=W gap=G      N frames of width W side by side, G blank columns between them
//   labels=a|b|...           the state written in each frame ("P" and "sel" frames are darker,
//                            "D" frames grey)
//   mode=opaque|alpha|key:RRGGBB   background: none, per-pixel alpha, or an exact key colour
//   family=NAME | color=RRGGBB     body colour
//   rects=[name:]x,y,w,h;...  outlined (opaque) or filled (alpha/key) rectangles
//   caption=N                bottom N rows of each frame left free of text
//   shape=bevel|disc|triangle|ring   body of a frame; stripes=N vertical stripes in rects
//   label=TEXT               name written on the picture (default: the file's base name)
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
