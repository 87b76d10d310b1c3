// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// vorsel-compose: a plain-text score to a .VSL song, and a song back to a
// score. Pure functions over text and bytes, so that tests and fuzzers can
// call them; files are read and written by the tool's main (files.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"

namespace vorsel::compose {

struct Location {
  int line = 0, column = 0;  // 1-based; 0 when not tied to a place in the text
};

struct Diagnostic {
  std::string file;
  Location at;
  std::string message;
  bool warning = false;
  // "file:line:column: error: message"
  std::string text() const;
};

// A built-in FM patch: the eight operator values in the file's order, and
// the feedback/connection value (register C0) a musical score writes at the
// start of the channel, or -1 for none.
struct Patch {
  const char* name;
  Instrument instrument;
  int16_t connection;
  const char* description;
};
std::span<const Patch> patchLibrary();
const Patch* findPatch(std::string_view name);

// A note as the compiler placed it: the time the score gives its key-on and
// the time the player is expected to reach it (at the default pass rate of
// 1000 per second and tempo factor 1), both from the start of playback.
struct PlacedNote {
  int channel;    // 1-based
  int16_t code;   // NoteTable code
  int16_t block;  // the block it plays in
  double score_ms;
  double model_ms;
  Location at;
};

struct Compiled {
  SongFile song;
  std::vector<PlacedNote> notes;  // in channel order, then time order
  // When the song starts again at its first 'end', -1 without one: the score's
  // time in a musical score, the time the player reaches it in an exact one.
  double end_ms = -1;
};

struct CompileResult {
  std::optional<Compiled> compiled;  // empty when there is an error
  std::vector<Diagnostic> diagnostics;
  bool ok() const { return compiled.has_value(); }
};

CompileResult compileScore(std::string_view text, const std::string& file_name);

struct DecompileResult {
  std::optional<std::string> score;
  std::string error;  // when score is empty
};

// An "exact" score, entry for entry, that compiles to the same loaded song;
// for files this compiler wrote, to the same bytes. What a score cannot say
// about the file is noted in comments at its top.
DecompileResult decompileSong(const std::vector<uint8_t>& image, const std::string& file_name);

// The scientific name of a note code in a block ("C#4"; a "C" belongs to the
// octave above its block), or the bare letter when the block is outside 0-7.
std::string noteName(int16_t code, int block);

}  // namespace vorsel::compose
