// SDL2 window showing the framebuffer; mouse buttons and moves become stylus events.
#include "ce/sim/live_view.h"

#include <SDL.h>

#include <algorithm>

#include "ce/sim/screen.h"

namespace ce::sim {

// Each pass handles input, runs step, then draws, so a frame shows what both changed. Returns true
// after a normal close and false when SDL could not start.
bool RunLiveView(Device& device, int scale, const StylusSink& stylus, const std::function<bool()>& step,
                 std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (error != nullptr) *error = std::string("no live view: ") + SDL_GetError();
    return false;
  }
  // At least 1, because mouse positions are divided by it.
  scale = std::clamp(scale, 1, 8);
  const SIZE size = ScreenSize(device);
  SDL_Window* window = SDL_CreateWindow("device screen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.cx * scale, size.cy * scale, 0);
  // A failed creation skips the later ones, so one check of texture covers all three and
  // SDL_GetError still describes the first failure.
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STREAMING, size.cx, size.cy)
                                             : nullptr;
  bool ok = texture != nullptr;
  if (!ok && error != nullptr) *error = std::string("no live view: ") + SDL_GetError();
  bool pressed = false;
  while (ok) {
    const Uint32 frame_start = SDL_GetTicks();
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e) != 0) {
      if (e.type == SDL_QUIT) quit = true;
      // Tested after the quit check, so the window can be closed without a stylus sink.
      if (!stylus) continue;
      if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
        pressed = true;
        // Window pixels become device pixels: at scale 3, x 100 gives 33.
        stylus(StylusEvent{StylusEvent::Down, e.button.x / scale, e.button.y / scale});
      } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && pressed) {
        pressed = false;
        stylus(StylusEvent{StylusEvent::Up, e.button.x / scale, e.button.y / scale});
      } else if (e.type == SDL_MOUSEMOTION && pressed) {
        stylus(StylusEvent{StylusEvent::Move, e.motion.x / scale, e.motion.y / scale});
      }
    }
    // An empty step counts as willing to continue.
    if (quit || (step && !step())) break;
    const Image shot = CaptureScreen(device);
    // The pitch is in bytes, four per pixel: 240 pixels give 960.
    SDL_UpdateTexture(texture, nullptr, shot.argb.data(), shot.width * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const Uint32 spent = SDL_GetTicks() - frame_start;
    // A frame that took 5 ms waits 11 more; one of 16 or longer does not wait.
    if (spent < 16) SDL_Delay(16 - spent);  // about 60 frames per second, also in virtual time
  }
  // Destroying the renderer also frees its textures, so the texture goes first.
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_Quit();
  return ok;
}

}  // namespace ce::sim
