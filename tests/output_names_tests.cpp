// SPDX-License-Identifier: LGPL-2.1-or-later
// Every output option of every program (the player, the score compiler,
// the MIDI bridge) refuses a name that holds a device, a FIFO or a link:
// a usage error, before any work, and the thing at the name stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "program_runs.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What is put at an output's name, and how it is known again afterwards.
struct Blocker {
  const char* what;
  std::function<bool(const std::string&)> make;  // false when it cannot be made here
  // Has to look at the name itself without following a link, or a link to something of the right
  // kind would pass for the thing put there.
  std::function<bool(const std::string&)> still_there;
  // The reason the program must print straight after the name and a colon.
  const char* message;
};

// The names given to these functions are relative, so they act in the working directory, where the
// test keeps its files.
std::vector<Blocker> blockers() {
  return {
      {"a device node",
       [](const std::string& name) { return mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       [](const std::string& name) {
         struct stat st;
         // Comparing the device number as well as the kind means a different character device at
         // the name counts as a change.
         return lstat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
       },
       "is not a regular file"},
      {"a FIFO", [](const std::string& name) { return mkfifo(name.c_str(), 0666) == 0; },
       [](const std::string& name) { return fs::is_fifo(fs::symlink_status(name)); }, "is not a regular file"},
      {"a link to the user's file",
       [](const std::string& name) {
         std::error_code failed;
         // The target is absolute because a relative one is resolved from the link's own
         // directory: at stems/beep.wav, a plain victim.txt would mean stems/victim.txt and leave
         // the link dangling.
         fs::create_symlink(fs::absolute("victim.txt"), name, failed);
         return !failed;
       },
       [](const std::string& name) {
         // Both halves are needed: a program that wrote through the link would leave the link in
         // place but change the file behind it.
         return fs::is_symlink(fs::symlink_status(name)) && readText("victim.txt") == "the user's file";
       },
       "is a symbolic link"},
  };
}

// Runs 17 cases against each of three blockers, 51 program runs in all. Each run is judged by its
// exit status, its message, the blocker and the list of names in the directory.
TEST(OutputNames, EveryProgramsOutputOptionRefusesADeviceAFifoOrALinkAtItsNameBeforeAnyWork) {
  const std::string player = playerBinary(), compose = composeBinary();
  if (player.empty()) GTEST_SKIP() << "VORSEL_BINARY is not set";
  TempDir dir;
  const std::string score = std::string(VORSEL_SOURCE_DIR) + "/songs/DEMO.vsc";
  // The inputs are made with real, successful runs first, so that a later failure comes from the
  // output name and not from a missing or bad input.
  ASSERT_EQ(runProgram({compose, score, "-o", "DEMO.VSL"}).status, 0);
  ASSERT_EQ(runProgram({compose, "--to-midi", "DEMO.VSL", "-o", "demo.mid"}).status, 0);
  // These two output names stand only inside the script, so refusing them before any work means
  // the script has to be read for its outputs before playing starts.
  dir.writeText("run.txt", "0.05 screenshot shot.png\n0.05 textdump text.txt\n");
  // The stem cases put their blocker inside this directory, and making a node, FIFO or link does
  // not create missing parents.
  fs::create_directory("stems");
  struct Case {
    const char* program_and_option;
    // Also the start of the expected message, so it must be spelled as the program prints it,
    // directory included.
    std::string name;  // where the blocker goes
    std::vector<std::string> args;
  };
  // Options go before the song name: --wav out.wav becomes player --headless --seconds 60 --wav
  // out.wav DEMO.VSL.
  auto run = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {player, "--headless", "--seconds", "60"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("DEMO.VSL");
    return args;
  };
  const std::vector<Case> cases = {
      {"vorsel --wav", "out.wav", run({"--wav", "out.wav"})},
      {"vorsel --audio", "out.flac", run({"--audio", "out.flac"})},
      {"vorsel --io-log", "io.csv", run({"--io-log", "io.csv"})},
      {"vorsel --screenshot", "end.png", run({"--screenshot", "end.png"})},
      {"vorsel --vgm", "out.vgm", run({"--vgm", "out.vgm"})},
      {"vorsel --dro", "out.dro", run({"--dro", "out.dro"})},
      {"vorsel --midi", "out.mid", run({"--midi", "out.mid"})},
      {"vorsel --stems, a stem's name", "stems/channel-02.wav", run({"--stems", "stems"})},
      {"vorsel --stems --stems-format ogg, a stem's name", "stems/channel-01.ogg",
       run({"--stems", "stems", "--stems-format", "ogg"})},
      {"vorsel --stems, the beep's name", "stems/beep.wav", run({"--stems", "stems"})},
      {"vorsel --script's screenshot", "shot.png", run({"--script", "run.txt"})},
      {"vorsel --script's textdump", "text.txt", run({"--script", "run.txt"})},
      {"vorsel-compose -o", "out.vsl", {compose, score, "-o", "out.vsl"}},
      {"vorsel-compose --decompile -o", "out.vsc", {compose, "--decompile", "DEMO.VSL", "-o", "out.vsc"}},
      {"vorsel-compose --from-midi -o", "from.vsl", {compose, "--from-midi", "demo.mid", "-o", "from.vsl"}},
      {"vorsel-compose --from-midi --score -o", "from.vsc",
       {compose, "--from-midi", "demo.mid", "--score", "-o", "from.vsc"}},
      {"vorsel-compose --to-midi -o", "to.mid", {compose, "--to-midi", "DEMO.VSL", "-o", "to.mid"}},
  };
  for (const Blocker& blocker : blockers()) {
    for (const Case& c : cases) {
      // Written afresh for each case so damage done by one run cannot carry into the next, and
      // before the listing below so that it counts as already present.
      dir.writeText("victim.txt", "the user's file");
      if (!blocker.make(c.name)) {
        ADD_FAILURE() << "cannot make " << blocker.what << " at " << c.name
                      << " (the suite runs as root, as CI does)";
        return;
      }
      // Taken once the blocker is in place, so the blocker is part of the expected listing. The
      // sort is needed twice: directory order is unspecified, and the binary search in the cleanup
      // relies on it.
      const std::vector<std::string> before = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
      }();
      const ProgramResult result = runProgram(c.args);
      const std::string context = std::string(c.program_and_option) + " at " + blocker.what;
      EXPECT_EQ(result.status, 2) << context << ": " << result.stderr_text;
      // For example, a FIFO at out.wav must give "out.wav: is not a regular file".
      EXPECT_NE(result.stderr_text.find(c.name + ": " + blocker.message), std::string::npos)
          << context << ": " << result.stderr_text;
      EXPECT_TRUE(blocker.still_there(c.name)) << context;
      std::vector<std::string> after;
      for (const auto& e : fs::recursive_directory_iterator(dir.path())) after.push_back(e.path().string());
      std::sort(after.begin(), after.end());
      // Compares names only; changed contents are caught by still_there, and only for the link's
      // target.
      EXPECT_EQ(after, before) << context << ": the run made or removed files";
      // Removes a link itself, not its target. The name must be free again because the next
      // blocker is made at the same place, and making it over an existing name fails.
      fs::remove(c.name);
      // What a wrongly started run wrote goes, so the next case starts clean.
      for (const std::string& name : after)
        if (!std::binary_search(before.begin(), before.end(), name)) fs::remove_all(name);
    }
  }
}

// One output option given twice would write only the second name, the
// first never checked: a usage error before anything runs, in every program.
TEST(OutputNames, AnOutputOptionGivenTwiceIsAUsageErrorInEveryProgram) {
  const std::string player = playerBinary(), compose = composeBinary();
  if (player.empty()) GTEST_SKIP() << "VORSEL_BINARY is not set";
  TempDir dir;
  const std::string score = std::string(VORSEL_SOURCE_DIR) + "/songs/DEMO.vsc";
  ASSERT_EQ(runProgram({compose, score, "-o", "DEMO.VSL"}).status, 0);
  ASSERT_EQ(runProgram({compose, "--to-midi", "DEMO.VSL", "-o", "demo.mid"}).status, 0);
  // The script needs no output of its own, since here it is the repeated --script that must be
  // refused.
  dir.writeText("run.txt", "0.05 key Esc\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The short play time keeps a run that wrongly starts from lasting long.
  auto run = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {player, "--headless", "--seconds", "0.2"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("DEMO.VSL");
    return args;
  };
  // The --vgm case mixes the two spellings, a separate value and one joined with an equals sign,
  // which must count as the same option.
  const std::vector<Case> cases = {
      {run({"--wav", "p.wav", "--wav", "q.wav"}), "option --wav is given twice"},
      {run({"--wav", "../DEMO.VSL", "--wav", "q2.wav"}), "option --wav is given twice"},
      {run({"--audio", "p.ogg", "--audio", "q.flac"}), "option --audio is given twice"},
      {run({"--io-log", "p.csv", "--io-log", "q.csv"}), "option --io-log is given twice"},
      {run({"--screenshot", "p.png", "--screenshot", "q.png"}), "option --screenshot is given twice"},
      {run({"--vgm", "p.vgm", "--vgm=q.vgm"}), "option --vgm is given twice"},
      {run({"--dro", "p.dro", "--dro", "q.dro"}), "option --dro is given twice"},
      {run({"--midi", "p.mid", "--midi", "q.mid"}), "option --midi is given twice"},
      {run({"--stems", "p", "--stems", "q"}), "option --stems is given twice"},
      {run({"--script", "run.txt", "--script", "run.txt"}), "option --script is given twice"},
      {{compose, score, "-o", "p.vsl", "-o", "q.vsl"}, "-o is given twice"},
      {{compose, "--decompile", "DEMO.VSL", "-o", "p.vsc", "-o", "q.vsc"}, "-o is given twice"},
      {{compose, "--from-midi", "demo.mid", "-o", "p.vsl", "-o", "q.vsl"}, "-o is given twice"},
      {{compose, "--to-midi", "DEMO.VSL", "-o", "p.mid", "-o", "q.mid"}, "-o is given twice"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProgram(c.args);
    // The label takes the fifth argument, so every case needs at least five. For the player that
    // is the repeated option, after the four fixed arguments.
    EXPECT_EQ(result.status, 2) << c.args[4] << ": " << result.stderr_text;
    EXPECT_NE(result.stderr_text.find(c.message), std::string::npos) << c.message << ": " << result.stderr_text;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Capitals sort before small letters, hence DEMO.VSL first. Nothing is cleaned up between
    // cases, so a file left by one run fails the later cases too.
    EXPECT_EQ(names, (std::vector<std::string>{"DEMO.VSL", "demo.mid", "run.txt"})) << c.message;
  }
}

}  // namespace
}  // namespace vorsel::testing
