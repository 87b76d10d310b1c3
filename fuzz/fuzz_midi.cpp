// SPDX-License-Identifier: LGPL-2.1-or-later
// The MIDI reader and importer over any bytes: a file is read or refused
// with a reason; what is read imports or says why; an imported score, its
// voices shared out by role and thinned to the song's rows when too long,
// always compiles into a song the player loads (each song of a piece split
// into several, its voices shared out among its own notes, which together
// hold every note kept); and a song exported to
// MIDI reads back with its notes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "song/song.h"
#include "tools/compose/compose.h"
#include "tools/midi/midi_export.h"
#include "tools/midi/midi_import.h"

using namespace vorsel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const midi::ReadResult read = midi::readFile(std::span<const uint8_t>(data, size));
  if (!read.file) {
    FUZZ_CHECK(!read.error.empty(), "a refusal says why");
    return 0;
  }
  for (const midi::Track& t : read.file->tracks)
    for (size_t k = 1; k < t.events.size(); ++k) FUZZ_CHECK(t.events[k - 1].tick <= t.events[k].tick, "ticks rise");

  midi::ImportOptions options;
  options.percussion = size % 2 == 1;
  options.voices = int(size % 4);
  options.split = size % 3 == 0;
  const midi::ImportResult imported = midi::importMidi(*read.file, options);
  if (!imported.score) {
    FUZZ_CHECK(!imported.error.empty(), "an import that fails says why");
    return 0;
  }
  // The compiler models the player pass by pass: long songs are slow to
  // compile and add nothing here.
  if (imported.end_cs > 20 * 60 * 100) return 0;
  if (!imported.songs.empty()) {
    FUZZ_CHECK(options.split && imported.songs.size() >= 2, "only --split writes several songs");
    size_t notes = 0;
    long long start_cs = 0;
    for (const midi::SplitSong& song : imported.songs) {
      FUZZ_CHECK(song.start_cs == start_cs && song.end_cs >= song.start_cs, "each song starts where the last ended");
      const compose::CompileResult part = compose::compileScore(song.score, "fuzz.mid");
      FUZZ_CHECK(part.ok(), "each song of a split piece compiles");
      SongFile loaded;
      FUZZ_CHECK(parseSongFile(buildSongFile(part.compiled->song), loaded) == 0, "each song loads");
      FUZZ_CHECK(loaded.channelCount <= midi::kSongVoices, "each song's voices shared out within nine");
      notes += song.notes;
      start_cs = song.end_cs;
    }
    FUZZ_CHECK(start_cs == imported.end_cs, "the songs last the whole piece");
    FUZZ_CHECK(notes == imported.notes_kept, "every note kept is in one of the songs");
    return 0;
  }
  // Every imported score fits its song: thinned if need be, never refused
  // for its rows.
  const compose::CompileResult compiled = compose::compileScore(*imported.score, "fuzz.mid");
  FUZZ_CHECK(compiled.ok(), "an imported score compiles");
  FUZZ_CHECK(imported.notes_kept <= imported.notes_taken, "no more notes kept than taken");
  const std::vector<uint8_t> image = buildSongFile(compiled.compiled->song);
  SongFile loaded;
  FUZZ_CHECK(parseSongFile(image, loaded) == 0, "the import is a song the player loads");
  FUZZ_CHECK(loaded.channelCount <= midi::kSongVoices, "at most nine voices");

  const midi::ExportResult exported = midi::exportSong(image, "FUZZ.VSL");
  FUZZ_CHECK(exported.error.empty(), "a song exports");
  const midi::ReadResult back = midi::readFile(exported.bytes);
  FUZZ_CHECK(back.file && back.warnings.empty(), "the export reads back cleanly");
  FUZZ_CHECK(back.file->tracks.size() == size_t(loaded.channelCount) + 1, "a track for each channel");
  return 0;
}
