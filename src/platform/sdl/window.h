#pragma once
// The SDL window: the screen scaled by a whole factor and letterboxed, the
// host's cursor hidden over it, full screen on request.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/sdl/frame_image.h"
#include "platform/sdl/screen_geometry.h"

namespace vorsel {

// The frame's streaming texture on a renderer: upload, then draw into the
// screen area with black around it.
class FrameUploader {
 public:
  FrameUploader() = default;
  FrameUploader(const FrameUploader&) = delete;
  FrameUploader& operator=(const FrameUploader&) = delete;
  ~FrameUploader();

  bool create(SDL_Renderer* renderer, std::string& error);
  // Uploads the picture and renders it (the caller presents).
  void draw(const FrameImage& image, const ScreenArea& area);

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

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
  // Shows the picture.
  void present(const FrameImage& image);
  // The screen's area in window coordinates (those of mouse events).
  ScreenArea areaInWindow() const;
  uint32_t id() const { return SDL_GetWindowID(window_); }
  // The display's refresh rate, 60 when it does not say.
  int refreshRateHz() const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  FrameUploader uploader_;
};

}  // namespace vorsel
