/*
 * Shows composed frames in an SDL window, scaled to fit whatever size the window has. Opening
 * creates the window, then its renderer, then the streaming texture, each needing the one before;
 * presenting uploads the frame to that texture, stretches it over the area chosen by fitScreen and
 * shows it. Both draw and present rely on a successful open.
 */
#include "platform/sdl/window.h"

namespace vorsel {

FrameUploader::~FrameUploader() {
  if (texture_) SDL_DestroyTexture(texture_);
}

bool FrameUploader::create(SDL_Renderer* renderer, std::string& error) {
  renderer_ = renderer;
  texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FrameImage::kWidth,
                               FrameImage::kMaxHeight);
  if (!texture_) {
    error = SDL_GetError();
    return false;
  }
  // Whole factors stay crisp; the text screen's 1.2 rows repeat scan lines.
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  return true;
}

void FrameUploader::draw(const FrameImage& image, const ScreenArea& area) {
  // One texture serves both screens: a text frame fills only its top 400 rows, and the same
  // rectangle limits the copy, so older rows below are not shown.
  const SDL_Rect source{0, 0, FrameImage::kWidth, image.height};
  const SDL_Rect target{area.x, area.y, area.width, area.height};
  SDL_UpdateTexture(texture_, &source, image.argb.data(), FrameImage::kWidth * int(sizeof(uint32_t)));
  // Clearing to black paints the margins that the target area leaves free.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, &source, &target);
}

Window::~Window() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(int scale, bool fullscreen, std::string& error) {
  if (scale == 0) {
    // Starts as the unscaled picture's size, so defaultScale still has usable numbers if the
    // display query fails.
    SDL_Rect usable{0, 0, FrameImage::kWidth, FrameImage::kMaxHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = defaultScale(usable.w, usable.h);
  }
  // A click that brings the window to the front also reaches the program.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  const Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FrameImage::kWidth * scale,
                             FrameImage::kMaxHeight * scale, flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, FrameImage::kWidth / 2, FrameImage::kMaxHeight / 2);
  // No vsync: presenting must not block the passes; frames are paced by the
  // host at the display's rate instead.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  // The window already created is left in window_, and the destructor releases it.
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  if (!uploader_.create(renderer_, error)) return false;
  // The system cursor is hidden because the frame carries the machine's own pointer.
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

void Window::toggleFullscreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::present(const FrameImage& image) {
  int width = 0, height = 0;
  // Drawing needs the size in renderer pixels, whereas areaInWindow measures in window
  // coordinates, the units of SDL's mouse events; the two can differ on scaled displays.
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  uploader_.draw(image, fitScreen(width, height));
  SDL_RenderPresent(renderer_);
}

ScreenArea Window::areaInWindow() const {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  return fitScreen(width, height);
}

int Window::refreshRateHz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // SDL gives a rate of 0 when it is unknown, so that case falls back to 60 just as a failed query
  // does.
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

}  // namespace vorsel
