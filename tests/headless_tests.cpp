// SPDX-License-Identifier: LGPL-2.1-or-later
// The headless runner: its command line, its scripts, and runs that repeat
// to the byte.
#include <gtest/gtest.h>

#include "frontends/headless/headless_runner.h"
#include "test_support.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

// Checks the headless runner from the outside in: first how arguments and script text are parsed,
// then whole runs judged by their status and the files they write. The run tests work in a
// temporary directory, read their outputs back through readBytes and compare them byte for byte. A
// file that cannot be opened reads as empty, so comparisons between runs are paired with a minimum
// size; otherwise two missing files would count as equal.
std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 2 is taken as the value of --seconds and so stays out of the tail. After the bare -- even
// --wav is an ordinary word, which is why the audio path must remain empty.
TEST(CommandLine, TheWordsThatAreNotOptionsFormTheCommandTail) {
  Options o;
  std::string error;
  ASSERT_TRUE(parseCommandLine({"--headless", "my", "--seconds", "2", "song.vsl", "--", "--wav"}, o, error)) << error;
  EXPECT_EQ(o.command_tail, "my song.vsl --wav");
  EXPECT_TRUE(o.audio_path.empty());
  EXPECT_EQ(*o.seconds, 2.0);
}

TEST(CommandLine, ValuesAreCheckedAndTheMessageNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // The values sit around the limits: 100001 is refused here while 100000 is accepted below. The
  // last two rows show that a switch takes no value and that --wav is refused without --headless.
  const std::vector<Case> cases = {
      {{"--headless"}, "--seconds"},
      {{"--headless", "--seconds", "0"}, "--seconds"},
      {{"--headless", "--seconds", "abc"}, "--seconds"},
      {{"--headless", "--seconds", "1", "--pass-rate", "99"}, "--pass-rate"},
      {{"--headless", "--seconds", "1", "--pass-rate", "100001"}, "--pass-rate"},
      {{"--headless", "--seconds", "1", "--card-base", "215"}, "--card-base"},
      {{"--headless", "--seconds", "1", "--card-base", "290"}, "--card-base"},
      {{"--headless", "--seconds", "1", "--opl", "opl3"}, "--opl"},
      {{"--headless", "--seconds", "1", "--frobnicate"}, "--frobnicate"},
      {{"--headless", "--seconds"}, "--seconds"},
      {{"--headless=yes", "--seconds", "1"}, "--headless"},
      {{"--wav", "x.wav"}, "--wav"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(c.args, o, error)) << c.named;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  Options o;
  std::string error;
  // Covers both spellings, a value after = and a value as the next word. The card base is read as
  // hexadecimal, so "280" means 0x280.
  EXPECT_TRUE(parseCommandLine({"--headless", "--seconds=1.5", "--card-base", "280", "--opl=dosbox",
                                "--pass-rate", "100000", "--no-mouse"},
                               o, error))
      << error;
  EXPECT_EQ(o.card_base, 0x280);
  EXPECT_EQ(o.opl_core, OplCore::Dosbox);
  EXPECT_FALSE(o.mouse_present);
}

TEST(Script, EventsAreParsedAndSortedByTimeKeepingFileOrder) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parseScript("# a comment\n\n"
                          "2 key Up\n"
                          "1 mouse 10 20 left   # hold\n"
                          "1 type echo #1  \n"
                          "0.5 key Enter\n"
                          "1 screenshot a.png\n"
                          "3 quit\n",
                          events, error))
      << error;
  // The comment line and the blank line yield no events. The three events at 1 s must keep their
  // file order, mouse, type, screenshot, between the one at 0.5 s and the one at 2 s, so the sort
  // has to be stable.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].keys, (std::vector<uint8_t>{13}));
  EXPECT_EQ(events[1].kind, ScriptEvent::Kind::Mouse);
  EXPECT_TRUE(events[1].left);
  EXPECT_FALSE(events[1].right);
  // Text to type is taken literally: its # starts no comment and its trailing spaces stay, unlike
  // the mouse line above, whose comment is dropped.
  EXPECT_EQ(std::string(events[2].keys.begin(), events[2].keys.end()), "echo #1  ");
  EXPECT_EQ(events[3].path, "a.png");
  // A key without a character is sent as two bytes, a zero and then its scan code; 'H' is 0x48,
  // the Up arrow.
  EXPECT_EQ(events[4].keys, (std::vector<uint8_t>{0, 'H'}));
  EXPECT_EQ(events[4].time_us, 2000000u);
  EXPECT_EQ(events[5].kind, ScriptEvent::Kind::Quit);
}

TEST(Script, AMalformedLineIsRefusedWithItsNumber) {
  for (const char* line : {"x key a", "1 key", "1 key Home", "1 mouse 1", "1 mouse 1 2 middle", "1 jump",
                           "1 screenshot", "1 quit now", "-1 quit", "1 type"}) {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(parseScript(std::string("0 quit\n") + line + "\n", events, error)) << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// Home is not a key name the script knows. A script that cannot be found ends with the same status
// as one that cannot be parsed.
TEST(Headless, AMalformedScriptEndsTheRunWithStatus2) {
  TempDir dir;
  dir.writeText("bad.txt", "0.1 key Home\n");
  Options o;
  o.headless = true;
  o.seconds = 1;
  o.script_path = "bad.txt";
  EXPECT_EQ(runHeadless(o), 2);
  o.script_path = "missing.txt";
  EXPECT_EQ(runHeadless(o), 2);
}

TEST(Headless, TwoRunsWithTheSameInputsWriteTheSameBytes) {
  TempDir dir;
  dir.write("SONG.VSL", buildSongFile(makeSong({{253, 10}, {69, 70}, {71, 65}, {255, 255}, {20, 10}, {251, 0}}, 2)));
  dir.writeText("s.txt", "0.2 mouse 300 460 left\n0.3 mouse 300 460\n0.4 screenshot mid.png\n");
  // Both runs write to the same names, so the first run's bytes are kept in memory before the
  // second replaces the files.
  std::vector<std::vector<uint8_t>> first;
  for (int run = 0; run < 2; ++run) {
    Options o;
    o.headless = true;
    o.seconds = 1.5;
    o.script_path = "s.txt";
    o.audio_path = "out.wav";
    o.io_log_path = "out.csv";
    o.screenshot_path = "end.png";
    o.command_tail = "song.vsl";
    ASSERT_EQ(runHeadless(o), 0);
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : {"out.wav", "out.csv", "end.png", "mid.png"}) files.push_back(readBytes(name));
    // Guards the comparison: missing or nearly empty outputs would match each other in both runs.
    for (const auto& f : files) EXPECT_GT(f.size(), 40u);
    if (run == 0)
      first = files;
    else
      EXPECT_EQ(files, first);
  }
}

// The frame count follows from 0.75 × 44,100 = 33,075, so a last block that is cut short or
// rounded up would show in the size.
TEST(Headless, TheWavCoversTheWholeRun) {
  TempDir dir;
  Options o;
  o.headless = true;
  o.seconds = 0.75;
  o.audio_path = "out.wav";
  ASSERT_EQ(runHeadless(o), 0);
  // 44-byte header, then 0.75 s of 4-byte stereo frames.
  EXPECT_EQ(readBytes("out.wav").size(), 44u + 4u * 33075u);
}

// Nobody hears the mix of a run without an audio output, so it is not
// synthesized; every other capture is the same as with one, to the byte.
TEST(Headless, ARunWithoutAudioOutputSynthesizesNothingAndWritesTheSameCaptures) {
  TempDir dir;
  dir.write("SONG.VSL", buildSongFile(makeSong({{253, 10}, {69, 70}, {71, 65}, {255, 255}, {20, 10}, {251, 0}}, 2)));
  // A core switch as well as the song's notes.
  const char* captures[] = {"out.csv", "out.vgm", "out.dro", "end.png", "mid.png", "stems/channel-01.wav"};
  std::vector<std::vector<uint8_t>> with_wav;
  // The run with the WAV has to come first, because its captures are what the second run is
  // compared with.
  for (bool wav : {true, false}) {
    Options o;
    o.headless = true;
    o.seconds = 1.5;
    // The only option that differs between the two runs.
    if (wav) o.audio_path = "out.wav";
    o.io_log_path = "out.csv";
    o.vgm_path = "out.vgm";
    o.dro_path = "out.dro";
    o.stems_dir = "stems";
    o.screenshot_path = "end.png";
    o.command_tail = "song.vsl";
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(parseScript("0.3 opl dosbox\n0.5 screenshot mid.png\n", events, error)) << error;
    // The parsed events go straight into the session, which stays at hand after the run so that
    // its mix can be inspected.
    HeadlessSession session(o, std::move(events));
    ASSERT_EQ(session.run(), 0);
    // The mix exists exactly when a WAV was asked for; a null pointer shows that none was made.
    EXPECT_EQ(session.mix() != nullptr, wav);
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : captures) files.push_back(readBytes(name));
    for (size_t i = 0; i < files.size(); ++i) EXPECT_GT(files[i].size(), 40u) << captures[i];
    if (wav)
      with_wav = files;
    else
      for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i], with_wav[i]) << captures[i];
  }
}

}  // namespace
}  // namespace vorsel::testing
