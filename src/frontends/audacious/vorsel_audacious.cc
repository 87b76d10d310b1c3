// SPDX-License-Identifier: LGPL-2.1-or-later
// The Audacious input plugin for .VSL songs, on libvorsel: a song plays as
// `vorsel --headless --wav` renders it (16-bit stereo at 44100 Hz), with its
// length known before it plays, seeking, and the plugin's settings (the OPL
// core, the card, the loop count and the fade) in section "vorsel".
#include <stdint.h>
#include <string.h>
#include <vorsel.h>

#include <libaudcore/audstrings.h>
#include <libaudcore/i18n.h> /* N_ */
#include <libaudcore/plugin.h>
#include <libaudcore/preferences.h>
#include <libaudcore/runtime.h>

namespace vorsel_audacious {

// The config section that init(), openSong() and the settings widgets all use. A different name in
// one of them would make openSong() read values the widgets don't write.
constexpr const char kSection[] = "vorsel";
constexpr int kSampleRate = 44100;
// About 93 ms of sound at 44100 Hz. play() looks for a stop or a seek once per block, so this also
// bounds how much is rendered before either is noticed.
constexpr int kFramesPerWrite = 4096;
// No song is longer than this; more is no song.
constexpr int64_t kMostBytes = 1 << 20;

// The whole file, or nothing when it is longer than any song.
bool readSong(VFSFile& file, Index<char>& bytes) {
  char block[65536];
  for (;;) {
    const int64_t got = file.fread(block, 1, sizeof block);
    // The end of the file and a read error both end the loop here, so an empty file is refused and
    // a file cut short by an error passes on what was read.
    if (got <= 0) return bytes.len() > 0;
    // Tested before the insert, so the buffer never grows past the limit; a file of exactly
    // 1048576 bytes still passes.
    if (bytes.len() + got > kMostBytes) return false;
    bytes.insert(block, -1, got);
  }
}

// The song with the plugin's settings, or nullptr with the reason logged.
vorsel_song* openSong(const char* filename, VFSFile& file) {
  Index<char> bytes;
  if (!readSong(file, bytes)) {
    AUDERR("%s: not a song: longer than any song\n", filename);
    return nullptr;
  }
  vorsel_options options;
  // The library fills in every option first, and only the four settings below replace its values.
  vorsel_options_init(&options);
  options.core = aud_get_int(kSection, "core");
  options.card = aud_get_int(kSection, "card");
  options.loops = aud_get_int(kSection, "loops");
  options.fade_seconds = aud_get_double(kSection, "fade");
  // The file's name, as the player knows a song by it.
  StringBuf path = uri_to_filename(filename, false);
  // A URI that is no local file gives no path, and the name is then taken from the URI itself.
  StringBuf name = path ? filename_get_base(path) : uri_get_display_base(filename);
  char message[256] = "";
  int error = 0;
  vorsel_song* song =
      vorsel_open_memory(bytes.begin(), bytes.len(), name, &options, &error, message, sizeof message);
  if (!song) AUDERR("%s: %s\n", (const char*)name, message);
  return song;
}

// Rounds to the nearest frame: 1 ms is 44.1 frames and gives 44. The product is taken in 64 bits
// because 32 would overflow beyond about 48 seconds.
int64_t framesOfMilliseconds(int ms) { return ((int64_t)ms * kSampleRate + 500) / 1000; }

class VorselPlugin : public InputPlugin {
 public:
  static const char about[];
  static const char* const extensions[];
  static const char* const defaults[];
  static const ComboItem cores[];
  static const ComboItem cards[];
  static const PreferencesWidget widgets[];
  static const PluginPreferences preferences;
  static constexpr PluginInfo info = {N_("Vorsel Songs"), "vorsel", about, &preferences, 0};

  constexpr VorselPlugin() : InputPlugin(info, InputInfo().with_exts(extensions)) {}

  bool init() override {
    aud_config_set_defaults(kSection, defaults);
    return true;
  }

  // Goes by the first six bytes, not by the extension. A file shorter than that reads fewer bytes
  // and is refused before the comparison.
  bool is_our_file(const char*, VFSFile& file) override {
    char magic[6];
    return file.fread(magic, 1, sizeof magic) == sizeof magic && memcmp(magic, "Vorsel", sizeof magic) == 0;
  }

  bool read_tag(const char* filename, VFSFile& file, Tuple& tuple, Index<char>*) override {
    vorsel_song* song = openSong(filename, file);
    if (!song) return false;
    // The bitrate is that of the PCM output, 44100 * 2 * 16 / 1000 = 1411 kbit/s, not that of the
    // song file.
    tuple.set_format("Vorsel FM song", 2, kSampleRate, kSampleRate * 2 * 16 / 1000);
    const double seconds = vorsel_get_duration_seconds(song);
    // A negative duration leaves the length unset. Otherwise seconds are rounded to whole
    // milliseconds: 12.3456 s gives 12346.
    if (seconds >= 0) tuple.set_int(Tuple::Length, (int)(seconds * 1000 + 0.5));
    tuple.set_str(Tuple::Comment, str_printf("%d channels (%s, %s)", vorsel_get_channel_count(song),
                                             vorsel_card_name(vorsel_get_card(song)),
                                             vorsel_core_name(vorsel_get_core(song))));
    vorsel_close(song);
    return true;
  }

  // The song stays open for the whole loop and is closed on its one way out, whether the listener
  // stops it or the rendering runs dry.
  bool play(const char* filename, VFSFile& file) override {
    vorsel_song* song = openSong(filename, file);
    if (!song) return false;
    open_audio(FMT_S16_NE, kSampleRate, 2);
    int16_t stereo[2 * kFramesPerWrite];
    while (!check_stop()) {
      const int seek_ms = check_seek();
      // Seeking to 0 is a real request, back to the beginning; only a negative value means that
      // none waits.
      if (seek_ms >= 0) vorsel_seek(song, framesOfMilliseconds(seek_ms));
      const size_t frames = vorsel_render_int16(song, stereo, kFramesPerWrite);
      if (frames == 0) break;
      // The size is in bytes, four to a stereo frame: a full block is 16384, and the last one may
      // be shorter.
      write_audio(stereo, (int)(frames * sizeof stereo[0] * 2));
    }
    vorsel_close(song);
    return true;
  }
};

const char VorselPlugin::about[] =
    N_(".VSL FM songs played on an emulated Sound Blaster, by libvorsel: the samples of vorsel --headless --wav "
       "for the same core, card, loops and fade.");
const char* const VorselPlugin::extensions[] = {"vsl", nullptr};
// Pairs of name and value, closed by nullptr. The names must match those openSong() reads and the
// widgets write.
const char* const VorselPlugin::defaults[] = {"core", "0", "card", "2", "loops", "1", "fade", "0", nullptr};
const ComboItem VorselPlugin::cores[] = {ComboItem(N_("Nuked OPL3"), VORSEL_CORE_NUKED),
                                         ComboItem(N_("MAME's YM3812"), VORSEL_CORE_YM3812),
                                         ComboItem(N_("DOSBox's OPL"), VORSEL_CORE_DOSBOX)};
const ComboItem VorselPlugin::cards[] = {ComboItem(N_("Sound Blaster 2.0"), VORSEL_CARD_SB2),
                                         ComboItem(N_("Sound Blaster Pro"), VORSEL_CARD_SBPRO),
                                         ComboItem(N_("Sound Blaster 16"), VORSEL_CARD_SB16)};
// Changes go to the config, which openSong() reads at each opening, so a song already playing
// keeps the settings it began with.
const PreferencesWidget VorselPlugin::widgets[] = {
    WidgetCombo(N_("FM core:"), WidgetInt(kSection, "core"), {{cores}, nullptr}),
    WidgetCombo(N_("Card:"), WidgetInt(kSection, "card"), {{cards}, nullptr}),
    WidgetSpin(N_("Loops:"), WidgetInt(kSection, "loops"), {0, 1000, 1, N_("(0: forever)")}),
    WidgetSpin(N_("Fade:"), WidgetFloat(kSection, "fade"), {0, 600, 0.5, N_("seconds")})};
const PluginPreferences VorselPlugin::preferences = {{widgets}, nullptr, nullptr, nullptr};

}  // namespace vorsel_audacious

// Audacious finds the plugin by this exact symbol name, so it must stay exported even where the
// build hides symbols by default.
__attribute__((visibility("default"))) vorsel_audacious::VorselPlugin aud_plugin_instance;
