// SPDX-License-Identifier: LGPL-2.1-or-later
// vorsel --headless --midi FILE: what the chip played as a MIDI file, read
// back by our reader: the same notes at the same times as the card's
// key-ons, a speed click included; a link at its name is refused and left
// as it was, like every other output's.
#include <gtest/gtest.h>

#include <filesystem>

#include "captures/midi_capture.h"
#include "midi_fixture.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "tools/midi/midi_file.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

// Quarters and eighths in turn at 120 a minute, up and down a scale, then
// the end: each note sets its length, so a speed click shows at the next.
std::vector<uint8_t> scaleSong() {
  const compose::CompileResult r = compose::compileScore(
      "vorsel 1.11\nchannels 2\ntempo 120\ninstrument 1 piano\ninstrument 2 bass\n"
      "1: C4/4 D4/8 E4/4 F4/8 G4/4 A4/8 B4/4 C5/8 C5/4 B4/8 A4/4 G4/8 F4/4 E4/8 D4/4 C4/8 end\n2: C3/1 G2 F2\n",
      "scale.vsc");
  EXPECT_TRUE(r.ok());
  return r.ok() ? buildSongFile(r.compiled->song) : std::vector<uint8_t>{};
}

struct CapturedNote {
  int channel, key;
  double on_ms;
};

std::vector<CapturedNote> readCapture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const midi::ReadResult r = midi::readFile(bytes);
  EXPECT_TRUE(r.file) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  std::vector<CapturedNote> out;
  if (!r.file) return out;
  EXPECT_EQ(r.file->format, 0);
  const midi::TempoMap tempo(*r.file);
  for (const midi::Event& e : r.file->tracks.at(0).events)
    if (e.kind() == midi::kNoteOn && e.data2 > 0) out.push_back({e.channel(), e.data1, tempo.seconds(e.tick) * 1000});
  return out;
}

TEST(MidiCapture, TheFileHoldsTheKeyOnsAsPlayedWithTheSpeedClick) {
  TempDir dir;
  dir.write("SCALE.VSL", scaleSong());
  ProgramRun run(10.0);
  run.options.command_tail = "SCALE.VSL";
  run.options.midi_path = "played.mid";
  run.script = "2.1 mouse 380 460 left\n2.2 mouse 380 460\n";  // Faster: 0.8 times the lengths
  ASSERT_EQ(run.go(), 0);

  const std::vector<CapturedNote> captured = readCapture("played.mid");
  const std::vector<PlayedKey> chip = keyOnsOf(run.recorder.fm());
  ASSERT_EQ(captured.size(), chip.size());
  ASSERT_GE(captured.size(), 16u);
  for (size_t k = 0; k < chip.size(); ++k) {
    EXPECT_EQ(captured[k].channel, chip[k].channel) << k;
    EXPECT_EQ(captured[k].key, chip[k].key) << k;
    EXPECT_NEAR(captured[k].on_ms, chip[k].ms, 0.5) << k;
  }
  // Before the click a quarter lasts half a second, after it 0.8 of that.
  std::vector<double> melody;
  for (const CapturedNote& n : captured)
    if (n.channel == 1) melody.push_back(n.on_ms);
  ASSERT_GE(melody.size(), 14u);
  EXPECT_NEAR(melody[3] - melody[2], 500, 15);
  EXPECT_NEAR(melody[13] - melody[12], 400, 15);
  EXPECT_NEAR(melody[14] - melody[13], 200, 15);
}

TEST(MidiCapture, ALinkAtTheTargetIsRefusedAndLeftAsItWas) {
  TempDir dir;
  dir.write("SCALE.VSL", scaleSong());
  dir.writeText("keep.txt", "mine\n");
  fs::create_symlink("keep.txt", "played.mid");
  Options o;
  o.headless = true;
  o.seconds = 2.0;
  o.command_tail = "SCALE.VSL";
  o.midi_path = "played.mid";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runHeadless(o), 2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("--midi played.mid: is a symbolic link"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_symlink("played.mid"));
  std::ifstream keep("keep.txt");
  std::string text;
  std::getline(keep, text);
  EXPECT_EQ(text, "mine");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".played.mid."), std::string::npos) << "a temporary file is left";
}

// Named like the song, it is a usage error before anything runs.
TEST(MidiCapture, NamedLikeTheSongItIsAUsageError) {
  TempDir dir;
  dir.write("SCALE.VSL", scaleSong());
  Options o;
  o.headless = true;
  o.seconds = 2.0;
  o.command_tail = "scale.vsl";
  o.midi_path = "SCALE.VSL";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runHeadless(o), 2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("--midi SCALE.VSL would replace the song"), std::string::npos) << said;
  std::ifstream in("SCALE.VSL", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), scaleSong());
}

}  // namespace
}  // namespace vorsel::testing
