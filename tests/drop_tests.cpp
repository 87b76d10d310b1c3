// SPDX-License-Identifier: LGPL-2.1-or-later
// A song file dropped on the window: the window's input hands its name to
// the machine, which names it in DOS terms, and the program opens it at its
// next pass as the open dialog would have; F12 asks for the next OPL core,
// F11 for the next card model, and both say what they switched to.
#include <gtest/gtest.h>

#include <optional>

#include "frontends/machine_switch.h"
#include "frontends/sdl/window_input.h"
#include "machine/synth.h"
#include "test_support.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

TEST(DosPaths, AHostPathIsNamedAsTheDirectorySearchShowsIt) {
  TempDir dir;
  fs::create_directories(dir.path() / "My Songs");
  dir.write("My Songs/The Demo Song.vsl", {1});
  dir.write("SHORT.VSL", {1});
  DosFiles dos;
  std::string path;
  ASSERT_EQ(dos.dosPathOf((dir.path() / "My Songs" / "The Demo Song.vsl").string(), path), dos::kOk);
  // Every component is the name the search gives, and leads back to the file.
  std::string host;
  ASSERT_EQ(dos.resolveDosName(path, host), dos::kOk);
  EXPECT_EQ(fs::path(host), dir.path() / "My Songs" / "The Demo Song.vsl");
  EXPECT_EQ(path.substr(0, 3), "C:\\");
  EXPECT_EQ(path.find(' '), std::string::npos) << path;
  EXPECT_NE(path.find("\\MYSONG~1\\"), std::string::npos) << path;
  EXPECT_EQ(path.substr(path.size() - 13), "\\THEDEM~1.VSL") << path;

  ASSERT_EQ(dos.dosPathOf((dir.path() / "My Songs" / ".." / "." / "SHORT.VSL").string(), path), dos::kOk);
  EXPECT_EQ(path.substr(path.size() - 10), "\\SHORT.VSL");
  EXPECT_EQ(dos.dosPathOf("/", path), dos::kOk);
  EXPECT_EQ(path, "C:\\");
  EXPECT_EQ(dos.dosPathOf((dir.path() / "missing.vsl").string(), path), dos::kFileNotFound);
  EXPECT_EQ(dos.dosPathOf((dir.path() / "no" / "x.vsl").string(), path), dos::kPathNotFound);
  EXPECT_EQ(dos.dosPathOf("relative.vsl", path), dos::kPathNotFound);
}

TEST(WindowDrop, ADroppedFileF12AndF11BecomeRequestsOfThePoll) {
  SteppedHost host{0};  // time stands still
  VirtualPc pc{MachineConfig{}, host};
  WindowInput input{pc};
  const ScreenArea area = fitScreen(640, 480);
  WindowInput::Requests requests;
  char first[] = "/tmp/a.vsl", second[] = "/tmp/b.vsl";
  for (char* name : {first, second}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = name;
    EXPECT_TRUE(input.apply(drop, area, requests));
  }
  SDL_Event begin{};
  begin.type = SDL_DROPBEGIN;  // no file
  EXPECT_TRUE(input.apply(begin, area, requests));
  EXPECT_EQ(requests.dropped_file, "/tmp/b.vsl");  // the newest

  SDL_Event f12{};
  f12.type = SDL_KEYDOWN;
  f12.key.keysym.sym = SDLK_F12;
  EXPECT_TRUE(input.apply(f12, area, requests));
  EXPECT_TRUE(requests.next_opl_core);
  EXPECT_FALSE(pc.keyWaiting());  // not a key for the program
  WindowInput::Requests repeated;
  f12.key.repeat = 1;
  input.apply(f12, area, repeated);
  EXPECT_FALSE(repeated.next_opl_core);

  // F11 asks for the next card model, and is no key for the program either.
  SDL_Event f11{};
  f11.type = SDL_KEYDOWN;
  f11.key.keysym.sym = SDLK_F11;
  WindowInput::Requests card;
  EXPECT_TRUE(input.apply(f11, area, card));
  EXPECT_TRUE(card.next_card_model);
  EXPECT_FALSE(card.next_opl_core);
  EXPECT_FALSE(pc.keyWaiting());
}

// F12 and F11 as the window and the page both carry them out: the machine
// switches, and stderr says to what.
TEST(MachineSwitch, EachSwitchGoesToTheNextCoreOrCardAndSaysWhich) {
  SteppedHost host{0};
  VirtualPc pc{MachineConfig{}, host};
  struct Step {
    MachineSwitch which;
    OplCore core;
    CardModel card;
    const char* said;
  };
  const Step steps[] = {
      {MachineSwitch::NextOplCore, OplCore::Ym3812, CardModel::Sb16, "vorsel: OPL core ym3812\n"},
      {MachineSwitch::NextCardModel, OplCore::Ym3812, CardModel::Sb2, "vorsel: card sb2, Sound Blaster 2.0 (OPL2)\n"},
      {MachineSwitch::NextOplCore, OplCore::Dosbox, CardModel::Sb2, "vorsel: OPL core dosbox\n"},
      {MachineSwitch::NextCardModel, OplCore::Dosbox, CardModel::SbPro, "vorsel: card sbpro, Sound Blaster Pro (OPL2)\n"},
      {MachineSwitch::NextCardModel, OplCore::Dosbox, CardModel::Sb16, "vorsel: card sb16, Sound Blaster 16 (OPL3)\n"},
      {MachineSwitch::NextOplCore, OplCore::Nuked, CardModel::Sb16, "vorsel: OPL core nuked\n"},
  };
  ASSERT_EQ(pc.oplCore(), OplCore::Nuked);
  ASSERT_EQ(pc.cardModel(), CardModel::Sb16);
  for (const Step& step : steps) {
    ::testing::internal::CaptureStderr();
    switchMachine(pc, step.which);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), step.said);
    EXPECT_EQ(pc.oplCore(), step.core) << step.said;
    EXPECT_EQ(pc.cardModel(), step.card) << step.said;
  }
}

TEST(OplCores, F12GoesRoundTheThreeCores) {
  EXPECT_EQ(nextOplCore(OplCore::Nuked), OplCore::Ym3812);
  EXPECT_EQ(nextOplCore(OplCore::Ym3812), OplCore::Dosbox);
  EXPECT_EQ(nextOplCore(OplCore::Dosbox), OplCore::Nuked);
}

// What the program shows and keeps after a song is handed over at 0.5 s.
struct AfterHanding {
  std::string current_file;
  int16_t playing = -2, channels = -1;
  fs::path directory;
  size_t beeps_after = 0, loads_after = 0;  // beeps, and chip resets (a load)
};

AfterHanding handSongAt(const fs::path& host_path, const std::string& command_tail) {
  AfterHanding after;
  ProgramRun run(1.5);
  run.options.command_tail = command_tail;
  std::optional<uint64_t> handed_at;
  auto session = std::make_unique<HeadlessSession>(run.options, std::vector<ScriptEvent>{});
  session->addCardObserver(run.recorder);
  session->setPassObserver([&](Program& p, VirtualPc& pc) {
    if (!handed_at && pc.now_us() >= 500000) {
      pc.handSong(host_path.string());
      handed_at = pc.now_us();
    } else if (handed_at) {
      after.current_file = p.CurrentFileName;
      after.playing = p.Playing;
      after.channels = p.song.channelCount();
      after.directory = pc.hostFiles().currentHostDirectory();
    }
  });
  const fs::path process_directory = fs::current_path();
  EXPECT_EQ(session->run(), 0);
  EXPECT_EQ(fs::current_path(), process_directory) << "the process's own current directory moved";
  for (const CardEvent& e : run.recorder.events)
    if (handed_at && e.time_us > *handed_at) {
      after.beeps_after += e.device == CardDevice::Beep;
      after.loads_after += e.device == CardDevice::Fm && e.reg == 0xF5;
    }
  return after;
}

TEST(WindowDrop, AHandedSongOpensAsFromTheDialogStoppedInItsDirectory) {
  TempDir dir;
  const fs::path start = fs::current_path();
  fs::create_directories(dir.path() / "My Songs");
  dir.write("My Songs/The Demo Song.vsl",
            buildSongFile(makeSong({{253, 253, 253}, {50, 50, 50}, {65, 67, 69}, {251, 0, 0}}, 3)));
  dir.write("PLAYING.VSL", buildSongFile(makeSong({{253, 253}, {50, 50}, {65, 67}, {69, 71}, {251, 0}}, 2)));
  // While another song plays from the command line.
  const AfterHanding after = handSongAt(dir.path() / "My Songs" / "The Demo Song.vsl", "playing.vsl");
  EXPECT_EQ(after.current_file, "THEDEM~1.VSL");
  EXPECT_EQ(after.channels, 3);
  EXPECT_EQ(after.playing, 0);
  EXPECT_EQ(after.loads_after, 1u);
  EXPECT_EQ(after.beeps_after, 0u);
  // As the dialog would have left it, so that the next Open starts there.
  EXPECT_EQ(after.directory, dir.path() / "My Songs");
  fs::current_path(start);
}

TEST(WindowDrop, AHandedFileThatIsNoSongBeepsLikeAFailedOpenAndKeepsTheSong) {
  TempDir dir;
  dir.write("PLAYING.VSL", buildSongFile(makeSong({{253, 253}, {50, 50}, {65, 67}, {69, 71}, {251, 0}}, 2)));
  dir.writeText("notes.txt", "not a song");
  struct Case {
    fs::path dropped;
    const char* what;
  };
  const Case cases[] = {{dir.path() / "notes.txt", "a text file"},
                        {dir.path() / "gone.vsl", "a file gone since"},
                        {dir.path(), "a directory"}};
  for (const Case& c : cases) {
    const AfterHanding after = handSongAt(c.dropped, "playing.vsl");
    EXPECT_EQ(after.beeps_after, 1u) << c.what;
    EXPECT_EQ(after.loads_after, 0u) << c.what;
    EXPECT_EQ(after.current_file, "") << c.what;
    EXPECT_EQ(after.channels, 2) << c.what << ": the song in memory stays";
    EXPECT_EQ(after.playing, 0) << c.what;
    fs::current_path(dir.path());
  }
}

}  // namespace
}  // namespace vorsel::testing
