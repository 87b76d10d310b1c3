// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "machine/virtual_pc.h"
#include "options/option_parser.h"

namespace vorsel {

namespace {

// Takes the whole text or nothing: "12x" stops strtol at the x, and a value too large for long
// sets errno. strtol would skip leading blanks, so a text that begins with one is refused
// separately. A sign is accepted, which leaves the range to the caller.
bool parseInt(const std::string& text, int base, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, base);
  return errno == 0 && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

// Beyond it the run's microseconds and frames would overflow; it is also
// the latest time a script may name.
constexpr double kMaxSeconds = 1e9;

// strtod also reads "inf" and "nan" and turns an overflow into infinity; isfinite refuses all
// three, so callers need to test only their own range. Exponents are fine: "1e3" is 1000.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

// Zero is refused here, which is why --start, where 0 is valid, calls parseNumber and tests its
// range itself.
bool parseSeconds(const std::string& text, double& value) {
  return parseNumber(text, value) && value > 0 && value <= kMaxSeconds;
}

// A gain in dB, -60 to +20.
bool parseDecibels(const std::string& text, double& value) {
  return parseNumber(text, value) && value >= -60 && value <= 20;
}

// One option of the player: its name, value and help line, whether only a
// headless run takes it, whether it names a file (given once), and what it
// does to the options; a non-empty text is the usage error.
struct PlayerOption {
  options::Option option;
  // Checked only after all words are read, so --headless may stand after the options that need it.
  bool headless_only;
  const char* names;  // "file" or "directory": it may be given once; nullptr: no such rule
  // The name is passed in so that one function can serve several options, as audioOutput does for
  // --audio and --wav.
  std::string (*apply)(Options& o, const std::string& name, const std::string& value);
};

// For --loops 0 this gives: bad value '0' for --loops: expected a whole number from 1 to 1000000.
std::string badValue(const std::string& name, const std::string& value, const std::string& expected) {
  return "bad value '" + value + "' for " + name + ": expected " + expected;
}

// A value that only has to be there: a file's or a directory's name.
std::string named(std::string& target, const std::string& name, const std::string& value, const char* what) {
  if (value.empty()) return badValue(name, value, what);
  target = value;
  return "";
}

// --wav fixes the format whatever the name ends in, so "--wav a.flac" writes WAV data; --audio
// takes the format from the ending and refuses one it doesn't know.
std::string audioOutput(Options& o, const std::string& name, const std::string& value) {
  if (value.empty()) return badValue(name, value, "a file name");
  const std::optional<AudioFormat> format = name == "--wav" ? AudioFormat::Wav : audioFormatForPath(value);
  if (!format) return badValue(name, value, "a file name ending in " + audioExtensionList());
  // The run has one audio output; the later of two would silently win.
  if (!o.audio_path.empty() && o.audio_option != name) return "--audio and --wav both name the audio output; give one";
  o.audio_path = value;
  // Kept so that a later --audio or --wav can tell that the other option has already named the
  // output.
  o.audio_option = name;
  o.audio.format = *format;
  return "";
}

using S = const std::string&;
constexpr const char* kSecondsExpected = "a positive number of seconds, at most 1000000000";

// The order is --help's.
const PlayerOption kPlayerOptions[] = {
    {{"--headless", "", "run without window and audio device, on the virtual clock"}, false, nullptr,
     [](Options& o, S, S) { return o.headless = true, std::string(); }},
    {{"--seconds", "S", "headless: stop when the virtual clock reaches S"}, true, nullptr,
     [](Options& o, S name, S value) {
       // Parsed into a local, so a refused value never reaches the options; the other numeric
       // entries do the same.
       double s;
       if (!parseSeconds(value, s)) return badValue(name, value, kSecondsExpected);
       // The comma stores the value and then returns the empty string that means no error. The
       // other entries use the same form.
       return o.seconds = s, std::string();
     }},
    {{"--loops", "N", "headless: end after the song's N-th restart (--seconds still bounds)"}, true, nullptr,
     [](Options& o, S name, S value) {
       long n;
       // The upper bound keeps the value well within int for the cast below. Only plain digits do:
       // "1e3" is refused, as strtol stops at the e.
       if (!parseInt(value, 10, n) || n < 1 || n > 1000000) return badValue(name, value, "a whole number from 1 to 1000000");
       return o.loops = int(n), std::string();
     }},
    {{"--fade", "S", "headless: fade the audio out over the last S seconds of the run"}, true, nullptr,
     [](Options& o, S name, S value) {
       double s;
       if (!parseSeconds(value, s)) return badValue(name, value, kSecondsExpected);
       return o.fade_seconds = s, std::string();
     }},
    {{"--start", "S", "headless: begin the audio (--audio, --wav) and --stems at S seconds of the run"}, true, nullptr,
     [](Options& o, S name, S value) {
       double s;
       // Only the fixed range is tested here. Whether the start lies before --seconds must wait
       // until both options are known, at the end of parseCommandLine.
       if (!parseNumber(value, s) || s < 0 || s > kMaxSeconds)
         return badValue(name, value, "a number of seconds from 0 to 1000000000");
       return o.start_seconds = s, std::string();
     }},
    {{"--gain", "DB", "headless: a gain on the audio of --audio (or --wav) and --stems, -60 to 20 dB"}, true, nullptr,
     [](Options& o, S name, S value) {
       double db;
       if (!parseDecibels(value, db)) return badValue(name, value, "a number of dB from -60 to 20");
       return o.gain_db = db, std::string();
     }},
    {{"--script", "FILE", "headless: scripted input and captures"}, true, "file",
     [](Options& o, S name, S value) { return named(o.script_path, name, value, "a file name"); }},
    {{"--pass-rate", "N", "input polls per second, 100 to 100000 (default 1000)"}, false, nullptr,
     [](Options& o, S name, S value) {
       long n;
       if (!parseInt(value, 10, n) || n < 100 || n > 100000) return badValue(name, value, "a whole number from 100 to 100000");
       return o.pass_rate = int(n), std::string();
     }},
    {{"--io-log", "FILE", "write every completed write to the card, as CSV"}, false, "file",
     [](Options& o, S name, S value) { return named(o.io_log_path, name, value, "a file name"); }},
    {{"--audio", "FILE", "headless: write the audio output, as .wav, .flac, .ogg, .opus or .mp3"}, true, "file",
     audioOutput},
    {{"--wav", "FILE", "headless: write the audio output as WAV (16-bit stereo, 44100 Hz)"}, true, "file", audioOutput},
    {{"--audio-quality", "Q", "FLAC above 0.5 by libFLAC; the lossy formats' quality; 0 to 1 (default 0.5)"}, true,
     nullptr,
     [](Options& o, S name, S value) {
       double q;
       if (!parseNumber(value, q) || q < 0 || q > 1) return badValue(name, value, "a number from 0 to 1");
       // One quality serves both the mix and the stems; whether either format has a use for it is
       // checked once all options are read.
       o.audio.quality = o.stems.quality = q;
       // The flag is needed because a given 0.5 looks the same as the default.
       return o.audio_quality_given = true, std::string();
     }},
    {{"--screenshot", "FILE", "headless: write the screen as PNG when the run ends"}, true, "file",
     [](Options& o, S name, S value) { return named(o.screenshot_path, name, value, "a file name"); }},
    {{"--vgm", "FILE", "headless: write the FM register stream as a VGM file"}, true, "file",
     [](Options& o, S name, S value) { return named(o.vgm_path, name, value, "a file name"); }},
    {{"--dro", "FILE", "headless: write the FM register stream as a DOSBox raw OPL capture"}, true, "file",
     [](Options& o, S name, S value) { return named(o.dro_path, name, value, "a file name"); }},
    {{"--midi", "FILE", "headless: write the notes the chip played as a Standard MIDI File"}, true, "file",
     [](Options& o, S name, S value) { return named(o.midi_path, name, value, "a file name"); }},
    {{"--stems", "DIR", "headless: write one audio file per song channel into DIR"}, true, "directory",
     [](Options& o, S name, S value) { return named(o.stems_dir, name, value, "a directory name"); }},
    {{"--stems-format", "EXT", "the stems' format: wav (default), flac, ogg, opus or mp3"}, true, nullptr,
     [](Options& o, S name, S value) {
       const std::optional<AudioFormat> format = audioFormatForExtension(value);
       if (!format) return badValue(name, value, "wav, flac, ogg, opus or mp3");
       return o.stems.format = *format, std::string();
     }},
    {{"--card", "MODEL", "sb2 (Sound Blaster 2.0, OPL2), sbpro (Pro, OPL2) or sb16 (16, OPL3; default)"}, false, nullptr,
     [](Options& o, S name, S value) {
       return parseCardModel(value, o.card_model) ? std::string() : badValue(name, value, cardModelChoices());
     }},
    {{"--opl", "CORE", "the emulator that renders the card's chip: nuked (default), ym3812 or dosbox"}, false, nullptr,
     [](Options& o, S name, S value) {
       return parseOplCore(value, o.opl_core) ? std::string() : badValue(name, value, oplCoreChoices());
     }},
    {{"--clock", "KIND", "the time of day the program reads: fine (default) or bios (18.2 Hz ticks)"}, false, nullptr,
     [](Options& o, S name, S value) {
       if (value != "fine" && value != "bios") return badValue(name, value, "fine or bios");
       // Assigns the result of the comparison: true for "bios", false for "fine", so a later
       // --clock fine undoes an earlier bios.
       return o.bios_clock = value == "bios", std::string();
     }},
    {{"--card-base", "HEX", "sound card base, 210 to 280 in steps of 10 (default 220)"}, false, nullptr,
     [](Options& o, S name, S value) {
       long n;
       // Read in base 16, so "220" means 0x220, and strtol also takes "0x220". The remainder test
       // refuses bases between the steps, such as 225.
       if (!parseInt(value, 16, n) || n < 0x210 || n > 0x280 || n % 0x10 != 0)
         return badValue(name, value, "210, 220, ... or 280 (hexadecimal)");
       return o.card_base = uint16_t(n), std::string();
     }},
    {{"--no-card", "", "run without a sound card"}, false, nullptr,
     [](Options& o, S, S) { return o.card_present = false, std::string(); }},
    {{"--no-mouse", "", "run without a mouse driver"}, false, nullptr,
     [](Options& o, S, S) { return o.mouse_present = false, std::string(); }},
    {{"--scale", "N", "window size as a whole multiple of 640x480"}, false, nullptr,
     [](Options& o, S name, S value) {
       long n;
       if (!parseInt(value, 10, n) || n < 1 || n > 16) return badValue(name, value, "a whole number from 1 to 16");
       return o.scale = int(n), std::string();
     }},
    {{"--fullscreen", "", "start in full screen (Alt+Enter toggles)"}, false, nullptr,
     [](Options& o, S, S) { return o.fullscreen = true, std::string(); }},
    {{"--allow-shell", "", "headless: let FILE, DOS Shell start the user's real shell"}, true, nullptr,
     [](Options& o, S, S) { return o.allow_shell = true, std::string(); }},
    {{"--allow-missing-song", "", "headless: status 0 even when the song named cannot be loaded"}, true, nullptr,
     [](Options& o, S, S) { return o.allow_missing_song = true, std::string(); }},
    {{"--help", "", "this text; the version", "--help, -h, --version"}, false, nullptr,
     [](Options& o, S, S) { return o.help = true, std::string(); }},
    // The one short option: what anyone tries first for help.
    {{"-h", "", ""}, false, nullptr, [](Options& o, S, S) { return o.help = true, std::string(); }},
    {{"--version", "", ""}, false, nullptr, [](Options& o, S, S) { return o.version = true, std::string(); }},
};

// Built on the first call and kept for the rest of the run. Its order must be that of
// kPlayerOptions, because parseCommandLine uses the indices it gets back from the parser on that
// table.
const std::vector<const options::Option*>& playerOptions() {
  static const std::vector<const options::Option*> list = options::optionsOf(kPlayerOptions);
  return list;
}

}  // namespace

// The span only points into the static list, so it stays valid after the call.
std::span<const options::Option* const> playerOptionTable() { return playerOptions(); }

// The string is static because the caller gets a bare pointer into it.
const char* usageText() {
  static const std::string text = "usage: vorsel [OPTIONS] [--] [SONG ...]\n" + options::helpLines(playerOptions());
  return text.c_str();
}

// Works in two stages: the words are read and each option applied on its own, then the rules
// between options are checked, so their order on the command line doesn't matter to those rules.
// Expects fresh options, since the command tail is appended to. On false, error holds the message
// and the options may be partly filled.
bool parseCommandLine(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::vector<std::string> words;
  // One flag for each table entry, in the table's order. The checks below need them because a
  // stored value can equal the default.
  std::vector<bool> given(std::size(kPlayerOptions));
  // Sees an option before it is applied. Since apply sets the flag, a first use would otherwise
  // count as a repeat.
  const auto met = [&](size_t index) -> std::string {
    // A file named twice would silently lose the first name, never checked.
    const PlayerOption& entry = kPlayerOptions[index];
    // Only entries that name a file or directory are refused twice; for a plain value such as
    // --loops the later one replaces the earlier.
    if (entry.names && given[index])
      return "option " + std::string(entry.option.name) + " is given twice; give one " + entry.names;
    return "";
  };
  const auto apply = [&](size_t index, const std::string& value) {
    given[index] = true;
    return kPlayerOptions[index].apply(o, std::string(kPlayerOptions[index].option.name), value);
  };
  if (!options::readWords(playerOptions(), {}, args, met, apply, words, error)) return false;
  // Joins the words that are not options with single blanks: "A.VSL" and "B.VSL" become "A.VSL
  // B.VSL", and no words leave the tail empty.
  for (size_t i = 0; i < words.size(); ++i) o.command_tail += (i ? " " : "") + words[i];
  // Help and version pass before the rules below, so "--headless --help" works without --seconds.
  if (o.help || o.version) return true;
  // --loops alone is not enough to bound a run. The --start check below relies on this test when
  // it reads the seconds.
  if (o.headless && !o.seconds) return error = "--headless needs --seconds", false;
  if (!o.headless) {
    // Goes through the table, not the command line, so with several such options the message names
    // the first in the table's order.
    for (size_t i = 0; i < std::size(kPlayerOptions); ++i)
      if (given[i] && kPlayerOptions[i].headless_only)
        return error = std::string(kPlayerOptions[i].option.name) + " needs --headless", false;
  }
  // Looks an option up by its name in the table; a name that isn't there counts as not given, so a
  // misspelt one would switch its check off silently.
  const auto isGiven = [&](std::string_view name) {
    for (size_t i = 0; i < std::size(kPlayerOptions); ++i)
      if (kPlayerOptions[i].option.name == name) return bool(given[i]);
    return false;
  };
  // "--stems-format wav" stores the default format, so only the flag shows that the option was
  // used.
  const bool stems_format_given = isGiven("--stems-format");
  // A fade acts on audio only.
  if (o.fade_seconds > 0 && o.audio_path.empty() && o.stems_dir.empty())
    return error = "--fade needs --audio, --wav or --stems", false;
  // Tests the flag, not the value, so "--start 0" must meet the same conditions as any other
  // start.
  if (isGiven("--start")) {
    if (o.audio_path.empty() && o.stems_dir.empty()) return error = "--start needs --audio, --wav or --stems", false;
    // The seconds are present here: --start has passed the headless-only check, and a headless run
    // without --seconds was refused above. A start equal to the end is refused too, as nothing
    // would be left to write.
    if (o.start_seconds >= *o.seconds) return error = "--start must be before the run's end (--seconds)", false;
    // The register streams and the notes begin at the machine's start.
    if (!o.vgm_path.empty() || !o.dro_path.empty() || !o.midi_path.empty())
      return error = "--start cuts the audio and the stems only; give --vgm, --dro and --midi a run without it", false;
  }
  if (stems_format_given && o.stems_dir.empty()) return error = "--stems-format needs --stems", false;
  // An output counts only if it is asked for and its format has a quality. One is enough: a WAV
  // mix with FLAC stems accepts --audio-quality, while WAV for both refuses it.
  const bool mix_has_quality = !o.audio_path.empty() && audioFormatHasQuality(o.audio.format);
  const bool stems_have_quality = !o.stems_dir.empty() && audioFormatHasQuality(o.stems.format);
  if (o.audio_quality_given && !mix_has_quality && !stems_have_quality)
    return error = "--audio-quality needs an audio output in FLAC, Ogg Vorbis, Opus or MP3 (WAV has no quality)", false;
  if (o.gain_db && o.audio_path.empty() && o.stems_dir.empty())
    return error = "--gain needs --audio, --wav or --stems", false;
  return true;
}

// Copies only what the machine itself needs. Settings of the run, such as the output files, the
// loops and the fade, stay in the options.
MachineConfig machineConfigFor(const Options& o) {
  MachineConfig config;
  config.card_present = o.card_present;
  config.card_base = o.card_base;
  config.opl_core = o.opl_core;
  config.card_model = o.card_model;
  config.clock = o.bios_clock ? ClockKind::Bios : ClockKind::Fine;
  config.mouse_present = o.mouse_present;
  // A windowed run may always start the shell; a headless one only with --allow-shell. That option
  // is refused without --headless, so it can't matter in a window.
  config.shell_allowed = !o.headless || o.allow_shell;
  config.command_tail = o.command_tail;
  return config;
}

}  // namespace vorsel
