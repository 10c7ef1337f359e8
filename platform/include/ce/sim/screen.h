// The device's screen seen from the host: its size, screenshots as PNG, options of the
// drawing layer, and the calls through which the window system hands out window DCs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ce/gdi.h"
#include "ce/sim/device.h"

namespace ce::sim {

// An image as 0xAARRGGBB words, top row first (screens: alpha 0xFF).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;

  uint32_t At(int x, int y) const {
    return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Screen size, 480x272 unless set before the first drawing call (320x240 is the other).
// False when the screen already exists or the size is not positive.
bool ConfigureScreen(Device& device, int width, int height);
SIZE ScreenSize(Device& device);

// The screen (or a part of it, clipped to the screen) as it is now.
Image CaptureScreen(Device& device, const RECT* area = nullptr);

// A text drawn on the screen that still shows there: its ink and the frame it was laid out in
// (the rectangle of DrawText or of a clipped ExtTextOut, else the visible part of its window),
// in screen coordinates.
struct ScreenText {
  std::string text;  // UTF-8; the lines of one DrawText joined by "\n"
  RECT ink{};
  RECT frame{};
};
std::vector<ScreenText> ScreenTexts(Device& device);
// What a person would see amiss: each text whose ink runs out of its frame, each two texts
// whose inks overlap; one line each.
std::vector<std::string> TextLayoutFaults(const std::vector<ScreenText>& texts);

// PNG files (8-bit RGB when every pixel is opaque, else RGBA). Errors are described in *error.
bool WritePng(const std::filesystem::path& file, const Image& image, std::string* error);
std::optional<Image> ReadPng(const std::filesystem::path& file, std::string* error);
std::optional<Image> ReadPngBytes(const void* data, size_t size, std::string* error);
// 24-bit BMP files: bottom-up rows padded to 4 bytes, alpha dropped. EncodeBmp24 gives no
// bytes for an inconsistent image; WriteBmp refuses an empty one.
std::vector<uint8_t> EncodeBmp24(const Image& image);
bool WriteBmp(const std::filesystem::path& file, const Image& image, std::string* error);
// Golden comparisons: the number of pixels that differ, -1 when the sizes differ.
int64_t CountDifferentPixels(const Image& a, const Image& b);

// Options of the drawing layer of one device.
struct DrawingOptions {
  // Key colours of TransparentImage compare in RGB565, as on a 16-bit display.
  bool key_colour_rgb565 = false;
  // Every font is the built-in fixed-metric face (layout and pixel tests of programs).
  bool test_font_only = false;
};
void SetDrawingOptions(Device& device, const DrawingOptions& options);

// ---- For the window system ------------------------------------------------------------
// Where a window's DC draws: its origin and visible region on the screen.
struct DcSurface {
  POINT origin{};
  std::vector<RECT> visible;  // screen coordinates
  RECT bounds{};              // the window's (or client area's) whole rectangle on the screen
};
// Answers GetDC(hwnd) (client area), GetWindowDC (whole window) and CaptureWindow; nullopt:
// no such window. Called without any drawing lock held, on the asking guest thread (or on
// the host thread that calls CaptureWindow).
using DcSurfaceSource = std::function<std::optional<DcSurface>(HWND window, bool client_area)>;
void SetDcSurfaceSource(Device& device, DcSurfaceSource source);

// The screen under a window's rectangle (what a person sees there, windows above included);
// nullopt when the window system knows no such window.
std::optional<Image> CaptureWindow(Device& device, HWND window);

// On a guest thread: a DC on the screen with the given origin and visible region (screen
// coordinates), e.g. for BeginPaint. Released with ReleaseDC or DeleteDC.
HDC CreateScreenDC(POINT origin, const std::vector<RECT>& visible);
// Moves an existing screen DC (the window moved or its visible region changed).
bool SetScreenDCSurface(HDC dc, POINT origin, const std::vector<RECT>& visible);

}  // namespace ce::sim
