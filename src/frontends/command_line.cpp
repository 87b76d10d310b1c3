#include "frontends/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "machine/virtual_pc.h"

namespace vorsel {

namespace {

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

bool parseNumber(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

bool parseSeconds(const std::string& text, double& value) {
  return parseNumber(text, value) && value > 0 && value <= kMaxSeconds;
}

// A gain in dB, -60 to +20.
bool parseDecibels(const std::string& text, double& value) {
  return parseNumber(text, value) && value >= -60 && value <= 20;
}

}  // namespace

const char* usageText() {
  return "usage: vorsel [OPTIONS] [--] [SONG ...]\n"
         "  --headless          run without window and audio device, on the virtual clock\n"
         "  --seconds S         headless: stop when the virtual clock reaches S\n"
         "  --loops N           headless: end after the song's N-th restart (--seconds still bounds)\n"
         "  --fade S            headless: fade the audio out over the last S seconds of the run\n"
         "  --gain DB           headless: a gain on the audio of --audio (or --wav) and --stems, -60 to 20 dB\n"
         "  --script FILE       headless: scripted input and captures\n"
         "  --pass-rate N       input polls per second, 100 to 100000 (default 1000)\n"
         "  --io-log FILE       write every completed write to the card, as CSV\n"
         "  --audio FILE        headless: write the audio output, as .wav, .flac, .ogg, .opus or .mp3\n"
         "  --wav FILE          headless: write the audio output as WAV (16-bit stereo, 44100 Hz)\n"
         "  --audio-quality Q   FLAC's compression level, the lossy formats' quality, 0 to 1 (default 0.5)\n"
         "  --screenshot FILE   headless: write the screen as PNG when the run ends\n"
         "  --vgm FILE          headless: write the FM register stream as a VGM file\n"
         "  --dro FILE          headless: write the FM register stream as a DOSBox raw OPL capture\n"
         "  --midi FILE         headless: write the notes the chip played as a Standard MIDI File\n"
         "  --stems DIR         headless: write one audio file per song channel into DIR\n"
         "  --stems-format EXT  the stems' format: wav (default), flac, ogg, opus or mp3\n"
         "  --card MODEL        sb2 (Sound Blaster 2.0, OPL2), sbpro (Pro, OPL2) or sb16 (16, OPL3; default)\n"
         "  --opl CORE          the emulator that renders the card's chip: nuked (default), ym3812 or dosbox\n"
         "  --clock KIND        the time of day the program reads: fine (default) or bios (18.2 Hz ticks)\n"
         "  --card-base HEX     sound card base, 210 to 280 in steps of 10 (default 220)\n"
         "  --no-card           run without a sound card\n"
         "  --no-mouse          run without a mouse driver\n"
         "  --scale N           window size as a whole multiple of 640x480\n"
         "  --fullscreen        start in full screen (Alt+Enter toggles)\n"
         "  --allow-shell       headless: let FILE, DOS Shell start the user's real shell\n"
         "  --allow-missing-song  headless: status 0 even when the song named cannot be loaded\n"
         "  --help, -h, --version  this text; the version\n";
}

bool parseCommandLine(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::vector<std::string> words;
  bool stems_format_given = false;
  bool options_ended = false;
  std::set<std::string> named_files;  // the options naming a file, so far
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // The one short option: what anyone tries first for help.
    if (!options_ended && arg == "-h") {
      o.help = true;
      continue;
    }
    if (options_ended || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg, value;
    bool inline_value = false;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq), value = arg.substr(eq + 1), inline_value = true;
    }
    auto flag = [&](bool& target) {
      if (inline_value) return error = "option " + name + " takes no value", false;
      target = true;
      return true;
    };
    auto takeValue = [&]() {
      if (inline_value) return true;
      if (i + 1 >= args.size()) return error = "option " + name + " needs a value", false;
      value = args[++i];
      return true;
    };
    auto badValue = [&](const char* expected) {
      error = "bad value '" + value + "' for " + name + ": expected " + expected;
      return false;
    };
    // A file named twice would silently lose the first name, never checked.
    static const std::set<std::string> kNamesAFile = {"--audio", "--wav",  "--script", "--io-log", "--screenshot",
                                                      "--vgm",   "--dro",  "--midi",   "--stems"};
    if (kNamesAFile.count(name) && !named_files.insert(name).second)
      return error = "option " + name + " is given twice; give one " + (name == "--stems" ? "directory" : "file"),
             false;
    bool absent = false;
    if (name == "--headless") {
      if (!flag(o.headless)) return false;
    } else if (name == "--allow-missing-song") {
      if (!flag(o.allow_missing_song)) return false;
    } else if (name == "--fullscreen") {
      if (!flag(o.fullscreen)) return false;
    } else if (name == "--allow-shell") {
      if (!flag(o.allow_shell)) return false;
    } else if (name == "--help") {
      if (!flag(o.help)) return false;
    } else if (name == "--version") {
      if (!flag(o.version)) return false;
    } else if (name == "--no-card") {
      if (!flag(absent)) return false;
      o.card_present = false;
    } else if (name == "--no-mouse") {
      if (!flag(absent)) return false;
      o.mouse_present = false;
    } else if (name == "--seconds") {
      double s;
      if (!takeValue()) return false;
      if (!parseSeconds(value, s)) return badValue("a positive number of seconds, at most 1000000000");
      o.seconds = s;
    } else if (name == "--loops") {
      long n;
      if (!takeValue()) return false;
      if (!parseInt(value, 10, n) || n < 1 || n > 1000000) return badValue("a whole number from 1 to 1000000");
      o.loops = int(n);
    } else if (name == "--fade") {
      double s;
      if (!takeValue()) return false;
      if (!parseSeconds(value, s)) return badValue("a positive number of seconds, at most 1000000000");
      o.fade_seconds = s;
    } else if (name == "--gain") {
      if (!takeValue()) return false;
      double db;
      if (!parseDecibels(value, db)) return badValue("a number of dB from -60 to 20");
      o.gain_db = db;
    } else if (name == "--pass-rate") {
      long n;
      if (!takeValue()) return false;
      if (!parseInt(value, 10, n) || n < 100 || n > 100000) return badValue("a whole number from 100 to 100000");
      o.pass_rate = int(n);
    } else if (name == "--card-base") {
      long n;
      if (!takeValue()) return false;
      if (!parseInt(value, 16, n) || n < 0x210 || n > 0x280 || n % 0x10 != 0)
        return badValue("210, 220, ... or 280 (hexadecimal)");
      o.card_base = uint16_t(n);
    } else if (name == "--opl") {
      if (!takeValue()) return false;
      if (!parseOplCore(value, o.opl_core)) return badValue("nuked, ym3812 or dosbox");
    } else if (name == "--card") {
      if (!takeValue()) return false;
      if (!parseCardModel(value, o.card_model)) return badValue(cardModelChoices());
    } else if (name == "--clock") {
      if (!takeValue()) return false;
      if (value != "fine" && value != "bios") return badValue("fine or bios");
      o.bios_clock = value == "bios";
    } else if (name == "--scale") {
      long n;
      if (!takeValue()) return false;
      if (!parseInt(value, 10, n) || n < 1 || n > 16) return badValue("a whole number from 1 to 16");
      o.scale = int(n);
    } else if (name == "--audio" || name == "--wav") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("a file name");
      const std::optional<AudioFormat> format = name == "--wav" ? AudioFormat::Wav : audioFormatForPath(value);
      if (!format) return badValue(("a file name ending in " + audioExtensionList()).c_str());
      // The run has one audio output; the later of two would silently win.
      if (!o.audio_path.empty() && o.audio_option != name)
        return error = "--audio and --wav both name the audio output; give one", false;
      o.audio_path = value;
      o.audio_option = name;
      o.audio.format = *format;
    } else if (name == "--stems-format") {
      if (!takeValue()) return false;
      const std::optional<AudioFormat> format = audioFormatForExtension(value);
      if (!format) return badValue("wav, flac, ogg, opus or mp3");
      o.stems.format = *format;
      stems_format_given = true;
    } else if (name == "--audio-quality") {
      double q;
      if (!takeValue()) return false;
      if (!parseNumber(value, q) || q < 0 || q > 1) return badValue("a number from 0 to 1");
      o.audio.quality = o.stems.quality = q;
      o.audio_quality_given = true;
    } else if (name == "--script" || name == "--io-log" || name == "--screenshot" || name == "--vgm" ||
               name == "--dro" || name == "--midi") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("a file name");
      (name == "--script" ? o.script_path : name == "--io-log" ? o.io_log_path
                                          : name == "--vgm"    ? o.vgm_path
                                          : name == "--dro"    ? o.dro_path
                                          : name == "--midi"   ? o.midi_path
                                                               : o.screenshot_path) = value;
    } else if (name == "--stems") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("a directory name");
      o.stems_dir = value;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  for (size_t i = 0; i < words.size(); ++i) o.command_tail += (i ? " " : "") + words[i];
  if (o.help || o.version) return true;
  if (o.headless && !o.seconds) return error = "--headless needs --seconds", false;
  if (!o.headless) {
    for (const auto& [set, what] : {std::pair{o.seconds.has_value(), "--seconds"},
                                    {o.loops > 0, "--loops"},
                                    {o.fade_seconds > 0, "--fade"},
                                    {o.gain_db.has_value(), "--gain"},
                                    {o.allow_missing_song, "--allow-missing-song"},
                                    {!o.script_path.empty(), "--script"},
                                    {!o.audio_path.empty(), o.audio_option.c_str()},
                                    {o.audio_quality_given, "--audio-quality"},
                                    {stems_format_given, "--stems-format"},
                                    {!o.screenshot_path.empty(), "--screenshot"},
                                    {!o.vgm_path.empty(), "--vgm"},
                                    {!o.dro_path.empty(), "--dro"},
                                    {!o.midi_path.empty(), "--midi"},
                                    {!o.stems_dir.empty(), "--stems"},
                                    {o.allow_shell, "--allow-shell"}})
      if (set) return error = std::string(what) + " needs --headless", false;
  }
  // A fade acts on audio only.
  if (o.fade_seconds > 0 && o.audio_path.empty() && o.stems_dir.empty())
    return error = "--fade needs --audio, --wav or --stems", false;
  if (stems_format_given && o.stems_dir.empty()) return error = "--stems-format needs --stems", false;
  const bool mix_has_quality = !o.audio_path.empty() && audioFormatHasQuality(o.audio.format);
  const bool stems_have_quality = !o.stems_dir.empty() && audioFormatHasQuality(o.stems.format);
  if (o.audio_quality_given && !mix_has_quality && !stems_have_quality)
    return error = "--audio-quality needs an audio output in FLAC, Ogg Vorbis, Opus or MP3 (WAV has no quality)", false;
  if (o.gain_db && o.audio_path.empty() && o.stems_dir.empty())
    return error = "--gain needs --audio, --wav or --stems", false;
  return true;
}

MachineConfig machineConfigFor(const Options& o) {
  MachineConfig config;
  config.card_present = o.card_present;
  config.card_base = o.card_base;
  config.opl_core = o.opl_core;
  config.card_model = o.card_model;
  config.clock = o.bios_clock ? ClockKind::Bios : ClockKind::Fine;
  config.mouse_present = o.mouse_present;
  config.shell_allowed = !o.headless || o.allow_shell;
  config.command_tail = o.command_tail;
  return config;
}

}  // namespace vorsel
