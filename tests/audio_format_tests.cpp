// SPDX-License-Identifier: LGPL-2.1-or-later
// Audio in every format the player writes: chosen by the name's extension,
// lossless ones holding exactly the WAV's samples, lossy ones the right
// length and pitches, tagged with the song's name and the player's.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <sys/wait.h>

#include <cstdlib>

#include "captures/audio_file.h"
#include "captures/stems.h"
#include "playback_fixture.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

struct Decoded {
  int rate_hz = 0;
  std::vector<int16_t> samples;  // interleaved stereo
  std::string title, software;
  double seconds() const { return rate_hz ? double(samples.size() / 2) / rate_hz : 0; }
};

// Any file libsndfile reads, as 16-bit stereo frames.
Decoded decode(const fs::path& path) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return d;
  EXPECT_EQ(info.channels, 2) << path;
  d.rate_hz = info.samplerate;
  d.samples.resize(size_t(info.frames) * 2);
  d.samples.resize(size_t(sf_readf_short(file, d.samples.data(), info.frames)) * 2);
  for (auto [type, out] : {std::pair{SF_STR_TITLE, &d.title}, {SF_STR_SOFTWARE, &d.software}})
    if (const char* text = sf_get_string(file, type)) *out = text;
  sf_close(file);
  return d;
}

// The strongest period of the left channel between from_s and to_s, by
// autocorrelation, as a frequency in Hz.
double pitchHz(const Decoded& d, double from_s, double to_s) {
  const size_t first = size_t(from_s * d.rate_hz), last = size_t(to_s * d.rate_hz);
  const size_t min_lag = size_t(d.rate_hz / 2000), max_lag = size_t(d.rate_hz / 60);
  double best = -1;
  size_t best_lag = 0;
  for (size_t lag = min_lag; lag <= max_lag; ++lag) {
    double sum = 0;
    for (size_t i = first; i + lag < last; ++i) sum += double(d.samples[2 * i]) * d.samples[2 * (i + lag)];
    if (sum > best) best = sum, best_lag = lag;
  }
  return best_lag ? double(d.rate_hz) / double(best_lag) : 0;
}

// The root-mean-square level of the left channel between from_s and to_s.
double levelRms(const Decoded& d, double from_s, double to_s) {
  const size_t first = size_t(from_s * d.rate_hz), last = size_t(to_s * d.rate_hz);
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += double(d.samples[2 * i]) * d.samples[2 * i];
  return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// Three half-second notes, A, C and E of block 4, on one channel.
std::vector<std::vector<int16_t>> threeNotes() { return {{253, 50, 254, 4, 65, 67, 69, 255, 300}}; }

// The song played headless for `seconds` with the audio in `audio`, and
// optionally stems in stems/ of format `stems_format`.
int play(TempDir& dir, double seconds, const std::string& audio, const std::string& stems_format = "",
         const std::string& quality = "") {
  dir.write("SONG.VSL", buildSongFile(songOfColumns(threeNotes())));
  std::vector<std::string> args = {"--headless", "--seconds", std::to_string(seconds), "--audio", audio};
  if (!stems_format.empty()) args.insert(args.end(), {"--stems", "stems", "--stems-format", stems_format});
  if (!quality.empty()) args.insert(args.end(), {"--audio-quality", quality});
  args.push_back("song.vsl");
  ProgramRun run;
  std::string error;
  EXPECT_TRUE(parseCommandLine(args, run.options, error)) << error;
  const int status = run.go();
  EXPECT_FALSE(run.session->capturesFailed()) << audio;
  return status;
}

TEST(AudioCommandLine, TheFormatComesFromTheExtensionAndEveryMistakeIsNamed) {
  struct Bad {
    std::vector<std::string> args;
    const char* named;
  };
  const std::vector<Bad> bad = {
      {{"--audio", "out.aac"}, ".wav, .flac, .ogg, .opus or .mp3"},
      {{"--audio", "out"}, ".wav, .flac, .ogg, .opus or .mp3"},
      {{"--audio", "flac"}, ".wav, .flac, .ogg, .opus or .mp3"},
      {{"--stems", "d", "--stems-format", "aac"}, "wav, flac, ogg, opus or mp3"},
      {{"--stems-format", "flac"}, "--stems-format needs --stems"},
      {{"--audio", "a.flac", "--audio-quality", "1.5"}, "--audio-quality"},
      {{"--audio", "a.flac", "--audio-quality", "-0.1"}, "--audio-quality"},
      {{"--audio", "a.flac", "--audio-quality", "best"}, "--audio-quality"},
      {{"--audio", "a.wav", "--audio-quality", "0.5"}, "WAV has no quality"},
      {{"--stems", "d", "--audio-quality", "0.5"}, "WAV has no quality"},
      {{"--wav", "a.wav", "--audio", "b.flac"}, "--audio and --wav both name the audio output"},
      {{"--audio", "b.flac", "--wav", "a.wav"}, "--audio and --wav both name the audio output"},
  };
  for (const Bad& c : bad) {
    std::vector<std::string> args = {"--headless", "--seconds", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(args, o, error)) << c.args[1];
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  for (const char* option : {"--audio", "--wav"}) {
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine({option, "a.flac"}, o, error));
    EXPECT_EQ(error, std::string(option) + " needs --headless");
  }

  struct Good {
    std::vector<std::string> args;
    AudioFormat audio, stems;
    double quality;
  };
  const std::vector<Good> good = {
      {{"--audio", "A.FLAC"}, AudioFormat::Flac, AudioFormat::Wav, AudioEncoding::kDefaultQuality},
      {{"--audio", "dir.v1/song.ogg"}, AudioFormat::Vorbis, AudioFormat::Wav, AudioEncoding::kDefaultQuality},
      {{"--audio=x.opus", "--audio-quality", "0.25"}, AudioFormat::Opus, AudioFormat::Wav, 0.25},
      {{"--audio", "x.mp3", "--audio-quality=1"}, AudioFormat::Mp3, AudioFormat::Wav, 1.0},
      // --wav writes WAV whatever the name.
      {{"--wav", "x.flac"}, AudioFormat::Wav, AudioFormat::Wav, AudioEncoding::kDefaultQuality},
      {{"--wav", "x.wav", "--stems", "d", "--stems-format", "FLAC", "--audio-quality", "0"}, AudioFormat::Wav,
       AudioFormat::Flac, 0.0},
  };
  for (const Good& c : good) {
    std::vector<std::string> args = {"--headless", "--seconds", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    ASSERT_TRUE(parseCommandLine(args, o, error)) << error;
    EXPECT_EQ(o.audio.format, c.audio) << c.args[1];
    EXPECT_EQ(o.stems.format, c.stems) << c.args[1];
    EXPECT_EQ(o.audio.quality, c.quality) << c.args[1];
  }
}

TEST(AudioFormats, ThisLibsndfileWritesEveryFormatThePlayerOffers) {
  for (AudioFormat format :
       {AudioFormat::Wav, AudioFormat::Flac, AudioFormat::Vorbis, AudioFormat::Opus, AudioFormat::Mp3}) {
    std::string error;
    EXPECT_TRUE(canWriteAudio(AudioEncoding{format}, error)) << error;
    EXPECT_TRUE(canWriteAudio(AudioEncoding{format, 1.0}, error)) << error;
  }
}

// The player run as a program in dir with the song SONG.VSL, its standard
// error kept, under timeout (a hang fails the test); prefix: the environment
// it runs in, as env's NAME=VALUE words.
struct Finished {
  int status = -1;
  std::string message;
};
Finished runPlayer(TempDir& dir, const std::string& prefix, const std::string& args) {
  dir.write("SONG.VSL", buildSongFile(songOfColumns(threeNotes())));
  const std::string command =
      "timeout -k 5 60 env " + prefix + " " + std::getenv("VORSEL_BINARY") + " --headless --seconds 1 " + args +
      " song.vsl 2>err.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  std::ifstream err("err.txt");
  return {WEXITSTATUS(status), std::string((std::istreambuf_iterator<char>(err)), {})};
}

// What the directory holds besides the song and the message.
std::vector<std::string> madeIn(const fs::path& dir) {
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "SONG.VSL" && entry.path().filename() != "err.txt")
      made.push_back(entry.path().filename().string());
  return made;
}

TEST(AudioFormats, GivenAnUnknownExtension_ThePlayerStopsWithAUsageErrorBeforeAnythingIsWritten) {
  if (!std::getenv("VORSEL_BINARY")) GTEST_SKIP() << "VORSEL_BINARY is not set";
  TempDir dir;
  const Finished run = runPlayer(dir, "", "--io-log log.csv --audio out.aac");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.message.find("out.aac"), std::string::npos) << run.message;
  EXPECT_NE(run.message.find(".wav, .flac, .ogg, .opus or .mp3"), std::string::npos) << run.message;
  EXPECT_EQ(madeIn(dir.path()), std::vector<std::string>{});
}

// A libsndfile built without MP3 (one preloaded into the player refuses it
// as such a build does): an MP3 output, of the mix or of the stems, is
// refused with the reason before the run, and none of the run's other
// outputs is made.
TEST(AudioFormats, GivenALibsndfileWithoutMp3_AnMp3OutputIsRefusedBeforeTheRun) {
  if (!std::getenv("VORSEL_BINARY")) GTEST_SKIP() << "VORSEL_BINARY is not set";
  // A sanitized player wants its runtime first among the libraries.
  const std::string preload = std::string("ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD=") +
                              VORSEL_SNDFILE_WITHOUT_MP3;
  struct Case {
    const char* args;
    const char* named;
  };
  for (const Case& c : {Case{"--io-log log.csv --vgm out.vgm --audio out.mp3", "out.mp3"},
                        Case{"--audio out.flac --io-log log.csv --stems stems --stems-format mp3", "stems"}}) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    const Finished run = runPlayer(dir, preload, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.message.find(std::string(c.named) + ": this libsndfile cannot write MP3 files ("),
              std::string::npos)
        << run.message;
    EXPECT_EQ(madeIn(dir.path()), std::vector<std::string>{});
  }
  // The same player, the same libsndfile, writes the other formats.
  TempDir dir;
  const Finished run = runPlayer(dir, preload, "--audio out.flac --stems stems --stems-format ogg");
  EXPECT_EQ(run.status, 0) << run.message;
  EXPECT_TRUE(fs::exists("out.flac"));
  EXPECT_TRUE(fs::exists(fs::path("stems") / StemRecorder::channelFileName(1, AudioFormat::Vorbis)));
}

// Lossless: FLAC holds exactly the WAV's samples, at every compression
// level, in the mix and in the stems; the levels differ in size only.
TEST(AudioFormats, GivenARunAsWavAndAsFlac_TheFlacDecodesToTheWavsSamples) {
  TempDir dir;
  ASSERT_EQ(play(dir, 2, "mix.wav", "wav"), 0);
  fs::rename("stems", "wav-stems");
  ASSERT_EQ(play(dir, 2, "small.flac", "flac", "1"), 0);
  ASSERT_EQ(play(dir, 2, "fast.flac", "", "0"), 0);
  const Decoded wav = decode("mix.wav"), small = decode("small.flac"), fast = decode("fast.flac");
  ASSERT_EQ(wav.samples.size(), 2u * 2 * 44100);
  EXPECT_EQ(small.rate_hz, 44100);
  EXPECT_EQ(small.samples, wav.samples);
  EXPECT_EQ(fast.samples, wav.samples);
  EXPECT_LT(fs::file_size("small.flac"), fs::file_size("fast.flac"));
  EXPECT_LT(fs::file_size("fast.flac"), fs::file_size("mix.wav"));

  const Decoded stem = decode(fs::path("stems") / StemRecorder::channelFileName(1, AudioFormat::Flac));
  EXPECT_EQ(stem.samples, decode(fs::path("wav-stems") / StemRecorder::channelFileName(1)).samples);
  EXPECT_EQ(stem.title, "SONG.VSL, channel 1");
  EXPECT_EQ(small.title, "SONG.VSL");
  EXPECT_EQ(small.software.rfind("vorsel " VORSEL_VERSION, 0), 0u) << small.software;
}

// Lossy: each decodes to the run's length and sounds the first notes at the
// WAV's pitches and levels; the quality setting decides the size.
TEST(AudioFormats, GivenARunAsEachLossyFormat_ItDecodesToTheRunsLengthAndTheFirstNotesPitches) {
  TempDir dir;
  ASSERT_EQ(play(dir, 2, "mix.wav"), 0);
  const Decoded wav = decode("mix.wav");
  const double notes[][2] = {{0.15, 0.4}, {0.65, 0.9}, {1.15, 1.4}};
  for (const char* name : {"mix.ogg", "mix.opus", "mix.mp3"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(play(dir, 2, name), 0);
    const Decoded lossy = decode(name);
    EXPECT_EQ(lossy.rate_hz, std::string(name) == "mix.opus" ? 48000 : 44100);
    EXPECT_NEAR(lossy.seconds(), 2.0, 1.0 / 44100);
    for (const auto& note : notes) {
      const double expected = pitchHz(wav, note[0], note[1]);
      EXPECT_NEAR(pitchHz(lossy, note[0], note[1]), expected, expected * 0.01) << "note at " << note[0] << " s";
      // Within 1 dB of the WAV's level.
      const double level = levelRms(wav, note[0], note[1]);
      EXPECT_GT(level, 100) << "note at " << note[0] << " s";
      EXPECT_NEAR(levelRms(lossy, note[0], note[1]), level, level * 0.12) << "note at " << note[0] << " s";
    }
    EXPECT_EQ(lossy.title, "SONG.VSL");
    ASSERT_EQ(play(dir, 2, std::string("low-") + name, "", "0.1"), 0);
    EXPECT_LT(fs::file_size(std::string("low-") + name), fs::file_size(name));
  }
  // The three notes differ, so the pitches above tell them apart.
  for (size_t i = 0; i < 3; ++i) {
    const double a = pitchHz(wav, notes[i][0], notes[i][1]), b = pitchHz(wav, notes[(i + 1) % 3][0], notes[(i + 1) % 3][1]);
    EXPECT_GT(std::abs(a - b), 0.1 * a) << a << " Hz and " << b << " Hz";
  }
}

}  // namespace
}  // namespace vorsel::testing
