// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The command line: vorsel [OPTIONS] [--] [SONG ...]
// Words that are not options, joined by single blanks, are the command tail.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "captures/audio_file.h"
#include "machine/synth.h"

namespace vorsel {

struct MachineConfig;
namespace options {
struct Option;
}

struct Options {
  bool headless = false;
  std::optional<double> seconds;
  int loops = 0;              // headless: end after this many end-of-song restarts; 0: no such end
  double fade_seconds = 0.0;  // headless: fade the audio out over the run's last seconds; 0: none
  double start_seconds = 0.0;  // headless: the audio output and the stems begin at this time of the run
  std::optional<double> gain_db;  // headless: a gain on the exported audio
  std::string script_path;
  int pass_rate = 1000;
  std::string io_log_path, screenshot_path;
  std::string audio_path;       // headless: --audio (format by extension) or --wav
  std::string audio_option = "--wav";  // the one that named it, for messages
  AudioEncoding audio;          // its format and quality
  std::string vgm_path, dro_path, midi_path, stems_dir;  // headless exports of the run
  AudioEncoding stems;          // the stems' format (--stems-format) and quality
  bool audio_quality_given = false;
  OplCore opl_core = OplCore::Nuked;
  CardModel card_model = kDefaultCard;
  bool bios_clock = false;  // --clock bios: the program reads the BIOS tick count
  uint16_t card_base = 0x220;
  bool card_present = true, mouse_present = true;
  int scale = 0;  // 0: the largest that fits the desktop
  bool fullscreen = false;
  bool allow_shell = false;  // headless: FILE, DOS Shell may start the user's shell
  bool help = false, version = false;
  // headless: a song named that cannot be loaded does not fail the run
  bool allow_missing_song = false;
  std::string command_tail;
};

// False with a message naming the bad option or value.
bool parseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);
// --help's text: the usage line and one line an option, from the table that
// parseCommandLine reads with.
const char* usageText();
// That table: every option of the player, in --help's order.
std::span<const options::Option* const> playerOptionTable();
// The machine the options describe (machine/virtual_pc.h).
MachineConfig machineConfigFor(const Options& options);

}  // namespace vorsel
