// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The SDL window: the screen scaled by a whole factor and letterboxed, the
// host's cursor hidden over it, full screen on request. The picture goes to
// the window's surface, scaled here, and only the rows that changed are
// handed to the window system: without a GPU (a remote or virtual display)
// a renderer would scale and send the whole window for every frame.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/frame_image.h"
#include "frontends/sdl/bare_x_fullscreen.h"
#include "frontends/sdl/screen_geometry.h"

namespace vorsel {

// Picture rows scaled by nearest neighbour into the screen area of a 32-bit
// canvas (0xAARRGGBB or 0x00RRGGBB pixels, pitch in pixels). Returns the
// canvas rectangle written.
SDL_Rect scaleRows(const FrameImage& image, RowSpan rows, const ScreenArea& area, uint32_t* canvas, int pitch);

class Window {
 public:
  static constexpr const char* kTitle = "vorsel";

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // scale 0: the largest whole factor that fits the desktop's usable area.
  // False with SDL's reason.
  bool open(int scale, bool fullscreen, std::string& error);
  void toggleFullscreen();
  void setTitle(const std::string& title);
  // Shows the whole picture, black bars included.
  void presentWhole(const FrameImage& image);
  // Shows the picture's changed rows.
  void presentRows(const FrameImage& image, const std::vector<RowSpan>& rows);
  // The screen's area in window coordinates (those of mouse events).
  ScreenArea areaInWindow() const { return fitScreen(width_, height_); }
  // The window's size has changed, or may have (a resize, full screen): the
  // picture and the pointer follow its drawable's size from then on.
  void updateSize();
  // The display's refresh rate, 60 when it does not say.
  int refreshRateHz() const;

 private:
  // The canvas to draw on: the window's surface when it has our pixel
  // layout, else a surface of ours that is blitted (converted) onto it.
  uint32_t* beginDrawing(SDL_Surface*& surface, int& pitch);
  void endDrawing(SDL_Surface* surface, const std::vector<SDL_Rect>& rects);

  SDL_Window* window_ = nullptr;
  int width_ = FrameImage::kWidth, height_ = FrameImage::kMaxHeight;  // the drawable's
  SDL_Surface* converted_ = nullptr;
  std::vector<SDL_Rect> rects_;
  BareXFullscreen bare_fullscreen_;  // full screen without a window manager
};

}  // namespace vorsel
