// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/flac_encoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorsel::flac {

namespace {

// Encodes blocks of 16-bit stereo as FLAC frames, written bit by bit at the end of the caller's
// byte vector. encodeFrame derives side and mid from left and right, has chooseCoding cost all
// four channels in bits, and passes the cheapest pair to writeSubframe. Each call also updates the
// MD5, the frame number, the sample count and the smallest and largest frame sizes, which
// streamHeader reads for the stream info. So one Encoder must get a stream's frames in playing
// order, and the final header is taken after the last one.
constexpr int kSampleRateHz = 44100, kChannels = 2, kBitsPerSample = 16;
constexpr int kMostPartitionOrder = 8;
constexpr int kMostFixedOrder = 4;
// Rice parameters of 4 bits go to 14 (15 is the escape); of 5 bits, to 30.
constexpr int kMostShortRiceParameter = 14, kMostRiceParameter = 30;

// Bits wait in pending_ until they fill a byte, so out holds whole bytes only: code that reads out
// for a checksum must first be at a byte boundary. At most 7 bits are left over between calls, so
// 32 more fit easily.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The low `bits` bits of value, most significant first; bits <= 32.
  void put(uint32_t value, int bits) {
    if (bits == 0) return;
    // The mask drops the sign bits of negative samples, which would spoil the bits already
    // pending. A width of 32 is a case of its own because shifting a 32-bit 1 by 32 is undefined.
    pending_ = (pending_ << bits) | (value & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1));
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(uint8_t(pending_ >> count_));
    }
  }
  // u as Rice code k: u >> k zeros, a one, then u's low k bits.
  void putRice(uint32_t u, int k) {
    // With u = 13 and k = 2 there are 3 zeros, a one and the low bits 01: 000101, put in one call.
    // Long codes are split, as put takes 32 bits at most.
    uint32_t zeros = u >> k;
    for (; zeros >= 32; zeros -= 32) put(0, 32);
    if (zeros + 1 + k <= 32) {
      put((1u << k) | (u & ((1u << k) - 1)), int(zeros) + 1 + k);
    } else {
      put(1, int(zeros) + 1);
      put(u, k);
    }
  }
  void align() {
    if (count_ % 8) put(0, 8 - count_ % 8);
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
  int count_ = 0;
};

uint8_t crc8(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// Entry i is byte i carried through eight bit steps, worked out at compile time, so crc16 needs
// one lookup a byte.
struct Crc16Table {
  uint16_t entry[256];
  constexpr Crc16Table() : entry() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = uint16_t(i << 8);
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
      entry[i] = crc;
    }
  }
};
constexpr Crc16Table kCrc16;

uint16_t crc16(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = uint16_t((crc << 8) ^ kCrc16.entry[(crc >> 8) ^ bytes[i]]);
  return crc;
}

// Rice codes take no negative numbers, so signs are folded in: 0, -1, 1, -2 become 0, 1, 2, 3, and
// small residuals stay small.
uint32_t zigzag(int32_t e) { return (uint32_t(e) << 1) ^ uint32_t(e >> 31); }

// The residual of the fixed predictor of this order at sample i >= order.
int32_t fixedResidual(const int32_t* x, int i, int order) {
  switch (order) {
    case 0: return x[i];
    case 1: return x[i] - x[i - 1];
    case 2: return x[i] - 2 * x[i - 1] + x[i - 2];
    case 3: return x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3];
    default: return x[i] - 4 * x[i - 1] + 6 * x[i - 2] - 4 * x[i - 3] + x[i - 4];
  }
}

// How one channel of a frame is coded, and its size in bits.
struct ChannelCoding {
  enum Type { Constant, Verbatim, Fixed } type = Verbatim;
  int order = 0;
  int partition_order = 0;
  int parameter_bits = 4;
  // One per partition, filled for Fixed only.
  std::vector<int> parameters;
  uint64_t bits = 0;
};

// The Rice parameter for `count` values summing to `sum`, and its bits (the
// unary parts estimated from the sum, as libFLAC does).
std::pair<int, uint64_t> bestRiceParameter(uint64_t sum, uint64_t count) {
  int best = 0;
  uint64_t best_bits = UINT64_MAX;
  for (int k = 0; k <= kMostRiceParameter; ++k) {
    // Each value costs a stop bit and k low bits; sum >> k is at least the true number of zeros,
    // so the estimate is never too low. Ten values summing to 100 cost 55 bits at k = 2, 52 at k =
    // 3 and 56 at k = 4, so 3 wins.
    const uint64_t bits = count * uint64_t(k + 1) + (sum >> k);
    if (bits < best_bits) best = k, best_bits = bits;
  }
  return {best, best_bits};
}

// The fixed predictor's coding of this order: its residual's partitions and
// parameters, the partition order the cheapest.
ChannelCoding fixedCoding(const int32_t* x, int n, int bps, int order) {
  int most_partition_order = 0;
  // Partitions must divide the frame evenly, and the first must keep at least one residual after
  // the warm-up samples. 4096 samples reach order 8, with 16 in each partition; 1000 stop at order
  // 3, with 125.
  while (most_partition_order < kMostPartitionOrder && n % (2 << most_partition_order) == 0 &&
         (n >> (most_partition_order + 1)) > order) {
    ++most_partition_order;
  }
  // The sums of the finest partitions, merged pairwise for the coarser.
  std::vector<uint64_t> sums(size_t(1) << most_partition_order, 0);
  const int finest = n >> most_partition_order;
  for (int i = order; i < n; ++i) sums[size_t(i / finest)] += zigzag(fixedResidual(x, i, order));
  ChannelCoding best;
  best.bits = UINT64_MAX;
  for (int p = most_partition_order;; --p) {
    const int partitions = 1 << p;
    std::vector<int> parameters(size_t(partitions), 0);
    uint64_t bits = 0;
    int largest = 0;
    for (int j = 0; j < partitions; ++j) {
      // The first partition is short by the warm-up samples, which have no residual: 12 values
      // instead of 16 at order 4.
      const uint64_t count = uint64_t(n >> p) - (j == 0 ? uint64_t(order) : 0);
      const auto [k, k_bits] = bestRiceParameter(sums[size_t(j)], count);
      parameters[size_t(j)] = k;
      largest = std::max(largest, k);
      bits += k_bits;
    }
    const int parameter_bits = largest > kMostShortRiceParameter ? 5 : 4;
    // The subframe header, the warm-up samples, the coding method, the partition order and the
    // parameters: the same fields writeSubframe puts out for Fixed.
    bits += 8 + uint64_t(order) * uint64_t(bps) + 2 + 4 + uint64_t(partitions) * uint64_t(parameter_bits);
    if (bits < best.bits) {
      best.type = ChannelCoding::Fixed;
      best.order = order, best.partition_order = p, best.parameter_bits = parameter_bits;
      best.parameters = std::move(parameters);
      best.bits = bits;
    }
    if (p == 0) break;
    // Merging in place works because slot j is written only after slots 2j and 2j + 1, never below
    // j, can be read.
    for (int j = 0; j < partitions / 2; ++j) sums[size_t(j)] = sums[size_t(2 * j)] + sums[size_t(2 * j + 1)];
  }
  return best;
}

ChannelCoding chooseCoding(const int32_t* x, int n, int bps) {
  ChannelCoding best;
  // This also takes in a frame of a single sample.
  if (std::all_of(x, x + n, [&](int32_t v) { return v == x[0]; })) {
    best.type = ChannelCoding::Constant;
    best.bits = 8 + uint64_t(bps);
    return best;
  }
  best.type = ChannelCoding::Verbatim;
  best.bits = 8 + uint64_t(n) * uint64_t(bps);
  for (int order = 0; order <= kMostFixedOrder && order < n; ++order) {
    ChannelCoding fixed = fixedCoding(x, n, bps, order);
    // A tie keeps the earlier choice: verbatim, or the lower order.
    if (fixed.bits < best.bits) best = std::move(fixed);
  }
  return best;
}

void writeSubframe(BitWriter& bits, const int32_t* x, int n, int bps, const ChannelCoding& coding) {
  switch (coding.type) {
    case ChannelCoding::Constant:
      bits.put(0x00, 8);
      bits.put(uint32_t(x[0]), bps);
      return;
    case ChannelCoding::Verbatim:
      bits.put(0x01 << 1, 8);
      for (int i = 0; i < n; ++i) bits.put(uint32_t(x[i]), bps);
      return;
    case ChannelCoding::Fixed:
      bits.put(uint32_t(0x08 | coding.order) << 1, 8);
      for (int i = 0; i < coding.order; ++i) bits.put(uint32_t(x[i]), bps);
      bits.put(coding.parameter_bits == 5 ? 1 : 0, 2);
      bits.put(uint32_t(coding.partition_order), 4);
      const int partitions = 1 << coding.partition_order;
      // i runs on across partitions, and each end is counted from the frame's start, so the
      // warm-up samples shorten only the first.
      for (int j = 0, i = coding.order; j < partitions; ++j) {
        const int k = coding.parameters[size_t(j)];
        bits.put(uint32_t(k), coding.parameter_bits);
        for (const int end = (j + 1) * (n >> coding.partition_order); i < end; ++i)
          bits.putRice(zigzag(fixedResidual(x, i, coding.order)), k);
      }
      return;
  }
}

// A frame number as FLAC writes it: UTF-8's coding of a number.
void putFrameNumber(BitWriter& bits, uint32_t number) {
  if (number < 0x80) return bits.put(number, 8);
  int continuation = 1;
  while (continuation < 5 && number >= (1u << (6 + 5 * continuation))) ++continuation;
  // The lead byte has one more leading 1 than there are continuation bytes, which carry 6 bits
  // each. 200 needs one of them: 0xC3, then 0x88.
  const uint32_t lead = (0xFF00u >> (continuation + 1)) & 0xFF;
  bits.put(lead | (number >> (6 * continuation)), 8);
  for (int i = continuation - 1; i >= 0; --i) bits.put(0x80 | ((number >> (6 * i)) & 0x3F), 8);
}

constexpr uint32_t kMd5Constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kMd5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

}  // namespace

Encoder::Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Encoder::Md5::block(const uint8_t* bytes) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
           uint32_t(bytes[4 * i + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) f = (b & c) | (~b & d), g = i;
    else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
    else f = c ^ (b | ~d), g = (7 * i) % 16;
    const uint32_t sum = a + f + kMd5Constants[i] + m[g];
    const int s = kMd5Shifts[(i / 16) * 4 + i % 4];
    // sum has already taken the old a, and b still holds its old value when the rotated sum is
    // added to it.
    a = d, d = c, c = b;
    b += (sum << s) | (sum >> (32 - s));
  }
  state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
}

void Encoder::Md5::add(const uint8_t* bytes, size_t count) {
  // pending_ holds the last length_ % 64 bytes, those not yet hashed; the count is taken before
  // length_ grows.
  size_t used = size_t(length_ % 64);
  length_ += count;
  if (used) {
    const size_t taken = std::min(count, 64 - used);
    std::memcpy(&pending_[used], bytes, taken);
    bytes += taken, count -= taken, used += taken;
    if (used < 64) return;
    block(pending_.data());
  }
  for (; count >= 64; bytes += 64, count -= 64) block(bytes);
  std::memcpy(pending_.data(), bytes, count);
}

std::array<uint8_t, 16> Encoder::Md5::digest() const {
  // Finishing works on a copy, so streamHeader can ask for a digest midway and more samples can
  // still be added.
  Md5 last = *this;
  const uint64_t bits = length_ * 8;
  uint8_t tail[72] = {0x80};
  // Pads up to 8 bytes short of a block's end, leaving room for the length. With 56 bytes pending
  // that takes 64, and the length makes the 72 that tail holds.
  const size_t padding = (length_ % 64 < 56 ? 56 : 120) - length_ % 64;
  for (int i = 0; i < 8; ++i) tail[padding + size_t(i)] = uint8_t(bits >> (8 * i));
  last.add(tail, padding + 8);
  std::array<uint8_t, 16> digest;
  for (int i = 0; i < 16; ++i) digest[size_t(i)] = uint8_t(last.state_[size_t(i / 4)] >> (8 * (i % 4)));
  return digest;
}

Encoder::Encoder() = default;

std::array<uint8_t, kStreamHeaderBytes> Encoder::streamHeader() const {
  std::vector<uint8_t> bytes = {'f', 'L', 'a', 'C'};
  BitWriter bits(bytes);
  bits.put(0x80, 8);  // the last metadata block, of type 0: the stream info
  bits.put(34, 24);
  // The smallest and largest block size, both the same, as the last frame's shorter size does not
  // count.
  bits.put(kBlockFrames, 16);
  bits.put(kBlockFrames, 16);
  bits.put(min_frame_bytes_, 24);
  bits.put(max_frame_bytes_, 24);
  bits.put(kSampleRateHz, 20);
  bits.put(kChannels - 1, 3);
  bits.put(kBitsPerSample - 1, 5);
  bits.put(uint32_t(frames_ >> 32), 4);
  bits.put(uint32_t(frames_), 32);
  for (uint8_t byte : md5_.digest()) bits.put(byte, 8);
  std::array<uint8_t, kStreamHeaderBytes> header;
  std::copy(bytes.begin(), bytes.end(), header.begin());
  return header;
}

void Encoder::encodeFrame(const int16_t* samples, int frames, std::vector<uint8_t>& out) {
  const int n = frames;
  std::vector<int32_t> channels[4];  // left, right, side (left - right), mid
  for (auto& channel : channels) channel.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const int32_t left = samples[2 * i], right = samples[2 * i + 1];
    channels[0][size_t(i)] = left, channels[1][size_t(i)] = right;
    // The bit lost in mid is the lowest bit of side, since sum and difference are both odd or both
    // even: 3 and 0 give mid 1, side 3, and 2 * 1 + 1 restores the sum.
    channels[2][size_t(i)] = left - right, channels[3][size_t(i)] = (left + right) >> 1;
  }
  // Sized for a full block, so frames must not exceed kBlockFrames. The MD5 is over little-endian
  // samples, whatever the machine's byte order.
  uint8_t little_endian[2 * kChannels * kBlockFrames];
  for (int i = 0; i < 2 * n; ++i) {
    little_endian[2 * i] = uint8_t(samples[i]), little_endian[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  md5_.add(little_endian, size_t(4 * n));

  // Side needs a 17th bit: 32767 - (-32768) is 65535.
  const int bps[4] = {kBitsPerSample, kBitsPerSample, kBitsPerSample + 1, kBitsPerSample};
  ChannelCoding codings[4];
  for (int c = 0; c < 4; ++c) codings[c] = chooseCoding(channels[c].data(), n, bps[c]);
  // Channel assignments 1 (left, right), 8 (left, side), 9 (side, right),
  // 10 (mid, side): the smallest.
  struct Pair {
    uint32_t assignment;
    int first, second;
  };
  constexpr Pair kPairs[] = {{1, 0, 1}, {8, 0, 2}, {9, 2, 1}, {10, 3, 2}};
  const Pair* best = &kPairs[0];
  for (const Pair& pair : kPairs) {
    if (codings[pair.first].bits + codings[pair.second].bits < codings[best->first].bits + codings[best->second].bits)
      best = &pair;
  }

  const size_t start = out.size();
  BitWriter bits(out);
  bits.put(0xFFF8, 16);  // the sync code, a fixed block size
  // 12 stands for 4096 samples; 7 says the size less one follows in 16 bits, after the frame
  // number.
  bits.put(n == kBlockFrames ? 12 : 7, 4);
  bits.put(9, 4);  // 44100 Hz
  bits.put(best->assignment, 4);
  bits.put(4, 3);  // 16 bits a sample
  bits.put(0, 1);
  putFrameNumber(bits, frame_number_++);
  if (n != kBlockFrames) bits.put(uint32_t(n - 1), 16);
  // The header so far is whole bytes, so all of it is in out; the checksum is computed before put
  // appends to it.
  bits.put(crc8(&out[start], out.size() - start), 8);
  for (int c : {best->first, best->second}) writeSubframe(bits, channels[c].data(), n, bps[c], codings[c]);
  bits.align();
  // Covers the whole frame from the sync code on, so the padding must come first.
  bits.put(crc16(&out[start], out.size() - start), 16);

  const uint32_t frame_bytes = uint32_t(out.size() - start);
  // 0 means no frame yet, so the first one sets the minimum.
  min_frame_bytes_ = min_frame_bytes_ ? std::min(min_frame_bytes_, frame_bytes) : frame_bytes;
  max_frame_bytes_ = std::max(max_frame_bytes_, frame_bytes);
  frames_ += uint64_t(n);
}

}  // namespace vorsel::flac
