// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/window.h"

#include <algorithm>
#include <cstring>

#include "frontends/sdl/bare_x_fullscreen.h"
#include "frontends/sdl/display_loss.h"
#include "frontends/sdl/drawable_size.h"

namespace vorsel {
namespace {

// Both formats keep red, green and blue in the same bits and differ only in the top byte, so
// pixels can be copied as they are.
bool ourLayout(const SDL_Surface* surface) {
  const Uint32 f = surface->format->format;
  return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
}

}  // namespace

SDL_Rect scaleRows(const FrameImage& image, RowSpan rows, const ScreenArea& area, uint32_t* canvas, int pitch) {
  // Target row t shows picture row t * height / area.height; the first
  // target row showing picture row r is ceil(r * area.height / height).
  const int height = image.height;
  // Enlarging 400 rows to 960, row 1 starts at (960 + 399) / 400 = 3 and row 2 at 5, so row 1
  // fills targets 3 and 4.
  const int first = (rows.first * area.height + height - 1) / height;
  const int end = (rows.end * area.height + height - 1) / height;
  // Starts at -1 so that the span's first target row is scaled from the picture, not copied from
  // the row above it, which lies outside the span.
  int shown = -1;
  for (int t = first; t < end; ++t) {
    const int source_row = t * height / area.height;
    uint32_t* out = canvas + size_t(area.y + t) * size_t(pitch) + size_t(area.x);
    if (source_row == shown) {
      std::memcpy(out, out - pitch, size_t(area.width) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* in = &image.argb[size_t(source_row) * FrameImage::kWidth];
    if (area.width == FrameImage::kWidth) {
      std::memcpy(out, in, size_t(area.width) * sizeof(uint32_t));
    } else if (area.width == 2 * FrameImage::kWidth) {
      for (int x = 0; x < FrameImage::kWidth; ++x) out[2 * x] = out[2 * x + 1] = in[x];
    } else if (area.width % FrameImage::kWidth == 0) {
      const int factor = area.width / FrameImage::kWidth;
      for (int x = 0; x < FrameImage::kWidth; ++x)
        for (int i = 0; i < factor; ++i) *out++ = in[x];
    } else {
      for (int x = 0; x < area.width; ++x) out[x] = in[x * FrameImage::kWidth / area.width];
    }
    shown = source_row;
  }
  // Shrunk from 480 rows to 240, row 1 alone has first = end = 1: nothing is drawn and the height
  // is 0.
  return SDL_Rect{area.x, area.y + first, area.width, end - first};
}

// On a display that went away, destroying the window would wait forever for
// the server's word that it is gone; the process ends instead. The display
// is asked first, as it may have gone since the last event; should it go
// in the middle of the destruction, the close watchdog ends the process.
Window::~Window() {
  if (converted_) SDL_FreeSurface(converted_);
  if (window_ && displayAnswers()) SDL_DestroyWindow(window_);
}

bool Window::open(int scale, bool fullscreen, std::string& error) {
  if (scale == 0) {
    SDL_Rect usable{0, 0, FrameImage::kWidth, FrameImage::kMaxHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = defaultScale(usable.w, usable.h);
  }
  // A click that brings the window to the front also reaches the program.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The window system's own surface (shared memory on X11) rather than an
  // OpenGL texture behind it, which repaints the whole window each time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FrameImage::kWidth * scale,
                             FrameImage::kMaxHeight * scale, flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  watchForDisplayLoss(window_);
  SDL_SetWindowMinimumSize(window_, FrameImage::kWidth / 2, FrameImage::kMaxHeight / 2);
  if (!SDL_GetWindowSurface(window_)) {
    error = SDL_GetError();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  // Asked of SDL at creation; without a window manager to act on it, done
  // here instead.
  if (fullscreen && BareXFullscreen::needed(window_)) {
    SDL_SetWindowFullscreen(window_, 0);
    bare_fullscreen_.set(window_, true);
  }
  updateSize();
  return true;
}

void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::toggleFullscreen() {
  if (bare_fullscreen_.full() || BareXFullscreen::needed(window_)) {
    bare_fullscreen_.set(window_, !bare_fullscreen_.full());
  } else {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  updateSize();
}

void Window::updateSize() { drawableSize(window_, width_, height_); }

// A non-null result may leave the canvas locked, so endDrawing must follow; after null it must not
// be called.
uint32_t* Window::beginDrawing(SDL_Surface*& surface, int& pitch) {
  // Fetched anew for each drawing, because SDL's surface becomes invalid when the window is
  // resized.
  surface = SDL_GetWindowSurface(window_);
  if (!surface) return nullptr;
  SDL_Surface* canvas = surface;
  if (!ourLayout(surface)) {
    if (!converted_ || converted_->w != surface->w || converted_->h != surface->h) {
      if (converted_) SDL_FreeSurface(converted_);
      converted_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!converted_) return nullptr;
    }
    canvas = converted_;
  }
  if (SDL_MUSTLOCK(canvas)) SDL_LockSurface(canvas);
  pitch = canvas->pitch / 4;
  return static_cast<uint32_t*>(canvas->pixels);
}

void Window::endDrawing(SDL_Surface* surface, const std::vector<SDL_Rect>& rects) {
  SDL_Surface* canvas = ourLayout(surface) ? surface : converted_;
  // Unlocked first, since SDL does not allow blitting a locked surface.
  if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
  // Each blit writes the clipped rectangle back into r, a copy, so rects reaches the update
  // unchanged.
  if (canvas != surface)
    for (SDL_Rect r : rects) SDL_BlitSurface(canvas, &r, surface, &r);
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
}

void Window::presentWhole(const FrameImage& image) {
  SDL_Surface* surface = nullptr;
  int pitch = 0;
  uint32_t* canvas = beginDrawing(surface, pitch);
  if (!canvas) return;
  for (int y = 0; y < surface->h; ++y) std::fill_n(canvas + size_t(y) * size_t(pitch), surface->w, 0xFF000000u);
  // The cached drawable size and the surface can disagree; taking the smaller of each side keeps
  // the picture inside both.
  scaleRows(image, {0, image.height}, fitScreen(std::min(width_, surface->w), std::min(height_, surface->h)), canvas,
            pitch);
  rects_.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
  endDrawing(surface, rects_);
}

void Window::presentRows(const FrameImage& image, const std::vector<RowSpan>& rows) {
  SDL_Surface* surface = nullptr;
  int pitch = 0;
  uint32_t* canvas = beginDrawing(surface, pitch);
  if (!canvas) return;
  const ScreenArea area = fitScreen(std::min(width_, surface->w), std::min(height_, surface->h));
  rects_.clear();
  for (RowSpan span : rows) rects_.push_back(scaleRows(image, span, area, canvas, pitch));
  endDrawing(surface, rects_);
}

int Window::refreshRateHz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // A refresh_rate of 0 is SDL's way of saying unspecified, so it falls through to 60 like a
  // failed query.
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

}  // namespace vorsel
