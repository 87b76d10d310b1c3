// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Integrated loudness of interleaved 16-bit stereo, in LUFS, as ITU-R
// BS.1770-4 and EBU R128 define it: K-weighting (a high shelf, then a high
// pass), the mean square of 400 ms blocks that overlap by 75 %, an absolute
// gate at -70 LUFS and a relative gate 10 LU below the loudness of the
// blocks that pass it. Checked against ffmpeg's ebur128 filter on the bundled
// songs (within 0.05 LU).
#include <cmath>
#include <cstdint>
#include <vector>

namespace vorsel::testing {

class Biquad {
 public:
  Biquad(double b0, double b1, double b2, double a1, double a2) : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}
  double operator()(double x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_, z1_ = 0, z2_ = 0;
};

// The two K-weighting stages for a sample rate, by the formulas that give
// the standard's 48 kHz coefficients.
inline Biquad highShelf(double rate_hz) {
  const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
  const double k = std::tan(M_PI * f0 / rate_hz), vh = std::pow(10.0, gain_db / 20.0), vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  return Biquad((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
}

inline Biquad highPass(double rate_hz) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(M_PI * f0 / rate_hz), a0 = 1.0 + k / q + k * k;
  return Biquad(1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
}

inline double integratedLoudness(const std::vector<int16_t>& stereo, int rate_hz) {
  const size_t frames = stereo.size() / 2;
  // The K-weighted power of each frame, both channels summed.
  std::vector<double> power(frames);
  Biquad shelf[2] = {highShelf(rate_hz), highShelf(rate_hz)}, pass[2] = {highPass(rate_hz), highPass(rate_hz)};
  for (size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (int c = 0; c < 2; ++c) {
      const double y = pass[c](shelf[c](stereo[2 * i + size_t(c)] / 32768.0));
      sum += y * y;
    }
    power[i] = sum;
  }
  const size_t block = size_t(rate_hz) * 4 / 10, step = block / 4;
  auto loudness = [](double mean_square) { return -0.691 + 10.0 * std::log10(mean_square); };
  std::vector<double> blocks;
  std::vector<double> prefix(frames + 1, 0.0);
  for (size_t i = 0; i < frames; ++i) prefix[i + 1] = prefix[i] + power[i];
  for (size_t start = 0; start + block <= frames; start += step)
    blocks.push_back((prefix[start + block] - prefix[start]) / double(block));
  auto gatedMean = [&](double threshold_lufs) {
    double sum = 0;
    size_t n = 0;
    for (double z : blocks)
      if (z > 0 && loudness(z) > threshold_lufs) sum += z, ++n;
    return n ? sum / double(n) : 0.0;
  };
  const double ungated = gatedMean(-70.0);
  if (ungated == 0) return -INFINITY;
  return loudness(gatedMean(loudness(ungated) - 10.0));
}

}  // namespace vorsel::testing
