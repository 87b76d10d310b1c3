// SPDX-License-Identifier: LGPL-2.1-or-later
// vorsel-compose SCORE.vsc [-o SONG.VSL]   compile a score
// vorsel-compose --decompile SONG.VSL       print a score of a song
// vorsel-compose --timeline SCORE           list when each note plays
// vorsel-compose --patches                  list the built-in patches
// vorsel-compose --from-midi, --to-midi     see tools/midi/midi_cli.h
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "song/song_file.h"
#include "tools/compose/command_options.h"
#include "tools/compose/compose.h"
#include "tools/compose/files.h"
#include "tools/midi/midi_cli.h"

namespace {

int usage(std::FILE* to = stderr) {
  std::fputs(vorsel::compose::composeUsage(vorsel::midi::kMidiUsage).c_str(), to);
  return 2;
}

// SCORE.vsc gives SCORE.VSL; a name with small letters gets ".vsl".
std::string songNameFor(const std::string& score) {
  std::filesystem::path p(score);
  std::string stem = p.stem().string();
  bool lower = false;
  // One small letter anywhere in the stem is enough: Song.vsc gives Song.vsl, while a name without
  // letters, such as 01.vsc, gives 01.VSL.
  for (char ch : stem) lower = lower || std::islower(uint8_t(ch));
  return (p.parent_path() / (stem + (lower ? ".vsl" : ".VSL"))).string();
}

// "SONG.VSL: 3 channels, 412 rows, one loop 89.40 s"
std::string summary(const std::string& file, const vorsel::compose::Compiled& compiled) {
  const int channels = compiled.song.channelCount;
  char text[128];
  std::snprintf(text, sizeof text, ": %d channel%s, %d rows, ", channels, channels == 1 ? "" : "s",
                int(compiled.song.notesPerChannel));
  // The file name is joined as a string, outside the fixed buffer, so a long path is not cut
  // short.
  std::string out = file + text;
  if (compiled.end_ms < 0) return out + "no 'end' (each channel starts again on its own)";
  std::snprintf(text, sizeof text, "one loop %.2f s", compiled.end_ms / 1000.0);
  return out + text;
}

}  // namespace

using vorsel::compose::readFile;
using vorsel::compose::replaceFile;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> status = vorsel::midi::runMidiCommand(args)) return *status;
  vorsel::compose::ComposeRequest request;
  if (std::string error; !vorsel::compose::readComposeCommand(args, request, error)) {
    if (!error.empty()) std::fprintf(stderr, "vorsel-compose: %s\n", error.c_str());
    return usage();
  }
  using AtOnce = vorsel::compose::ComposeRequest::AtOnce;
  switch (request.at_once) {
    case AtOnce::kPatches:
      for (const auto& p : vorsel::compose::patchLibrary()) std::printf("%-12s %s\n", p.name, p.description);
      return 0;
    case AtOnce::kHelp:
      usage(stdout);
      return 0;
    case AtOnce::kVersion:
      std::puts("vorsel-compose " VORSEL_VERSION);
      return 0;
    case AtOnce::kNone:
      break;
  }
  const bool decompile = request.decompile, timeline = request.timeline;
  const std::string input = request.input;
  std::string output = request.output;
  if (input.empty()) return usage();
  if (output.empty() && !decompile) output = songNameFor(input);
  if (!timeline && !output.empty() && (output == input || vorsel::compose::sameFile(output, input))) {
    std::fprintf(stderr, "vorsel-compose: %s is the input itself; give the output another name with -o\n",
                 output.c_str());
    return 2;
  }
  // A device, a FIFO or a link at the output's name is refused before any work.
  if (const std::string problem = vorsel::compose::outputProblem(output); !timeline && !output.empty() && !problem.empty()) {
    std::fprintf(stderr, "vorsel-compose: %s\n", problem.c_str());
    return 2;
  }

  std::string bytes;
  if (!readFile(input, bytes)) {
    std::fprintf(stderr, "%s: cannot read it\n", input.c_str());
    return 1;
  }

  if (decompile) {
    auto result = vorsel::compose::decompileSong(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                                 std::filesystem::path(input).filename().string());
    if (!result.score) {
      std::fprintf(stderr, "%s\n", result.error.c_str());
      return 1;
    }
    if (output.empty()) {
      std::fputs(result.score->c_str(), stdout);
      return 0;
    }
    if (std::string error; !replaceFile(output, *result.score, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %s\n", output.c_str());
    return 0;
  }

  // A MIDI file given as a score would only give a screen of errors.
  if (bytes.compare(0, 4, "MThd") == 0) {
    std::fprintf(stderr, "vorsel-compose: %s is a MIDI file, not a score: vorsel-compose --from-midi %s makes a song of it\n",
                 input.c_str(), input.c_str());
    return 1;
  }
  auto result = vorsel::compose::compileScore(bytes, input);
  for (const auto& d : result.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
  if (!result.ok()) return 1;
  if (timeline) {
    // Score time, then the time the player keys the note on: the model of
    // its passes the MIDI bridge uses, pass by pass with every channel's
    // writes (the compiler's own estimate where the song has more notes
    // than one time through plays).
    std::map<int, std::vector<double>> played = vorsel::midi::keyOnTimes(result.compiled->song);
    std::map<int, size_t> next;
    std::printf("channel note score_ms player_ms\n");
    for (const auto& n : result.compiled->notes) {
      const std::vector<double>& times = played[n.channel];
      const size_t k = next[n.channel]++;
      std::printf("%d %s %.1f %.1f\n", n.channel, vorsel::compose::noteName(n.code, n.block).c_str(), n.score_ms,
                  k < times.size() ? times[k] : n.model_ms);
    }
    return 0;
  }
  std::vector<uint8_t> image = vorsel::buildSongFile(result.compiled->song);
  const std::string_view bytes_out(reinterpret_cast<const char*>(image.data()), image.size());
  if (std::string error; !replaceFile(output, bytes_out, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s\n", summary(output, *result.compiled).c_str());
  return 0;
}
