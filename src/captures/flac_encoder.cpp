// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/flac_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace vorsel::flac {

namespace {

constexpr int kSampleRateHz = 44100, kChannels = 2, kBitsPerSample = 16;
constexpr int kMostFixedOrder = 4;
// Rice parameters of 4 bits go to 14 (15 is the escape); of 5 bits, to 30.
constexpr int kMostShortRiceParameter = 14, kMostRiceParameter = 30;

void storeBigEndian(uint8_t* at, uint32_t word) {
  const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  std::memcpy(at, bytes, 4);
}

// Bits, most significant first, into a buffer sized beforehand, a 32-bit
// word at a time.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* at) : at_(at) {}
  // value < 2^bits, bits <= 32.
  void put(uint32_t value, int bits) {
    pending_ = (pending_ << bits) | value;
    count_ += bits;
    if (count_ >= 32) {
      count_ -= 32;
      storeBigEndian(at_, uint32_t(pending_ >> count_));
      at_ += 4;
    }
  }
  // u as Rice code k: u >> k zeros, a one, then u's low k bits.
  void putRice(uint32_t u, int k) {
    uint32_t zeros = u >> k;
    const uint32_t tail = (u & ((1u << k) - 1)) | (1u << k);
    if (zeros + uint32_t(k) < 32) return put(tail, int(zeros) + 1 + k);
    for (; zeros >= 32; zeros -= 32) put(0, 32);
    put(0, int(zeros));
    put(tail, k + 1);
  }
  // Zeros to the next whole byte; where the bytes written end.
  uint8_t* align() {
    if (count_ % 8) put(0, 8 - count_ % 8);
    for (; count_ >= 8; ++at_) {
      count_ -= 8;
      *at_ = uint8_t(pending_ >> count_);
    }
    return at_;
  }

 private:
  uint8_t* at_;
  uint64_t pending_ = 0;
  int count_ = 0;  // bits of pending_ not yet written, fewer than 32
};

uint8_t crc8(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// CRC-16 (polynomial 0x8005, most significant bit first), eight bytes a
// step: table[k][b] is byte b's share followed by k zero bytes.
struct Crc16Tables {
  uint16_t table[8][256];
  constexpr Crc16Tables() : table() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = uint16_t(i << 8);
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
      table[0][i] = crc;
    }
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i) table[k][i] = uint16_t((table[k - 1][i] << 8) ^ table[0][table[k - 1][i] >> 8]);
  }
};
constexpr Crc16Tables kCrc16;

uint16_t crc16(const uint8_t* bytes, size_t count) {
  const auto& t = kCrc16.table;
  uint32_t crc = 0;
  for (; count >= 8; bytes += 8, count -= 8) {
    crc = t[7][bytes[0] ^ (crc >> 8)] ^ t[6][bytes[1] ^ (crc & 0xFF)] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^
          t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
  }
  for (; count > 0; ++bytes, --count) crc = ((crc << 8) & 0xFFFF) ^ t[0][(crc >> 8) ^ *bytes];
  return uint16_t(crc);
}

uint32_t zigzag(int32_t e) { return (uint32_t(e) << 1) ^ uint32_t(e >> 31); }

// The Rice parameter that codes `count` values summing to `sum` in the
// fewest bits, and those bits (the unary parts estimated from the sum, as
// libFLAC does, an upper bound). The bits fall and then rise with the
// parameter: it starts near log2 of the mean and walks downhill.
int riceParameter(uint64_t sum, uint64_t count, uint64_t& bits) {
  const auto cost = [&](int k) { return count * uint64_t(k + 1) + (sum >> k); };
  int k = std::clamp(int(std::bit_width(sum)) - int(std::bit_width(count)), 0, kMostRiceParameter);
  bits = cost(k);
  while (k > 0 && cost(k - 1) <= bits) bits = cost(--k);
  while (k < kMostRiceParameter && cost(k + 1) < bits) bits = cost(++k);
  return k;
}

// The sums of the magnitudes of the fixed predictors' residuals, orders 0
// to 4, from sample 4 on (n > 4). Straight lines of arithmetic, so that
// the compiler runs them on vectors.
[[gnu::always_inline]] inline void sumMagnitudes(const int32_t* x, int n, uint64_t (&sums)[kMostFixedOrder + 1]) {
  std::fill(std::begin(sums), std::end(sums), 0);
  // A residual of order 4 is at most 16 * 2^16 in size: 1024 of them fit
  // in 32 bits.
  for (int start = kMostFixedOrder; start < n; start += 1024) {
    const int end = std::min(n, start + 1024);
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int i = start; i < end; ++i) {
      const int32_t a = x[i], b = x[i - 1], c = x[i - 2], d = x[i - 3], e = x[i - 4];
      s0 += uint32_t(std::abs(a));
      s1 += uint32_t(std::abs(a - b));
      s2 += uint32_t(std::abs(a - 2 * b + c));
      s3 += uint32_t(std::abs(a - 3 * (b - c) - d));
      s4 += uint32_t(std::abs(a - 4 * (b + d) + 6 * c + e));
    }
    sums[0] += s0, sums[1] += s1, sums[2] += s2, sums[3] += s3, sums[4] += s4;
  }
}

// Half the encoder's time goes there: on x86-64 with AVX2, it runs on
// vectors twice as wide as the baseline's.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2")]] void sumMagnitudesAvx2(const int32_t* x, int n, uint64_t (&sums)[kMostFixedOrder + 1]) {
  sumMagnitudes(x, n, sums);
}
void fixedMagnitudes(const int32_t* x, int n, uint64_t (&sums)[kMostFixedOrder + 1]) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return sumMagnitudesAvx2(x, n, sums);
  sumMagnitudes(x, n, sums);
}
#else
void fixedMagnitudes(const int32_t* x, int n, uint64_t (&sums)[kMostFixedOrder + 1]) { sumMagnitudes(x, n, sums); }
#endif

// The residual of the fixed predictor of order `order`, folded to
// unsigned, from sample `order` on.
template <int order>
void foldedResidual(const int32_t* x, int n, uint32_t* u) {
  for (int i = order; i < n; ++i) {
    int32_t e;
    if constexpr (order == 0)
      e = x[i];
    else if constexpr (order == 1)
      e = x[i] - x[i - 1];
    else if constexpr (order == 2)
      e = x[i] - 2 * x[i - 1] + x[i - 2];
    else if constexpr (order == 3)
      e = x[i] - 3 * (x[i - 1] - x[i - 2]) - x[i - 3];
    else
      e = x[i] - 4 * (x[i - 1] + x[i - 3]) + 6 * x[i - 2] + x[i - 4];
    u[i] = zigzag(e);
  }
}

void foldedResidual(const int32_t* x, int n, int order, uint32_t* u) {
  switch (order) {
    case 0: return foldedResidual<0>(x, n, u);
    case 1: return foldedResidual<1>(x, n, u);
    case 2: return foldedResidual<2>(x, n, u);
    case 3: return foldedResidual<3>(x, n, u);
    default: return foldedResidual<4>(x, n, u);
  }
}

// How one channel of a frame is coded, and its size in bits.
struct ChannelCoding {
  enum Type { Constant, Verbatim, Fixed } type = Verbatim;
  int order = 0;
  int partition_order = 0;
  int parameter_bits = 4;
  uint8_t parameters[1 << kMostPartitionOrder] = {};
  uint64_t bits = 0;
};

// A first look at a channel: constant, or the fixed order whose residual is
// smallest and an estimate of its bits (the magnitudes folded to unsigned
// are about twice as large), or verbatim where that is smaller.
struct ChannelEstimate {
  ChannelCoding::Type type = ChannelCoding::Verbatim;
  int order = 0;
  uint64_t bits = 0;
};

ChannelEstimate estimate(const int32_t* x, int n, int bps) {
  ChannelEstimate best{ChannelCoding::Verbatim, 0, uint64_t(n) * uint64_t(bps)};
  if (n <= kMostFixedOrder) {
    if (std::all_of(x, x + n, [&](int32_t v) { return v == x[0]; })) best = {ChannelCoding::Constant, 0, uint64_t(bps)};
    return best;
  }
  uint64_t sums[kMostFixedOrder + 1];
  fixedMagnitudes(x, n, sums);
  if (sums[1] == 0 && std::all_of(x, x + kMostFixedOrder, [&](int32_t v) { return v == x[kMostFixedOrder]; }))
    return {ChannelCoding::Constant, 0, uint64_t(bps)};
  int order = 0;
  for (int o = 1; o <= kMostFixedOrder; ++o)
    if (sums[o] < sums[order]) order = o;
  uint64_t bits;
  riceParameter(2 * sums[order], uint64_t(n - kMostFixedOrder), bits);
  bits += uint64_t(order) * uint64_t(bps) + 6;
  if (bits < best.bits) best = {ChannelCoding::Fixed, order, bits};
  return best;
}

// The fixed predictor's coding of this order, its residual folded into u:
// its partitions and parameters, the partition order the cheapest.
void fixedCoding(const int32_t* x, int n, int bps, int order, int most_partition_order, uint32_t* u,
                 ChannelCoding& best) {
  foldedResidual(x, n, order, u);
  int finest_order = 0;
  while (finest_order < most_partition_order && n % (2 << finest_order) == 0 && (n >> (finest_order + 1)) > order)
    ++finest_order;
  // The sums of the finest partitions, merged pairwise for the coarser.
  uint64_t sums[1 << kMostPartitionOrder];
  const int finest = n >> finest_order;
  for (int j = 0; j < (1 << finest_order); ++j) {
    uint64_t sum = 0;
    for (int i = std::max(j * finest, order), end = (j + 1) * finest; i < end; ++i) sum += u[i];
    sums[j] = sum;
  }
  best.bits = UINT64_MAX;
  uint8_t parameters[1 << kMostPartitionOrder];
  for (int p = finest_order;; --p) {
    const int partitions = 1 << p;
    uint64_t bits = 0;
    int largest = 0;
    for (int j = 0; j < partitions; ++j) {
      const uint64_t count = uint64_t(n >> p) - (j == 0 ? uint64_t(order) : 0);
      uint64_t k_bits;
      const int k = riceParameter(sums[j], count, k_bits);
      parameters[j] = uint8_t(k);
      largest = std::max(largest, k);
      bits += k_bits;
    }
    const int parameter_bits = largest > kMostShortRiceParameter ? 5 : 4;
    bits += 8 + uint64_t(order) * uint64_t(bps) + 2 + 4 + uint64_t(partitions) * uint64_t(parameter_bits);
    if (bits < best.bits) {
      best.type = ChannelCoding::Fixed;
      best.order = order, best.partition_order = p, best.parameter_bits = parameter_bits;
      std::copy(parameters, parameters + partitions, best.parameters);
      best.bits = bits;
    }
    if (p == 0) break;
    for (int j = 0; j < partitions / 2; ++j) sums[j] = sums[2 * j] + sums[2 * j + 1];
  }
}

void writeSubframe(BitWriter& bits, const int32_t* x, const uint32_t* u, int n, int bps, const ChannelCoding& coding) {
  const uint32_t mask = (1u << bps) - 1;
  switch (coding.type) {
    case ChannelCoding::Constant:
      bits.put(0x00, 8);
      bits.put(uint32_t(x[0]) & mask, bps);
      return;
    case ChannelCoding::Verbatim:
      bits.put(0x01 << 1, 8);
      for (int i = 0; i < n; ++i) bits.put(uint32_t(x[i]) & mask, bps);
      return;
    case ChannelCoding::Fixed:
      bits.put(uint32_t(0x08 | coding.order) << 1, 8);
      for (int i = 0; i < coding.order; ++i) bits.put(uint32_t(x[i]) & mask, bps);
      bits.put(coding.parameter_bits == 5 ? 1 : 0, 2);
      bits.put(uint32_t(coding.partition_order), 4);
      const int partitions = 1 << coding.partition_order;
      for (int j = 0, i = coding.order; j < partitions; ++j) {
        const int k = coding.parameters[j];
        bits.put(uint32_t(k), coding.parameter_bits);
        for (const int end = (j + 1) * (n >> coding.partition_order); i < end; ++i) bits.putRice(u[i], k);
      }
      return;
  }
}

// A frame number as FLAC writes it: UTF-8's coding of a number.
void putFrameNumber(BitWriter& bits, uint32_t number) {
  if (number < 0x80) return bits.put(number, 8);
  int continuation = 1;
  while (continuation < 5 && number >= (1u << (6 + 5 * continuation))) ++continuation;
  const uint32_t lead = (0xFF00u >> (continuation + 1)) & 0xFF;
  bits.put(lead | (number >> (6 * continuation)), 8);
  for (int i = continuation - 1; i >= 0; --i) bits.put(0x80 | ((number >> (6 * i)) & 0x3F), 8);
}

// MD5's rounds, written out: the steps' order of message words, shifts and
// constants as RFC 1321 gives them.
constexpr uint32_t rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }
#define VORSEL_MD5_STEP(f, a, b, c, d, word, constant, shift) \
  a += f(b, c, d) + (word) + (constant);                      \
  a = rotl(a, shift) + b
// G's two halves share no bit, so they add: the one without b first, off
// the chain of steps.
#define VORSEL_MD5_STEP_G(a, b, c, d, word, constant, shift) \
  a += ((c) & ~(d)) + (word) + (constant);                  \
  a += (b) & (d);                                           \
  a = rotl(a, shift) + b
constexpr uint32_t md5F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
constexpr uint32_t md5H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t md5I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

uint32_t loadLittleEndian(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void md5Block(uint32_t (&state)[4], const uint8_t* bytes) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = loadLittleEndian(bytes + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  VORSEL_MD5_STEP(md5F, a, b, c, d, m[0], 0xd76aa478, 7);
  VORSEL_MD5_STEP(md5F, d, a, b, c, m[1], 0xe8c7b756, 12);
  VORSEL_MD5_STEP(md5F, c, d, a, b, m[2], 0x242070db, 17);
  VORSEL_MD5_STEP(md5F, b, c, d, a, m[3], 0xc1bdceee, 22);
  VORSEL_MD5_STEP(md5F, a, b, c, d, m[4], 0xf57c0faf, 7);
  VORSEL_MD5_STEP(md5F, d, a, b, c, m[5], 0x4787c62a, 12);
  VORSEL_MD5_STEP(md5F, c, d, a, b, m[6], 0xa8304613, 17);
  VORSEL_MD5_STEP(md5F, b, c, d, a, m[7], 0xfd469501, 22);
  VORSEL_MD5_STEP(md5F, a, b, c, d, m[8], 0x698098d8, 7);
  VORSEL_MD5_STEP(md5F, d, a, b, c, m[9], 0x8b44f7af, 12);
  VORSEL_MD5_STEP(md5F, c, d, a, b, m[10], 0xffff5bb1, 17);
  VORSEL_MD5_STEP(md5F, b, c, d, a, m[11], 0x895cd7be, 22);
  VORSEL_MD5_STEP(md5F, a, b, c, d, m[12], 0x6b901122, 7);
  VORSEL_MD5_STEP(md5F, d, a, b, c, m[13], 0xfd987193, 12);
  VORSEL_MD5_STEP(md5F, c, d, a, b, m[14], 0xa679438e, 17);
  VORSEL_MD5_STEP(md5F, b, c, d, a, m[15], 0x49b40821, 22);
  VORSEL_MD5_STEP_G(a, b, c, d, m[1], 0xf61e2562, 5);
  VORSEL_MD5_STEP_G(d, a, b, c, m[6], 0xc040b340, 9);
  VORSEL_MD5_STEP_G(c, d, a, b, m[11], 0x265e5a51, 14);
  VORSEL_MD5_STEP_G(b, c, d, a, m[0], 0xe9b6c7aa, 20);
  VORSEL_MD5_STEP_G(a, b, c, d, m[5], 0xd62f105d, 5);
  VORSEL_MD5_STEP_G(d, a, b, c, m[10], 0x02441453, 9);
  VORSEL_MD5_STEP_G(c, d, a, b, m[15], 0xd8a1e681, 14);
  VORSEL_MD5_STEP_G(b, c, d, a, m[4], 0xe7d3fbc8, 20);
  VORSEL_MD5_STEP_G(a, b, c, d, m[9], 0x21e1cde6, 5);
  VORSEL_MD5_STEP_G(d, a, b, c, m[14], 0xc33707d6, 9);
  VORSEL_MD5_STEP_G(c, d, a, b, m[3], 0xf4d50d87, 14);
  VORSEL_MD5_STEP_G(b, c, d, a, m[8], 0x455a14ed, 20);
  VORSEL_MD5_STEP_G(a, b, c, d, m[13], 0xa9e3e905, 5);
  VORSEL_MD5_STEP_G(d, a, b, c, m[2], 0xfcefa3f8, 9);
  VORSEL_MD5_STEP_G(c, d, a, b, m[7], 0x676f02d9, 14);
  VORSEL_MD5_STEP_G(b, c, d, a, m[12], 0x8d2a4c8a, 20);
  VORSEL_MD5_STEP(md5H, a, b, c, d, m[5], 0xfffa3942, 4);
  VORSEL_MD5_STEP(md5H, d, a, b, c, m[8], 0x8771f681, 11);
  VORSEL_MD5_STEP(md5H, c, d, a, b, m[11], 0x6d9d6122, 16);
  VORSEL_MD5_STEP(md5H, b, c, d, a, m[14], 0xfde5380c, 23);
  VORSEL_MD5_STEP(md5H, a, b, c, d, m[1], 0xa4beea44, 4);
  VORSEL_MD5_STEP(md5H, d, a, b, c, m[4], 0x4bdecfa9, 11);
  VORSEL_MD5_STEP(md5H, c, d, a, b, m[7], 0xf6bb4b60, 16);
  VORSEL_MD5_STEP(md5H, b, c, d, a, m[10], 0xbebfbc70, 23);
  VORSEL_MD5_STEP(md5H, a, b, c, d, m[13], 0x289b7ec6, 4);
  VORSEL_MD5_STEP(md5H, d, a, b, c, m[0], 0xeaa127fa, 11);
  VORSEL_MD5_STEP(md5H, c, d, a, b, m[3], 0xd4ef3085, 16);
  VORSEL_MD5_STEP(md5H, b, c, d, a, m[6], 0x04881d05, 23);
  VORSEL_MD5_STEP(md5H, a, b, c, d, m[9], 0xd9d4d039, 4);
  VORSEL_MD5_STEP(md5H, d, a, b, c, m[12], 0xe6db99e5, 11);
  VORSEL_MD5_STEP(md5H, c, d, a, b, m[15], 0x1fa27cf8, 16);
  VORSEL_MD5_STEP(md5H, b, c, d, a, m[2], 0xc4ac5665, 23);
  VORSEL_MD5_STEP(md5I, a, b, c, d, m[0], 0xf4292244, 6);
  VORSEL_MD5_STEP(md5I, d, a, b, c, m[7], 0x432aff97, 10);
  VORSEL_MD5_STEP(md5I, c, d, a, b, m[14], 0xab9423a7, 15);
  VORSEL_MD5_STEP(md5I, b, c, d, a, m[5], 0xfc93a039, 21);
  VORSEL_MD5_STEP(md5I, a, b, c, d, m[12], 0x655b59c3, 6);
  VORSEL_MD5_STEP(md5I, d, a, b, c, m[3], 0x8f0ccc92, 10);
  VORSEL_MD5_STEP(md5I, c, d, a, b, m[10], 0xffeff47d, 15);
  VORSEL_MD5_STEP(md5I, b, c, d, a, m[1], 0x85845dd1, 21);
  VORSEL_MD5_STEP(md5I, a, b, c, d, m[8], 0x6fa87e4f, 6);
  VORSEL_MD5_STEP(md5I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
  VORSEL_MD5_STEP(md5I, c, d, a, b, m[6], 0xa3014314, 15);
  VORSEL_MD5_STEP(md5I, b, c, d, a, m[13], 0x4e0811a1, 21);
  VORSEL_MD5_STEP(md5I, a, b, c, d, m[4], 0xf7537e82, 6);
  VORSEL_MD5_STEP(md5I, d, a, b, c, m[11], 0xbd3af235, 10);
  VORSEL_MD5_STEP(md5I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
  VORSEL_MD5_STEP(md5I, b, c, d, a, m[9], 0xeb86d391, 21);
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}
#undef VORSEL_MD5_STEP
#undef VORSEL_MD5_STEP_G

}  // namespace

Encoder::Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Encoder::Md5::blocks(const uint8_t* bytes, size_t count) {
  uint32_t state[4] = {state_[0], state_[1], state_[2], state_[3]};
  for (; count >= 64; bytes += 64, count -= 64) md5Block(state, bytes);
  std::copy(std::begin(state), std::end(state), state_.begin());
}

void Encoder::Md5::add(const uint8_t* bytes, size_t count) {
  size_t used = size_t(length_ % 64);
  length_ += count;
  if (used) {
    const size_t taken = std::min(count, 64 - used);
    std::memcpy(&pending_[used], bytes, taken);
    bytes += taken, count -= taken, used += taken;
    if (used < 64) return;
    blocks(pending_.data(), 64);
  }
  blocks(bytes, count - count % 64);
  bytes += count - count % 64;
  std::memcpy(pending_.data(), bytes, count % 64);
}

std::array<uint8_t, 16> Encoder::Md5::digest() const {
  Md5 last = *this;
  const uint64_t bits = length_ * 8;
  uint8_t tail[72] = {0x80};
  const size_t padding = (length_ % 64 < 56 ? 56 : 120) - length_ % 64;
  for (int i = 0; i < 8; ++i) tail[padding + size_t(i)] = uint8_t(bits >> (8 * i));
  last.add(tail, padding + 8);
  std::array<uint8_t, 16> digest;
  for (int i = 0; i < 16; ++i) digest[size_t(i)] = uint8_t(last.state_[size_t(i / 4)] >> (8 * (i % 4)));
  return digest;
}

Encoder::Encoder(int most_partition_order)
    : most_partition_order_(std::clamp(most_partition_order, 0, kMostPartitionOrder)) {
  for (auto& channel : channels_) channel.resize(kBlockFrames);
  for (auto& residual : residuals_) residual.resize(kBlockFrames);
  frame_.resize(kMostFrameBytes);
}

std::array<uint8_t, kStreamHeaderBytes> Encoder::streamHeader() const {
  std::array<uint8_t, kStreamHeaderBytes + 8> bytes{'f', 'L', 'a', 'C'};
  BitWriter bits(bytes.data() + 4);
  bits.put(0x00,
           8);  // a metadata block of type 0, the stream info; not the last
  bits.put(34, 24);
  bits.put(kBlockFrames, 16);
  bits.put(kBlockFrames, 16);
  bits.put(min_frame_bytes_, 24);
  bits.put(max_frame_bytes_, 24);
  bits.put(kSampleRateHz, 20);
  bits.put(kChannels - 1, 3);
  bits.put(kBitsPerSample - 1, 5);
  bits.put(uint32_t(frames_ >> 32) & 0xF, 4);
  bits.put(uint32_t(frames_), 32);
  for (uint8_t byte : md5_.digest()) bits.put(byte, 8);
  bits.align();
  std::array<uint8_t, kStreamHeaderBytes> header;
  std::copy_n(bytes.begin(), kStreamHeaderBytes, header.begin());
  return header;
}

std::vector<uint8_t> Encoder::commentBlock(const std::string& vendor, const std::vector<std::string>& comments) {
  std::vector<uint8_t> block = {0x84, 0, 0, 0};  // the last metadata block, of type 4
  const auto put32 = [&block](size_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(uint8_t(v >> (8 * i)));
  };
  put32(vendor.size());
  block.insert(block.end(), vendor.begin(), vendor.end());
  put32(comments.size());
  for (const std::string& comment : comments) {
    put32(comment.size());
    block.insert(block.end(), comment.begin(), comment.end());
  }
  const size_t length = block.size() - 4;
  block[1] = uint8_t(length >> 16), block[2] = uint8_t(length >> 8), block[3] = uint8_t(length);
  return block;
}

void Encoder::encodeFrame(const int16_t* samples, int frames, std::vector<uint8_t>& out) {
  const int n = frames;
  int32_t* const x[4] = {channels_[0].data(), channels_[1].data(), channels_[2].data(), channels_[3].data()};
  for (int i = 0; i < n; ++i) {
    const int32_t left = samples[2 * i], right = samples[2 * i + 1];
    x[0][i] = left, x[1][i] = right, x[2][i] = left - right, x[3][i] = (left + right) >> 1;
  }
  // The MD5 is of the samples as little-endian bytes: in memory here, as
  // they are on every machine this runs on but a big-endian one.
  if constexpr (std::endian::native == std::endian::little) {
    md5_.add(reinterpret_cast<const uint8_t*>(samples), size_t(4 * n));
  } else {
    uint8_t little_endian[4 * kBlockFrames];
    for (int i = 0; i < 2 * n; ++i)
      little_endian[2 * i] = uint8_t(samples[i]), little_endian[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    md5_.add(little_endian, size_t(4 * n));
  }

  const int bps[4] = {kBitsPerSample, kBitsPerSample, kBitsPerSample + 1, kBitsPerSample};
  ChannelEstimate estimates[4];
  for (int c = 0; c < 4; ++c) estimates[c] = estimate(x[c], n, bps[c]);
  // Channel assignments 1 (left, right), 8 (left, side), 9 (side, right),
  // 10 (mid, side): the smallest by the estimates.
  struct Pair {
    uint32_t assignment;
    int first, second;
  };
  constexpr Pair kPairs[] = {{1, 0, 1}, {8, 0, 2}, {9, 2, 1}, {10, 3, 2}};
  const Pair* best = &kPairs[0];
  for (const Pair& pair : kPairs) {
    if (estimates[pair.first].bits + estimates[pair.second].bits <
        estimates[best->first].bits + estimates[best->second].bits)
      best = &pair;
  }
  const int coded[2] = {best->first, best->second};
  ChannelCoding codings[2];
  for (int s = 0; s < 2; ++s) {
    const int c = coded[s];
    ChannelCoding& coding = codings[s];
    coding.type = estimates[c].type;
    coding.bits = uint64_t(n) * uint64_t(bps[c]);
    if (coding.type != ChannelCoding::Fixed) continue;
    fixedCoding(x[c], n, bps[c], estimates[c].order, most_partition_order_, residuals_[s].data(), coding);
    if (coding.bits >= 8 + uint64_t(n) * uint64_t(bps[c])) coding.type = ChannelCoding::Verbatim;
  }

  uint8_t* const frame = frame_.data();
  BitWriter bits(frame);
  bits.put(0xFFF8, 16);  // the sync code, a fixed block size
  bits.put(n == kBlockFrames ? 12 : 7, 4);
  bits.put(9, 4);  // 44100 Hz
  bits.put(best->assignment, 4);
  bits.put(4, 3);  // 16 bits a sample
  bits.put(0, 1);
  putFrameNumber(bits, frame_number_++);
  if (n != kBlockFrames) bits.put(uint32_t(n - 1), 16);
  const uint8_t* header_end = bits.align();
  bits.put(crc8(frame, size_t(header_end - frame)), 8);
  for (int s = 0; s < 2; ++s) writeSubframe(bits, x[coded[s]], residuals_[s].data(), n, bps[coded[s]], codings[s]);
  uint8_t* end = bits.align();
  const uint16_t crc = crc16(frame, size_t(end - frame));
  end[0] = uint8_t(crc >> 8), end[1] = uint8_t(crc);
  end += 2;
  out.insert(out.end(), frame, end);

  const uint32_t frame_bytes = uint32_t(end - frame);
  min_frame_bytes_ = min_frame_bytes_ ? std::min(min_frame_bytes_, frame_bytes) : frame_bytes;
  max_frame_bytes_ = std::max(max_frame_bytes_, frame_bytes);
  frames_ += uint64_t(n);
}

}  // namespace vorsel::flac
