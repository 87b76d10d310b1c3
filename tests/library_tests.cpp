// SPDX-License-Identifier: LGPL-2.1-or-later
// libvorsel through its C API against the headless runner: the same
// samples on every core and card, with loops, gain and fade; lengths known
// before rendering; seeks that land bit for bit; songs open side by side;
// the loader's reasons for a file that is no song; mute and solo at the
// mixer, notes, meters and the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <chrono>
#include <algorithm>

#include "export_fixture.h"
#include "frontends/library/vorsel.h"
#include "frontends/song_check.h"
#include "playback_fixture.h"
#include "song/song_file.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

// Two channels with notes, rests, a waveform and a feedback code, ending
// with the end code after about 2.3 s on channel 1.
const std::vector<std::vector<int16_t>> kSong = {
    {253, 30, 254, 4, 69, 71, 252, 301, 73, 255, 40, 74, 76, 69, 251},
    {253, 60, 254, 3, 57, 250, 305, 59, 255, 20, 62, 64, 251},
};

std::vector<uint8_t> songImage() { return buildSongFile(songOfColumns(kSong)); }

struct Song {
  explicit Song(const vorsel_options& options, const std::vector<uint8_t>& image = songImage()) {
    char message[200];
    int error = -1;
    song = vorsel_open_memory(image.data(), image.size(), "SONG.VSL", &options, &error, message, sizeof message);
    EXPECT_NE(song, nullptr) << message;
    EXPECT_EQ(error, VORSEL_OK);
  }
  ~Song() { vorsel_close(song); }
  std::vector<int16_t> renderAll(size_t chunk = 4096) {
    std::vector<int16_t> out, buffer(2 * chunk);
    for (size_t n; (n = vorsel_render_int16(song, buffer.data(), chunk)) > 0;)
      out.insert(out.end(), buffer.begin(), buffer.begin() + long(2 * n));
    return out;
  }
  std::vector<int16_t> render(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    out.resize(2 * vorsel_render_int16(song, out.data(), frames));
    return out;
  }
  vorsel_song* song = nullptr;
};

vorsel_options optionsOf(int core, int card, int loops, double gain_db = 0, double fade = 0) {
  vorsel_options o;
  vorsel_options_init(&o);
  o.core = core;
  o.card = card;
  o.loops = loops;
  o.gain_db = gain_db;
  o.fade_seconds = fade;
  return o;
}

// The headless runner's WAV of the same song and options.
std::vector<int16_t> headlessWav(const vorsel_options& o, const std::string& extra_stems = "") {
  TempDir dir;
  dir.write("SONG.VSL", songImage());
  ProgramRun run(60);
  run.options.command_tail = "SONG.VSL";
  run.options.audio_path = (dir.path() / "out.wav").string();
  run.options.opl_core = OplCore(o.core);
  run.options.card_model = CardModel(o.card);
  run.options.loops = o.loops;
  run.options.fade_seconds = o.fade_seconds;
  if (o.gain_db != 0) run.options.gain_db = o.gain_db;
  if (!extra_stems.empty()) run.options.stems_dir = (dir.path() / "stems").string();
  EXPECT_EQ(run.go(), 0);
  if (!extra_stems.empty()) return readWavSamples(dir.path() / "stems" / extra_stems);
  return readWavSamples(dir.path() / "out.wav");
}

TEST(Library, RendersTheHeadlessRunnersSamplesOnEveryCoreAndCard) {
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX})
    for (int card : {VORSEL_CARD_SB2, VORSEL_CARD_SB16}) {
      const vorsel_options o = optionsOf(core, card, 2);
      const std::vector<int16_t> expected = headlessWav(o);
      Song song(o);
      ASSERT_GT(expected.size(), 2u * 44100);
      EXPECT_EQ(song.renderAll(1000 + size_t(core) * 333), expected) << vorsel_core_name(core) << " "
                                                                     << vorsel_card_name(card);
    }
}

// A bundled song once through on each core, against the headless
// runner's WAV: DOSBox's core gives other samples for another partition of
// the same frames, so the library renders from drain point to drain point
// as the runner does.
TEST(Library, ABundledSongOnEveryCoreAsTheHeadlessRunner) {
  const std::vector<uint8_t> image = readFile(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs" / "MINUET.VSL");
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX}) {
    TempDir dir;
    dir.write("MINUET.VSL", image);
    ProgramRun run(600);
    run.options.command_tail = "MINUET.VSL";
    run.options.audio_path = (dir.path() / "out.wav").string();
    run.options.opl_core = OplCore(core);
    run.options.loops = 1;
    ASSERT_EQ(run.go(), 0);
    const std::vector<int16_t> expected = readWavSamples(dir.path() / "out.wav");
    Song song(optionsOf(core, VORSEL_CARD_SB16, 1), image);
    EXPECT_EQ(song.renderAll(3000), expected) << vorsel_core_name(core);
  }
}

TEST(Library, GainAndFadeAsTheHeadlessExports) {
  const vorsel_options o = optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 2, -6, 1.5);
  const std::vector<int16_t> expected = headlessWav(o);
  Song song(o);
  const std::vector<int16_t> got = song.renderAll(777);
  EXPECT_EQ(got, expected);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), 0);  // faded to silence
}

TEST(Library, LengthsAreKnownBeforeRendering) {
  const std::vector<int16_t> one = headlessWav(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 1));
  const std::vector<int16_t> two = headlessWav(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 2));
  Song song(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 3));
  EXPECT_EQ(vorsel_get_position(song.song), 0);
  EXPECT_EQ(vorsel_get_first_pass_frames(song.song), int64_t(one.size() / 2));
  EXPECT_EQ(vorsel_get_loop_start(song.song), int64_t(one.size() / 2));
  EXPECT_EQ(vorsel_get_loop_end(song.song), int64_t(two.size() / 2));
  const int64_t total = vorsel_get_total_frames(song.song);
  EXPECT_GT(total, int64_t(two.size() / 2));
  EXPECT_NEAR(vorsel_get_duration_seconds(song.song), double(total) / 44100, 1e-9);
  EXPECT_EQ(int64_t(song.renderAll().size() / 2), total);

  Song forever(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 0));
  EXPECT_EQ(vorsel_get_total_frames(forever.song), -1);
  EXPECT_EQ(vorsel_get_first_pass_frames(forever.song), int64_t(one.size() / 2));
  EXPECT_EQ(forever.render(10 * 44100).size(), 2u * 10 * 44100);  // on past many loops
}

TEST(Library, SeeksLandOnTheStraightRendersSamplesOnEveryCore) {
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX}) {
    Song song(optionsOf(core, VORSEL_CARD_SB16, 4));
    const std::vector<int16_t> straight = song.renderAll();
    const size_t frames = straight.size() / 2;
    std::mt19937 random(7);
    for (int i = 0; i < 30; ++i) {
      const size_t to = random() % frames;
      EXPECT_EQ(vorsel_seek(song.song, int64_t(to)), int64_t(to));
      const std::vector<int16_t> got = song.render(5000);
      const size_t n = std::min<size_t>(5000, frames - to);
      ASSERT_EQ(got.size(), 2 * n);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), straight.begin() + long(2 * to)))
          << vorsel_core_name(core) << " at frame " << to;
    }
    EXPECT_EQ(vorsel_seek(song.song, int64_t(frames) + 5), int64_t(frames));
    EXPECT_EQ(vorsel_seek_seconds(song.song, 1.0), 44100);
  }
}

// The pitch of the left side over a stretch: its rising zero crossings a
// second.
double crossingsPerSecond(const std::vector<int16_t>& stereo, int rate, size_t from, size_t to) {
  size_t crossings = 0;
  for (size_t f = from + 1; f < to; ++f) crossings += stereo[2 * (f - 1)] < 0 && stereo[2 * f] >= 0;
  return double(crossings) * rate / double(to - from);
}

double rmsOf(const std::vector<int16_t>& stereo) {
  double sum = 0;
  for (int16_t v : stereo) sum += double(v) * v;
  return std::sqrt(sum / double(stereo.size()));
}

// Given the song at 48000 Hz or at the chip's own 49716 Hz, each core
// renders it at that rate natively: the same lengths in seconds (to the
// frame), the same pitch and loudness as at 44100 Hz, and seeks that land on
// the straight render's samples.
TEST(Library, OtherRatesGiveTheSameSongAtTheirOwnRate) {
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX}) {
    Song base(optionsOf(core, VORSEL_CARD_SB16, 2));
    const std::vector<int16_t> at_44100 = base.renderAll();
    const double first_pass_s = double(vorsel_get_first_pass_frames(base.song)) / 44100;
    for (int rate : {48000, 49716}) {
      vorsel_options o = optionsOf(core, VORSEL_CARD_SB16, 2);
      o.sample_rate = rate;
      Song song(o);
      const std::string what = std::string(vorsel_core_name(core)) + " at " + std::to_string(rate);
      EXPECT_EQ(vorsel_get_sample_rate(song.song), rate) << what;
      EXPECT_NEAR(double(vorsel_get_first_pass_frames(song.song)) / rate, first_pass_s, 1.0 / 44100) << what;
      const std::vector<int16_t> straight = song.renderAll();
      const size_t frames = straight.size() / 2;
      EXPECT_EQ(int64_t(frames), vorsel_get_total_frames(song.song)) << what;
      EXPECT_NEAR(double(frames) / rate, double(at_44100.size() / 2) / 44100, 1.0 / 44100) << what;
      // The first note (channel 1's, from about 0.1 s).
      EXPECT_NEAR(crossingsPerSecond(straight, rate, rate / 5, rate / 2),
                  crossingsPerSecond(at_44100, 44100, 44100 / 5, 44100 / 2), 8)
          << what;
      std::mt19937 random(3);
      for (int i = 0; i < 8; ++i) {
        const size_t to = random() % frames;
        EXPECT_EQ(vorsel_seek(song.song, int64_t(to)), int64_t(to));
        const std::vector<int16_t> got = song.render(3000);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), straight.begin() + long(2 * to))) << what << " at " << to;
      }
    }
  }
  // The loudness of a bundled song's first 5 s: the fixture's feedback
  // notes are noise, which no two rates sample alike (on Nuked 1.6 dB
  // apart); DEMO's and CANON's first 30 s agree within 0.1 dB on every core.
  const std::vector<uint8_t> demo = readFile(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs" / "DEMO.VSL");
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX}) {
    Song base(optionsOf(core, VORSEL_CARD_SB16, 1), demo);
    const double rms_44100 = rmsOf(base.render(5 * 44100));
    for (int rate : {48000, 49716}) {
      vorsel_options o = optionsOf(core, VORSEL_CARD_SB16, 1);
      o.sample_rate = rate;
      Song song(o, demo);
      EXPECT_NEAR(20 * std::log10(rmsOf(song.render(5 * size_t(rate))) / rms_44100), 0, 0.2)
          << vorsel_core_name(core) << " at " << rate;
    }
  }
}

TEST(Library, SongsOpenSideBySideRenderAsOneAlone) {
  const vorsel_options o = optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 2);
  Song alone(o);
  const std::vector<int16_t> expected = alone.renderAll();
  Song a(o), b(o);
  std::vector<int16_t> got_a, got_b;
  for (;;) {
    const std::vector<int16_t> x = a.render(1234), y = b.render(999);
    got_a.insert(got_a.end(), x.begin(), x.end());
    got_b.insert(got_b.end(), y.begin(), y.end());
    if (x.empty() && y.empty()) break;
  }
  EXPECT_EQ(got_a, expected);
  EXPECT_EQ(got_b, expected);
}

// A song at another rate opened beside, on every core: some cores keep
// tables for their rate that every chip in the process shares.
TEST(Library, SongsAtTwoRatesSideBySideRenderAsEachAlone) {
  const std::vector<uint8_t> image = readFile(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs" / "CANON.VSL");
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX}) {
    SCOPED_TRACE(vorsel_core_name(core));
    vorsel_options at44100 = optionsOf(core, VORSEL_CARD_SB16, 1), at48000 = at44100;
    at48000.sample_rate = 48000;
    const std::vector<int16_t> alone = Song(at44100, image).render(88200);
    const std::vector<int16_t> alone_48000 = Song(at48000, image).render(96000);
    Song a(at44100, image);
    std::vector<int16_t> got = a.render(44100);
    Song b(at48000, image);  // made after a, rendering between a's renders
    std::vector<int16_t> got_48000 = b.render(48000);
    const std::vector<int16_t> rest = a.render(44100), rest_48000 = b.render(48000);
    got.insert(got.end(), rest.begin(), rest.end());
    got_48000.insert(got_48000.end(), rest_48000.begin(), rest_48000.end());
    EXPECT_EQ(got, alone);
    EXPECT_EQ(got_48000, alone_48000);
  }
}

TEST(Library, AFileThatIsNoSongIsRefusedWithTheLoadersReason) {
  struct Case {
    std::vector<uint8_t> image;
    int error;
  };
  std::vector<uint8_t> too_new = songImage();
  const float version = 2.0f;
  std::memcpy(too_new.data() + 6, &version, 4);
  std::vector<uint8_t> truncated = songImage();
  truncated.resize(14);
  std::vector<uint8_t> bad_shape = songImage();
  bad_shape[10] = 11;  // channels
  const std::vector<Case> cases = {{{}, VORSEL_ERROR_NOT_A_SONG},
                                   {{'V'}, VORSEL_ERROR_NOT_A_SONG},
                                   {{'M', 'T', 'h', 'd', 0, 0, 0, 6}, VORSEL_ERROR_NOT_A_SONG},
                                   {too_new, VORSEL_ERROR_TOO_NEW},
                                   {truncated, VORSEL_ERROR_TRUNCATED},
                                   {bad_shape, VORSEL_ERROR_SIZES}};
  for (const Case& c : cases) {
    int error = 0;
    char message[200] = "x";
    EXPECT_EQ(vorsel_open_memory(c.image.data(), c.image.size(), "X.VSL", nullptr, &error, message, sizeof message),
              nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(std::string(message), songImageProblem(c.image, false));
    EXPECT_STRNE(vorsel_error_string(error), "unknown error");
  }
  int error = 0;
  char message[200];
  EXPECT_EQ(vorsel_open_file("/nonexistent/SONG.VSL", nullptr, &error, message, sizeof message), nullptr);
  EXPECT_EQ(error, VORSEL_ERROR_FILE);
  vorsel_options bad;
  vorsel_options_init(&bad);
  const std::vector<uint8_t> image = songImage();
  for (int rate : {22050, 96000, 0, -44100}) {
    bad.sample_rate = rate;
    EXPECT_EQ(vorsel_open_memory(image.data(), image.size(), nullptr, &bad, &error, message, sizeof message), nullptr);
    EXPECT_EQ(error, VORSEL_ERROR_ARGUMENT) << rate;
  }
  bad.sample_rate = 44100;
  bad.gain_db = 40;
  EXPECT_EQ(vorsel_open_memory(image.data(), image.size(), nullptr, &bad, &error, message, sizeof message), nullptr);
  EXPECT_EQ(error, VORSEL_ERROR_ARGUMENT);
}

TEST(Library, SoloIsTheHeadlessStemOfThatChannel) {
  const vorsel_options o = optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 1);
  const std::vector<int16_t> stem = headlessWav(o, "channel-02.wav");
  Song song(o);
  EXPECT_EQ(vorsel_set_channel_solo(song.song, 2, 1), 1);
  EXPECT_EQ(vorsel_get_channel_solo(song.song, 2), 1);
  EXPECT_EQ(song.renderAll(), stem);
  EXPECT_EQ(vorsel_set_channel_solo(song.song, 12, 1), 0);

  Song muted(o);
  vorsel_set_channel_mute(muted.song, 1, 1);
  EXPECT_EQ(vorsel_get_channel_mute(muted.song, 1), 1);
  EXPECT_EQ(muted.renderAll(), stem);  // two channels: the other one alone
}

TEST(Library, InfoNotesMetersAndTheScreen) {
  Song song(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 1));
  EXPECT_EQ(vorsel_get_channel_count(song.song), 2);
  EXPECT_EQ(vorsel_get_notes_per_channel(song.song), int(kSong[0].size()));
  EXPECT_NEAR(vorsel_get_song_version(song.song), 1.11, 1e-6);
  song.render(44100 / 10);  // the first note of channel 1 sounds
  int key_on = 0, block = 0, fnum = 0;
  double hz = 0;
  EXPECT_EQ(vorsel_get_channel_note(song.song, 1, &key_on, &block, &fnum, &hz), 1);
  EXPECT_EQ(key_on, 1);
  EXPECT_EQ(block, 4);
  EXPECT_GT(hz, 100);
  EXPECT_GT(vorsel_get_channel_meter(song.song, 1), 0);
  EXPECT_EQ(vorsel_get_channel_note(song.song, 10, &key_on, &block, &fnum, &hz), 0);

  uint8_t palette[48];
  const uint8_t* screen = vorsel_get_screen(song.song, palette);
  ASSERT_NE(screen, nullptr);
  size_t lit = 0;
  for (int i = 0; i < VORSEL_SCREEN_WIDTH * VORSEL_SCREEN_HEIGHT; ++i) lit += screen[i] != 0;
  EXPECT_GT(lit, 10000u);
  EXPECT_EQ(palette[45], 255);  // colour 15, white
  EXPECT_EQ(vorsel_get_library_version(), uint32_t(VORSEL_API_VERSION));
}

// Seeks prepared in the library's own thread: every seek, made while the
// thread still runs or after it is done, lands on the straight render's
// samples; a song closed while preparing stops its thread.
TEST(Library, PreparedSeeksLandOnTheStraightRendersSamples) {
  constexpr int64_t kPrepared = 12 * 44100;
  const std::vector<uint8_t> image = readFile(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs" / "CANON.VSL");
  for (int core : {VORSEL_CORE_NUKED, VORSEL_CORE_YM3812, VORSEL_CORE_DOSBOX}) {
    SCOPED_TRACE(vorsel_core_name(core));
    const vorsel_options o = optionsOf(core, VORSEL_CARD_SB16, 0);
    const std::vector<int16_t> straight = Song(o, image).render(size_t(kPrepared) + 4096);
    Song song(o, image);
    ASSERT_EQ(vorsel_prepare_seeks(song.song, 12), 1);
    EXPECT_EQ(vorsel_prepare_seeks(song.song, 12), 0);
    std::mt19937 random{uint32_t(core)};
    auto seekAndCompare = [&] {
      const int64_t to = int64_t(random() % uint32_t(kPrepared));
      ASSERT_EQ(vorsel_seek(song.song, to), to);
      const std::vector<int16_t> got = song.render(4096);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), straight.begin() + 2 * to)) << "at frame " << to;
    };
    for (int i = 0; i < 6; ++i) seekAndCompare();  // beside the thread
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (vorsel_get_prepared_frames(song.song) < kPrepared && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(vorsel_get_prepared_frames(song.song), kPrepared);
    for (int i = 0; i < 6; ++i) seekAndCompare();  // after it
    Song closed(o, image);
    EXPECT_EQ(vorsel_prepare_seeks(closed.song, 3600), 1);
  }
  Song unprepared(optionsOf(VORSEL_CORE_YM3812, VORSEL_CARD_SB16, 0));
  EXPECT_EQ(vorsel_get_prepared_frames(unprepared.song), 0);
  Song nuked(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 0));
  EXPECT_EQ(vorsel_prepare_seeks(nuked.song, 0), 0);
  EXPECT_EQ(vorsel_prepare_seeks(nullptr, 12), 0);
}

// The screen at the render position against the headless runner's at the
// end of a run of that length, forward and after a seek back; the run-ahead's
// screen (vorsel_get_screen) is later than both.
TEST(Library, TheScreenAtTheRenderPositionIsTheHeadlessRunnersAtThatTime) {
  Song song(optionsOf(VORSEL_CORE_DOSBOX, VORSEL_CARD_SB16, 0));
  const size_t kPixels = size_t(VORSEL_SCREEN_WIDTH) * VORSEL_SCREEN_HEIGHT;
  std::vector<std::vector<uint8_t>> shown;
  // Frames whose times are whole microseconds: 0.5 s, 1.7 s, then back to 0.9 s.
  for (const int64_t frame : {22050, 74970, 39690}) {
    const double seconds = double(frame) / 44100;
    SCOPED_TRACE(seconds);
    if (frame < vorsel_get_position(song.song))
      vorsel_seek(song.song, frame);
    else
      song.render(size_t(frame - vorsel_get_position(song.song)));
    ASSERT_EQ(vorsel_get_position(song.song), frame);
    uint8_t palette[48];
    const uint8_t* screen = vorsel_get_screen_at_position(song.song, palette);
    ASSERT_NE(screen, nullptr);
    shown.emplace_back(screen, screen + kPixels);

    TempDir dir;
    dir.write("SONG.VSL", songImage());
    ProgramRun run(seconds);
    run.options.command_tail = "SONG.VSL";
    ASSERT_EQ(run.go(), 0);
    const Vga& vga = run.pc().vga();
    EXPECT_EQ(shown.back(), std::vector<uint8_t>(vga.pixels(), vga.pixels() + kPixels));
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(palette[3 * i], uint8_t(vga.dac()[i].red << 2 | vga.dac()[i].red >> 4)) << i;
      EXPECT_EQ(palette[3 * i + 2], uint8_t(vga.dac()[i].blue << 2 | vga.dac()[i].blue >> 4)) << i;
    }
    const uint8_t* ahead = vorsel_get_screen(song.song, nullptr);
    EXPECT_NE(shown.back(), std::vector<uint8_t>(ahead, ahead + kPixels));
  }
  // The meters moved between the three.
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_EQ(vorsel_get_screen_at_position(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace vorsel::testing

namespace vorsel::testing {
namespace {

// An exported loop played on by a player: the file's intro and first loop
// [0, loop end), then the loop [loop start, loop end) again, against a
// straight render of the same passes. The song restarts every channel at its
// end code, but the chip's state (envelopes still releasing, phases, the
// LFOs) carries over into each pass, and the clock is the program's 32-bit
// real, so the third pass need not equal the second. Measured on two
// bundled songs; the figures are printed for the record.
TEST(Library, ASplicedLoopAgainstAStraightRenderOfThePasses) {
  for (const char* name : {"DEMO.VSL", "CANON.VSL"}) {
    const std::vector<uint8_t> image = readFile(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs" / name);
    Song song(optionsOf(VORSEL_CORE_NUKED, VORSEL_CARD_SB16, 3), image);
    const int64_t start = vorsel_get_loop_start(song.song), end = vorsel_get_loop_end(song.song);
    const int64_t total = vorsel_get_total_frames(song.song);
    ASSERT_GT(end, start);
    const std::vector<int16_t> straight = song.renderAll();
    ASSERT_EQ(int64_t(straight.size() / 2), total);
    const int64_t loop = end - start, third = total - end;
    // The passes' lengths: the same within 10 ms (measured: 0 frames for
    // DEMO, 1 for MINUET, 44 for CANON, whose later notes end at other
    // steps of the 32-bit clock).
    EXPECT_LE(std::abs(third - loop), 441) << name << ": a loop of " << loop << " frames, the next " << third;
    // The spliced second loop against the straight third pass.
    const int64_t n = std::min(loop, third);
    double sum = 0, signal = 0;
    int peak = 0;
    for (int64_t i = 0; i < 2 * n; ++i) {
      const int a = straight[size_t(2 * start + i)], b = straight[size_t(2 * end + i)];
      sum += double(a - b) * double(a - b);
      signal += double(b) * double(b);
      peak = std::max(peak, std::abs(a - b));
    }
    const double snr_db = sum == 0 ? INFINITY : 10 * std::log10(signal / sum);
    std::printf("%s: loop %lld frames, next pass %lld; spliced vs straight: peak difference %d, %.1f dB below the signal\n",
                name, (long long)loop, (long long)third, peak, snr_db);
    // The same music, though not the same samples: the notes move by a pass
    // or so and the chip carries its state over (measured: 18.1 dB for
    // DEMO, 6.2 for CANON, 14.4 for MINUET in a run of it). Unrelated signals of the same
    // level would be at -3 dB.
    EXPECT_GT(snr_db, 3.0) << name;
  }
}

}  // namespace
}  // namespace vorsel::testing
