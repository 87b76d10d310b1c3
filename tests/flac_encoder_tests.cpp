// SPDX-License-Identifier: LGPL-2.1-or-later
// The player's own FLAC encoder, read back by libFLAC, the reference
// decoder, with its MD5 check on: every sample as it went in, the stream's
// length and the frames' CRCs right.
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "captures/flac_encoder.h"

namespace vorsel {
namespace {

// A whole stream as the player writes it: the header, the comments, the
// frames, the header again with the count and the MD5.
std::vector<uint8_t> encode(const std::vector<int16_t>& samples, int most_partition_order = flac::kMostPartitionOrder) {
  flac::Encoder encoder(most_partition_order);
  // Zeros hold the header's place, since the count and the MD5 are known only after the last
  // frame. streamHeader() must not be longer than this, or the copy at the end would run over the
  // comments.
  std::vector<uint8_t> stream(flac::kStreamHeaderBytes);
  const std::vector<uint8_t> comments = flac::Encoder::commentBlock("vorsel", {"title=TEST"});
  stream.insert(stream.end(), comments.begin(), comments.end());
  const size_t frames = samples.size() / 2;
  // Steps in frames, while the samples are interleaved, so frame at starts at index 2 * at. An
  // empty input never enters the loop, so no element of an empty vector is addressed.
  for (size_t at = 0; at < frames; at += flac::kBlockFrames) {
    const int n = int(std::min(frames - at, size_t(flac::kBlockFrames)));
    encoder.encodeFrame(&samples[2 * at], n, stream);
  }
  const auto header = encoder.streamHeader();
  std::copy(header.begin(), header.end(), stream.begin());
  return stream;
}

struct Decoded {
  std::vector<int16_t> samples;
  uint64_t total_samples = 0;
  unsigned channels = 0, bits = 0, rate = 0;
  // True if any byte of the stored MD5 is not zero. libFLAC takes an all-zero MD5 as unknown and
  // skips the comparison, so finished proves nothing without this.
  bool has_md5 = false;
  std::vector<std::string> errors;
  bool finished = false;  // false when the MD5 does not match
};

Decoded decode(const std::vector<uint8_t>& stream) {
  // The state behind libFLAC's C callbacks: the lambdas below capture nothing, so that they
  // convert to function pointers, and get this through the void* instead. It refers to the
  // caller's stream without copying it.
  struct Reader {
    const std::vector<uint8_t>& stream;
    size_t at = 0;
    Decoded decoded;
  } reader{stream, 0, {}};
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  // Has to come before the init call, as libFLAC refuses settings on a decoder already
  // initialised; the check is off by default.
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    // On entry *bytes is the room in the buffer, on return the count delivered. Once at reaches
    // the end the count is 0, which is reported as the end of the stream.
    Reader& r = *static_cast<Reader*>(data);
    *bytes = std::min(*bytes, r.stream.size() - r.at);
    std::memcpy(buffer, r.stream.data() + r.at, *bytes);
    r.at += *bytes;
    return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  };
  const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const channels[],
                        void* data) {
    Reader& r = *static_cast<Reader*>(data);
    // libFLAC hands over one array of 32-bit values per channel; this interleaves them again, left
    // before right, to compare directly with the encoder's input.
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) r.decoded.samples.push_back(int16_t(channels[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  const auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    Decoded& d = static_cast<Reader*>(data)->decoded;
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& info = block->data.stream_info;
    d.total_samples = info.total_samples, d.channels = info.channels, d.bits = info.bits_per_sample;
    d.rate = info.sample_rate;
    for (uint8_t byte : info.md5sum) d.has_md5 |= byte != 0;
  };
  const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    // Collects instead of stopping: libFLAC reports a bad CRC or lost sync here and goes on to
    // look for the next frame.
    static_cast<Reader*>(data)->decoded.errors.push_back(FLAC__StreamDecoderErrorStatusString[status]);
  };
  // The four null callbacks are seek, tell, length and end of file, which libFLAC needs only for
  // seeking.
  EXPECT_EQ(FLAC__stream_decoder_init_stream(decoder, read, nullptr, nullptr, nullptr, nullptr, write, metadata, error,
                                             &reader),
            FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(decoder));
  // The MD5 comparison happens in finish, so its result must be taken before the decoder is
  // deleted.
  reader.decoded.finished = FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  return reader.decoded;
}

// Interleaved stereo frames from a function of the frame.
std::vector<int16_t> signal(size_t frames, const std::function<std::pair<int, int>(size_t)>& at) {
  std::vector<int16_t> samples;
  for (size_t i = 0; i < frames; ++i) {
    const auto [left, right] = at(i);
    samples.push_back(int16_t(left)), samples.push_back(int16_t(right));
  }
  return samples;
}

// Repeatable noise, the same in each run. Callers keep the low 16 bits as a signed sample: i = 1
// gives 0x9E3779B1 ^ 0x13C6, whose low half 0x6A77 is 27255.
uint32_t noise(size_t i) { return uint32_t(i * 2654435761u) ^ uint32_t(i * 40503u >> 3); }

struct Case {
  const char* what;
  size_t frames;
  std::function<std::pair<int, int>(size_t)> at;
  // False only means that the size is not checked.
  bool compresses = false;  // to less than half
};

TEST(FlacEncoder, LibFlacDecodesEverySampleAsWritten) {
  const double pi = std::acos(-1.0);
  const Case cases[] = {
      {"silence: constant subframes", 10000, [](size_t) { return std::pair(0, 0); }, true},
      {"a tone on each side, three blocks and a short one", 3 * 4096 + 17,
       [&](size_t i) {
         return std::pair(int(12000 * std::sin(2 * pi * 440 * double(i) / 44100)),
                          int(-9000 * std::sin(2 * pi * 660 * double(i) / 44100)));
       },
       true},
      {"full-scale noise: verbatim", 5000,
       [](size_t i) { return std::pair(int(int16_t(noise(i))), int(int16_t(noise(i + 77777)))); }},
      {"the widest side: +32767 and -32768 swapping", 4096,
       [](size_t i) { return i % 2 ? std::pair(32767, -32768) : std::pair(-32768, 32767); }},
      {"half of each block silent, half noise and its negation: a side of 17 bits, Rice parameters of 5 bits", 8192,
       [](size_t i) {
         // The side is left minus right, here 2v: v = 20000 gives 40000, beyond the 32767 a signed
         // 16-bit value can hold.
         const int v = i % 4096 < 2048 ? 0 : int(int16_t(noise(i)));
         return std::pair(v, -v);
       }},
      {"the same on both sides: a silent side", 4500,
       [&](size_t i) {
         const int v = int(20000 * std::sin(2 * pi * 100 * double(i) / 44100));
         return std::pair(v, v);
       },
       true},
      {"one frame", 1, [](size_t) { return std::pair(-5, 1234); }},
      {"five frames, the fewest a predictor of order 4 takes", 5,
       [](size_t i) { return std::pair(int(i * i) - 3, 7 - int(i)); }},
      {"clicks in silence: Rice codes of more than 32 zeros", 3 * 4096,
       [](size_t i) { return i % 1500 == 0 ? std::pair(30000, -32768) : std::pair(1, -1); }, true},
      {"full scale in steps, left and right swapped each block", 2 * 4096 + 100,
       [](size_t i) {
         // Changes sign every 64 frames and starts each block at -32768, as 4096 is an even number
         // of steps. Frame 0 is (16384, -32768), frame 4096 is (-32768, 16384).
         const int v = int(i / 64 % 2 ? 32767 : -32768);
         return i / 4096 % 2 ? std::pair(v, -v / 2) : std::pair(-v / 2, v);
       }},
      {"130 blocks of a slow sweep: frame numbers of two bytes", 130 * 4096,
       [&](size_t i) {
         // The frequency is the phase's derivative, 50 + 80t Hz, so it climbs from 50 Hz to about
         // 1016 Hz over the 12.07 s. Blocks count from 0 to 129, and FLAC codes numbers from 128
         // up in more than one byte.
         const double t = double(i) / 44100;
         return std::pair(int(15000 * std::sin(2 * pi * (50 + 40 * t) * t)), int(8000 * std::cos(2 * pi * 30 * t)));
       },
       true},
      {"one block exactly", 4096, [](size_t i) { return std::pair(int(i % 300) - 150, int(i / 7 % 50)); }, true},
      {"no frames at all", 0, [](size_t) { return std::pair(0, 0); }},
  };
  for (const Case& c : cases) {
    // The limit on the partition order may change the size of the stream but never the samples, so
    // each case must pass under all three.
    for (int most_partition_order : {0, 3, flac::kMostPartitionOrder}) {
      SCOPED_TRACE(c.what + std::string(", partition orders up to ") + std::to_string(most_partition_order));
      const std::vector<int16_t> samples = signal(c.frames, c.at);
      const std::vector<uint8_t> stream = encode(samples, most_partition_order);
      const Decoded decoded = decode(stream);
      // The message is evaluated only on failure, when errors holds at least one entry, so front()
      // is never called on an empty vector.
      EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front();
      EXPECT_EQ(decoded.samples, samples);
      EXPECT_EQ(decoded.total_samples, c.frames);
      EXPECT_EQ(decoded.channels, 2u);
      EXPECT_EQ(decoded.bits, 16u);
      EXPECT_EQ(decoded.rate, 44100u);
      EXPECT_TRUE(decoded.has_md5);
      EXPECT_TRUE(decoded.finished) << "the MD5 does not match the samples";
      // Lossless, and smaller than the samples wherever they are not noise.
      if (c.compresses) {
        // Compares bytes with a count of 16-bit samples, which is half their size in bytes: 4096
        // frames are 8192 samples or 16384 bytes, so the stream must stay below 8192 bytes.
        EXPECT_LT(stream.size(), samples.size()) << "not half the size of the samples";
      }
    }
  }
}

TEST(FlacEncoder, ADamagedFrameOrWrongMd5IsCaught) {
  const std::vector<int16_t> samples = signal(9000, [](size_t i) { return std::pair(int(i % 1000), -int(i % 333)); });
  std::vector<uint8_t> stream = encode(samples);
  std::vector<uint8_t> damaged = stream;
  // The middle of the stream lies among the frames, well past the header and the comments; the XOR
  // is sure to change the byte.
  damaged[damaged.size() / 2] ^= 0x10;
  EXPECT_FALSE(decode(damaged).errors.empty()) << "a flipped bit in a frame went unnoticed: no CRC";
  std::vector<uint8_t> wrong_md5 = stream;
  // The MD5 is the last field of STREAMINFO, so the header's last byte belongs to it. The frames
  // stay intact, which leaves only the comparison in finish to notice.
  wrong_md5[flac::kStreamHeaderBytes - 1] ^= 0x01;
  EXPECT_FALSE(decode(wrong_md5).finished) << "the decoder did not check the MD5";
}

}  // namespace
}  // namespace vorsel
