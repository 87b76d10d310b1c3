// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/midi/midi_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "options/option_parser.h"
#include "tools/compose/compose.h"
#include "tools/compose/files.h"
#include "tools/midi/midi_export.h"
#include "tools/midi/midi_import.h"
#include "tools/midi/song_playback.h"

namespace vorsel::midi {

// Printed by runMidiCommand below an error line and "usage:", hence the lines' own indentation and
// final newline. The header's extern declaration gives this constant external linkage; without it
// a const at namespace scope would be visible in this source alone.
const char* const kMidiUsage =
    "       vorsel-compose --from-midi SONG.mid [-o SONG.VSL] [--score] [--channels LIST] [--tracks LIST]\n"
    "                      [--voices N | --voices CH=N,...] [--percussion] [--patch CH=NAME,...]\n"
    "                      [--split]\n"
    "       vorsel-compose --to-midi SONG.VSL [-o SONG.mid]\n";

namespace {

namespace fs = std::filesystem;

// Numbers low to high separated by commas; false (with the reason) for
// anything else.
bool numbers(const std::string& option, const std::string& list, int low, int high, std::vector<int>& out,
             std::string& error) {
  // The result replaces whatever the caller had, so giving a list option again does not add to the
  // earlier list.
  out.clear();
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    // The empty test is needed because strtol reads nothing as 0 and stops at the terminator,
    // which would pass where low is 0. Text such as "3x" leaves end on the x. A number too big for
    // long comes back as the largest long and fails the range test.
    if (item.empty() || *end != '\0' || n < low || n > high) break;
    out.push_back(int(n));
  }
  // A bad item ends the loop early, so success is judged by count: "1,2,3" has two commas and must
  // give three numbers, while "1,x,3" gives one. getline yields no item after a last comma, so
  // "1,2," is refused as well. Testing out first also keeps back() from being called on an empty
  // list.
  if (!out.empty() && list.back() != ',' && int(out.size()) == 1 + int(std::count(list.begin(), list.end(), ',')))
    return true;
  error = option + " takes numbers " + std::to_string(low) + " to " + std::to_string(high) +
          " separated by commas, not '" + list + "'";
  return false;
}

// "CH=VALUE,CH=VALUE", channels 1 to 16.
bool assignments(const std::string& option, const std::string& list, std::map<int, std::string>& out,
                 std::string& error) {
  // Adds to the map without clearing it, and a channel named again takes the later value. Values
  // cannot hold a comma, since the list is cut at commas first.
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    // The cut is at the first '=', so any further one belongs to the value. An empty value is
    // refused here; an empty channel, as in "=piano", is refused by numbers below.
    const size_t eq = item.find('=');
    std::vector<int> channel;
    if (eq == std::string::npos || eq + 1 == item.size()) {
      error = option + " takes CHANNEL=VALUE pairs separated by commas, not '" + list + "'";
      return false;
    }
    // The item holds no comma, so success means exactly one number and channel[0] exists.
    if (!numbers(option + "'s channel", item.substr(0, eq), 1, 16, channel, error)) return false;
    out[channel[0]] = item.substr(eq + 1);
  }
  return true;
}

// Reads the whole file with no limit; toMidi uses it for songs, while fromMidi uses the overload
// with a limit.
bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// A file larger than the reader takes is read only as far as its limit
// and one byte more, so the reader refuses it without holding all of it.
bool readBytes(const std::string& path, std::vector<uint8_t>& out, size_t most) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(most + 1);
  // A file shorter than the buffer sets the stream's eof and fail bits but not bad, so a short
  // read still counts as success. gcount then gives the true size: a 100-byte file leaves 100
  // bytes, and one over the limit leaves most + 1.
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
  out.resize(size_t(in.gcount()));
  // The buffer was allocated for the largest file, so a small one gives the spare memory back.
  out.shrink_to_fit();
  return !in.bad();
}

// The output, never over the input (compose::replaceFile says how it is
// written).
bool writeOutput(const std::string& path, const std::string& input, const std::vector<uint8_t>& bytes,
                 std::string& error) {
  // Compared before anything is written, so that a name given with -o that leads back to the input
  // ends in an error with the input intact.
  if (compose::sameFile(path, input)) {
    error = path + ": is the input; choose another name with -o";
    return false;
  }
  return compose::replaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              error);
}

// SONG.mid gives SONG.VSL (or song.vsl); with the extension given.
std::string outputFor(const std::string& input, const char* upper, const char* lower) {
  // The extension follows the case of the stem: one small letter is enough for the lower form, so
  // "Song.mid" gives "Song.vsl", while "SONG7.mid" gives "SONG7.VSL". The cast to uint8_t keeps
  // islower defined for bytes above 127. Callers that want one fixed extension pass it twice.
  const fs::path p(input);
  const std::string stem = p.stem().string();
  bool small = false;
  for (char ch : stem) small = small || std::islower(uint8_t(ch));
  return (p.parent_path() / (stem + (small ? lower : upper))).string();
}

// Finishes a line that the caller has begun and left open on standard output; the newline is
// printed whether or not notes were dropped.
void printDropped(const ImportResult& imported) {
  if (imported.notes_kept < imported.notes_taken)
    std::printf("; dropped: %zu of %zu notes", imported.notes_taken - imported.notes_kept, imported.notes_taken);
  std::printf("\n");
}

// NAME.VSL's k-th song: NAMEk.VSL.
std::string numbered(const std::string& path, size_t k) {
  // The number goes between stem and extension, so "out/SONG.VSL" with k = 2 becomes
  // "out/SONG2.VSL".
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + std::to_string(k) + p.extension().string())).string();
}

// The songs of a split piece, written as a set: every one or none.
int writeSplit(const std::string& input, const std::string& output, bool score_out, const ImportResult& imported) {
  // Works in three passes: compile every part, check every output name, then hand all files to
  // replaceFiles in one call. A failure in the first two passes returns before any file is
  // touched.
  std::vector<std::vector<uint8_t>> images;
  std::vector<const SongFile*> songs;
  std::vector<compose::CompileResult> compiled;
  compiled.reserve(imported.songs.size());
  for (const SplitSong& part : imported.songs) {
    // Compiled even when the score text is what gets written: this proves that the score compiles,
    // and the closing lines take their channel and row counts from the result.
    compiled.push_back(compose::compileScore(part.score, input));
    for (const compose::Diagnostic& d : compiled.back().diagnostics)
      if (!d.warning) std::fprintf(stderr, "%s: error: %s\n", input.c_str(), d.message.c_str());
    if (!compiled.back().ok()) return 1;
    images.push_back(score_out ? std::vector<uint8_t>(part.score.begin(), part.score.end())
                               : buildSongFile(compiled.back().compiled->song));
  }
  std::vector<compose::FileToWrite> files;
  for (size_t k = 0; k < images.size(); ++k) {
    const std::string name = numbered(output, k + 1);
    // Each numbered name has to be checked here, because runMidiCommand has seen only the name
    // without a number.
    if (compose::sameFile(name, input)) {
      std::fprintf(stderr, "%s: is the input; choose another name with -o\n", name.c_str());
      return 1;
    }
    if (const std::string problem = compose::outputProblem(name); !problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return 1;
    }
    // The view points into images, so images must not change or go away until replaceFiles has
    // returned. All of them are in place before this loop starts.
    files.push_back({name, std::string_view(reinterpret_cast<const char*>(images[k].data()), images[k].size())});
  }
  if (std::string error; !compose::replaceFiles(files, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (size_t k = 0; k < files.size(); ++k) {
    const SongFile& song = compiled[k].compiled->song;
    const SplitSong& part = imported.songs[k];
    // end_bar is the bar after the last one, hence the minus one: first_bar 1 and end_bar 9 print
    // "bars 1 to 8". Times are in hundredths of a second, so a part from 1200 to 2550 prints as
    // 13.50 s.
    std::printf("wrote %s: %d channel%s, %d rows, %.2f s, bars %llu to %llu from %.2f s", files[k].path.c_str(),
                int(song.channelCount), song.channelCount == 1 ? "" : "s", int(song.notesPerChannel),
                double(part.end_cs - part.start_cs) / 100.0, (unsigned long long)part.first_bar,
                (unsigned long long)part.end_bar - 1, double(part.start_cs) / 100.0);
    // The last song's line stays open, as printDropped adds the count of dropped notes for the
    // whole piece and ends it.
    if (k + 1 < files.size()) std::printf("\n");
  }
  printDropped(imported);
  return 0;
}

// Takes the file through readFile, importMidi and compileScore, each stage reporting on standard
// error and returning 1 on failure. Only then is the output written, so a failed conversion leaves
// an existing output file as it was.
int fromMidi(const std::string& input, std::string output, bool score_out, ImportOptions options) {
  std::vector<uint8_t> bytes;
  if (!readBytes(input, bytes, kLargestFileBytes)) {
    std::fprintf(stderr, "%s: cannot read it\n", input.c_str());
    return 1;
  }
  const ReadResult read = readFile(bytes);
  // Warnings are printed before the result is tested, so they appear even when the file is then
  // refused.
  for (const std::string& w : read.warnings) std::fprintf(stderr, "%s: %s\n", input.c_str(), w.c_str());
  if (!read.file) {
    std::fprintf(stderr, "%s: error: %s\n", input.c_str(), read.error.c_str());
    return 1;
  }
  options.source_name = fs::path(input).filename().string();
  const ImportResult imported = importMidi(*read.file, options);
  for (const std::string& line : imported.report) std::fprintf(stderr, "%s: %s\n", input.c_str(), line.c_str());
  if (!imported.score) {
    std::fprintf(stderr, "%s: error: %s\n", input.c_str(), imported.error.c_str());
    return 1;
  }
  // This comes after the score test, so a split import needs its score set too. From here
  // writeSplit does the compiling, writing and reporting.
  if (!imported.songs.empty()) return writeSplit(input, output, score_out, imported);
  // Runs for --score as well, so a score that does not compile is never written out.
  const compose::CompileResult compiled = compose::compileScore(*imported.score, input);
  for (const compose::Diagnostic& d : compiled.diagnostics)
    if (!d.warning) std::fprintf(stderr, "%s: error: %s\n", input.c_str(), d.message.c_str());
  if (!compiled.ok()) return 1;
  std::vector<uint8_t> out;
  if (score_out) {
    // The default names here and below match those chosen in runMidiCommand, which checks the name
    // before calling; a change to one needs the same change in the other.
    if (output.empty()) output = outputFor(input, ".vsc", ".vsc");
    out.assign(imported.score->begin(), imported.score->end());
  } else {
    if (output.empty()) output = outputFor(input, ".VSL", ".vsl");
    out = buildSongFile(compiled.compiled->song);
  }
  std::string error;
  if (!writeOutput(output, input, out, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // As the compiler says it: what was written, and what gave way.
  const SongFile& song = compiled.compiled->song;
  // The length is the importer's end_cs in hundredths of a second, so 1234 prints as 12.34 s;
  // channels and rows come from the compiled song.
  std::printf("wrote %s: %d channel%s, %d rows, %.2f s", output.c_str(), int(song.channelCount),
              song.channelCount == 1 ? "" : "s", int(song.notesPerChannel), double(imported.end_cs) / 100.0);
  printDropped(imported);
  return 0;
}

// Success prints nothing, unlike fromMidi. An empty error string from exportSong is what marks its
// bytes as good.
int toMidi(const std::string& input, std::string output) {
  std::vector<uint8_t> bytes;
  if (!readBytes(input, bytes)) {
    std::fprintf(stderr, "%s: cannot read it\n", input.c_str());
    return 1;
  }
  const ExportResult exported = exportSong(bytes, fs::path(input).filename().string());
  if (!exported.error.empty()) {
    std::fprintf(stderr, "%s: error: %s\n", input.c_str(), exported.error.c_str());
    return 1;
  }
  if (output.empty()) output = outputFor(input, ".mid", ".mid");
  std::string error;
  if (!writeOutput(output, input, exported.bytes, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

namespace {

// Filled by the apply functions as parse meets the options. from is the exception: runMidiCommand
// sets it beforehand, since parse needs it to tell which options are allowed.
struct Request {
  bool from = false, score_out = false;
  std::string input, output;
  ImportOptions options;
};

// Empty: taken; else the reason it is not.
using Apply = std::function<std::string(Request&, const std::string& name, const std::string& value)>;

// One row ties an option's spelling to its effect. The table is addressed by index, so the list
// made from it must keep its order.
struct MidiOption {
  options::Option option;
  bool from_only;  // an option of --from-midi alone
  Apply apply;
};

// Gives the apply functions a std::string to return on success, so that their return statements
// deduce one type. They use it after a comma operator: the assignment runs first, then the empty
// reason is returned.
std::string noError() { return {}; }

// The help is the usage's lines, so no option has a line of its own here.
const MidiOption kMidiOptions[] = {
    {{"--from-midi", "MIDI", ""}, false,
     [](Request& r, const std::string&, const std::string& value) {
       if (!r.input.empty()) return std::string("--from-midi and --to-midi take one song, once");
       return r.input = value, noError();
     }},
    {{"--to-midi", "SONG", ""}, false,
     [](Request& r, const std::string&, const std::string& value) {
       if (!r.input.empty()) return std::string("--from-midi and --to-midi take one song, once");
       return r.input = value, noError();
     }},
    {{"-o", "FILE", ""}, false,
     [](Request& r, const std::string&, const std::string& value) {
       if (!r.output.empty()) return std::string("-o is given twice; give one output");
       return r.output = value, noError();
     }},
    {{"--score", "", ""}, true, [](Request& r, const std::string&, const std::string&) { return r.score_out = true, noError(); }},
    {{"--channels", "LIST", ""}, true,
     [](Request& r, const std::string& name, const std::string& value) {
       std::string error;
       return numbers(name, value, 1, 16, r.options.channels, error) ? noError() : error;
     }},
    {{"--tracks", "LIST", ""}, true,
     [](Request& r, const std::string& name, const std::string& value) {
       std::string error;
       return numbers(name, value, 1, 65535, r.options.tracks, error) ? noError() : error;
     }},
    {{"--voices", "N", ""}, true,
     [](Request& r, const std::string& name, const std::string& value) {
       std::string error;
       std::vector<int> list;
       // An '=' anywhere selects the per-channel form, so "4,1=2" is read as pairs and refused for
       // its "4". The single total starts at 1, whereas a channel's own count may be 0.
       if (value.find('=') == std::string::npos) {
         if (!numbers(name, value, 1, kSongVoices, list, error) || list.size() != 1) return error;
         return r.options.voices = list[0], noError();
       }
       std::map<int, std::string> pairs;
       if (!assignments(name, value, pairs, error)) return error;
       for (const auto& [channel, n] : pairs) {
         if (!numbers(name, n, 0, kSongVoices, list, error) || list.size() != 1) return error;
         r.options.channel_voices[channel] = list[0];
       }
       return noError();
     }},
    {{"--percussion", "", ""}, true,
     [](Request& r, const std::string&, const std::string&) { return r.options.percussion = true, noError(); }},
    {{"--patch", "CH=NAME,...", ""}, true,
     [](Request& r, const std::string& name, const std::string& value) {
       std::string error;
       std::map<int, std::string> pairs;
       if (!assignments(name, value, pairs, error)) return error;
       // Names are stored as typed, with no check here that such a patch exists.
       for (const auto& [channel, patch] : pairs) r.options.patches[channel] = patch;
       return noError();
     }},
    {{"--split", "", ""}, true, [](Request& r, const std::string&, const std::string&) { return r.options.split = true, noError(); }},
};

// Built on the first call and kept for the life of the program, which the span returned by
// midiOptionTable relies on.
const std::vector<const options::Option*>& midiOptions() {
  static const std::vector<const options::Option*> list = options::optionsOf(kMidiOptions);
  return list;
}

// The arguments of --from-midi or --to-midi; false with the reason.
bool parse(const std::vector<std::string>& args, Request& r, std::string& error) {
  const std::string command = r.from ? "--from-midi" : "--to-midi";
  // Any word beginning with '-' is an option: no "--", no "NAME=VALUE".
  const options::Spelling spelling{"-", false, false};
  // Returns the reason an option may not be used with this command, or an empty string. For
  // example, --score together with --to-midi is turned down here.
  const auto met = [&](size_t index) {
    const MidiOption& entry = kMidiOptions[index];
    return !r.from && entry.from_only ? "'" + std::string(entry.option.name) + "' is not an option of --to-midi" : "";
  };
  const auto apply = [&](size_t index, const std::string& value) {
    return kMidiOptions[index].apply(r, std::string(kMidiOptions[index].option.name), value);
  };
  std::vector<std::string> words;
  // The tests below match the parser's wording, so rewording its messages would let them through
  // unchanged. "unknown option --foo" becomes "'--foo' is not an option of --to-midi", and "option
  // -o needs a value" becomes "-o needs a value". The size test comes before compare because the
  // subtraction would wrap round on a shorter message.
  if (!options::readWords(midiOptions(), spelling, args, met, apply, words, error)) {
    // The parser's own reasons, as this command has always said them.
    if (error.rfind("unknown option ", 0) == 0)
      error = "'" + error.substr(std::string("unknown option ").size()) + "' is not an option of " + command;
    else if (const std::string needs = " needs a value";
             error.rfind("option ", 0) == 0 && error.size() > needs.size() &&
             error.compare(error.size() - needs.size(), needs.size(), needs) == 0)
      error = error.substr(std::string("option ").size());
    return false;
  }
  // Words left over belong to no option, and neither command takes any; the first one is named in
  // the error.
  if (!words.empty()) return error = "'" + words.front() + "' is not an option of " + command, false;
  return true;
}

}  // namespace

std::span<const options::Option* const> midiOptionTable() { return midiOptions(); }

// Exit statuses: 2 for bad arguments or an unusable output name, otherwise the conversion's own 0
// or 1. nullopt means neither command word was among the arguments, and nothing has been printed.
std::optional<int> runMidiCommand(const std::vector<std::string>& args) {
  const long from = std::count(args.begin(), args.end(), "--from-midi");
  const long to = std::count(args.begin(), args.end(), "--to-midi");
  if (from + to == 0) return std::nullopt;
  Request r;
  r.from = from > 0;
  std::string error;
  if (from + to > 1) error = "--from-midi and --to-midi take one song, once";
  // parse is skipped once error is set, so the message about two songs is not overwritten.
  if (!error.empty() || !parse(args, r, error)) {
    std::fprintf(stderr, "vorsel-compose: %s\nusage:\n%s", error.c_str(), kMidiUsage);
    return 2;
  }
  // The output's name is checked before any work: a device, a FIFO or a link
  // there is refused, never replaced.
  if (r.output.empty() && !r.input.empty())
    r.output = !r.from ? outputFor(r.input, ".mid", ".mid")
               : r.score_out ? outputFor(r.input, ".vsc", ".vsc")
                             : outputFor(r.input, ".VSL", ".vsl");
  // With --split this checks the name without a number; writeSplit checks the numbered ones once
  // it knows how many there are.
  if (const std::string problem = compose::outputProblem(r.output); !problem.empty()) {
    std::fprintf(stderr, "vorsel-compose: %s\n", problem.c_str());
    return 2;
  }
  return r.from ? fromMidi(r.input, r.output, r.score_out, r.options) : toMidi(r.input, r.output);
}

// A channel without notes gets no entry in the map, so look it up with find or at a default. Times
// keep the order in which playOnce lists the notes.
std::map<int, std::vector<double>> keyOnTimes(const SongFile& song) {
  std::map<int, std::vector<double>> out;
  for (const PlayedNote& n : playOnce(song).notes) out[n.channel].push_back(n.on_ms);
  return out;
}

}  // namespace vorsel::midi
