// SPDX-License-Identifier: LGPL-2.1-or-later
// drawCircle: circles, ellipses and arcs, drawn as BASIC's CIRCLE draws them,
// a thin outline with no gaps.
#include <cmath>
#include <numbers>

#include "state/program.h"
#include "ui/draw.h"
#include "ui/draw_pixels.h"
#include "ui/circle.h"

namespace vorsel {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Larger radii are drawn at this one: far beyond the screen either way, and
// it bounds the work.
constexpr double kMaxRadius = 1 << 16;

// The part of the circle to draw: angles in [start, start + span], span in
// [0, 2 pi], measured as on the screen (anticlockwise, pi/2 up).
struct Arc {
  double start = 0, span = kTwoPi;
  bool full = true;
  bool contains(double t) const {
    double from_start = std::fmod(t - start, kTwoPi);
    if (from_start < 0) from_start += kTwoPi;
    return from_start <= span + 1e-9 || from_start >= kTwoPi - 1e-9;
  }
};

Arc arcOf(double start, double end) {
  if (start == kFullCircle && end == kFullCircle) return {};
  const double s = start == kFullCircle ? 0 : start, e = end == kFullCircle ? kTwoPi : end;
  Arc arc;
  arc.full = false;
  arc.start = std::fmod(s, kTwoPi);
  if (arc.start < 0) arc.start += kTwoPi;
  arc.span = std::fmod(e - s, kTwoPi);
  if (arc.span < 0) arc.span += kTwoPi;
  if (arc.span == 0 && e != s) arc.span = kTwoPi;  // a whole turn apart
  return arc;
}

}  // namespace

// The outline of the quadrant x >= 0, y >= 0 (y up) is walked with the
// midpoint rule, each pixel the nearest to the exact ellipse (an exact half
// goes toward the centre, so a radius of 3.5 reaches 3 pixels out and the
// flat top of an ellipse gets no one-pixel bump): along x while the curve is
// flatter than 45 degrees, then along y. The other quadrants are its mirror
// images, so the outline is closed and 8-connected and a flood fill inside it
// stays inside. Each pixel carries the parametric angle of its point, t in
// (rx cos t, ry sin t); an arc draws the pixels whose angle lies on it, and
// those its end points round to. An ellipse thinner than a pixel is a line:
// aspect 0 gives the horizontal line from x - radius to x + radius.
void drawCircle(Program& p, double x, double y, double radius, int16_t colour, double start, double end,
                double aspect) {
  if (std::isnan(radius) || std::isnan(aspect) || !std::isfinite(start) || !std::isfinite(end)) return;
  VideoMemory& vga = p.pc.vga();
  const uint8_t ink = uint8_t(colour & 15);
  const int cx = pixelCoordinate(x), cy = pixelCoordinate(y);
  const double r = std::min(std::abs(radius), kMaxRadius), a = std::abs(aspect);
  const double rx = a < 1 ? r : r / a, ry = a < 1 ? r * a : r;
  auto reach = [](double radius_px) { return int(std::ceil(radius_px - 0.5)); };  // nearest, halves inward
  const int width = std::max(reach(rx), 0), height = std::max(reach(ry), 0);
  const Arc arc = arcOf(start, end);
  // The outline pixels where the arc's exact end points round to belong to it
  // even when their own angles fall just outside.
  const double endAngle = arc.start + arc.span;
  const int ends[2][2] = {{roundHalfEven(rx * std::cos(arc.start)), roundHalfEven(ry * std::sin(arc.start))},
                          {roundHalfEven(rx * std::cos(endAngle)), roundHalfEven(ry * std::sin(endAngle))}};
  auto onArc = [&](int dx, int dy, double t) {  // dx, dy from the centre, y up
    if (arc.full || arc.contains(t)) return true;
    return (dx == ends[0][0] && dy == ends[0][1]) || (dx == ends[1][0] && dy == ends[1][1]);
  };
  auto plot = [&](int dx, int dy, double t) {  // (dx, dy) in the first quadrant, y up
    if (onArc(dx, dy, t)) vga.setPixel(cx + dx, cy - dy, ink);
    if (onArc(-dx, dy, std::numbers::pi - t)) vga.setPixel(cx - dx, cy - dy, ink);
    if (onArc(-dx, -dy, std::numbers::pi + t)) vga.setPixel(cx - dx, cy + dy, ink);
    if (onArc(dx, -dy, kTwoPi - t)) vga.setPixel(cx + dx, cy + dy, ink);
  };

  if (width == 0 && height == 0) return vga.setPixel(cx, cy, ink);
  if (height == 0) {  // flat: the angle follows x alone
    for (int dx = 0; dx <= width; ++dx) plot(dx, 0, std::acos(std::min(dx / rx, 1.0)));
    return;
  }
  if (width == 0) {  // upright: the angle follows y alone
    for (int dy = 0; dy <= height; ++dy) plot(0, dy, std::asin(std::min(dy / ry, 1.0)));
    return;
  }

  const double rx2 = rx * rx, ry2 = ry * ry;
  auto inside = [&](double px, double py) { return px * px / rx2 + py * py / ry2 < 1; };
  auto angle = [&](int dx, int dy) { return std::atan2(dy / ry, dx / rx); };
  int dx = 0, dy = height;
  plot(dx, dy, angle(dx, dy));
  while (dy > 0 && ry2 * (dx + 1) < rx2 * (dy - 0.5)) {  // flatter than 45 degrees: one pixel per column
    ++dx;
    if (!inside(dx, dy - 0.5)) --dy;
    plot(dx, dy, angle(dx, dy));
  }
  while (dy > 0) {  // steeper: one pixel per row
    --dy;
    if (inside(dx + 0.5, dy)) ++dx;
    plot(dx, dy, angle(dx, dy));
  }
  while (dx < width) {
    ++dx;
    plot(dx, 0, angle(dx, 0));
  }
}

}  // namespace vorsel
