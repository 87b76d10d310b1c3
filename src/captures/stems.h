// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Stems: one audio file per song channel, each the run's audio with every other
// channel silenced, for people who want to remix. The card's output of the
// run is recorded and rendered again once per stem on a fresh synthesizer of
// the same core, fed every write as in the mix, with only the stem's channel
// audible (Synth::setAudibleChannels). Silenced must mean "adds nothing",
// not merely "keyed off": on Nuked a channel at rest still adds -1 in the
// negative half of its wave, which counted once in every stem would not add
// up. The chip's output is the sum of its channels, so the stems add up to
// the mix within the rounding of each one. The mixer's FM volume scales every
// stem alike. The console beep belongs to no channel: when the run beeped, it
// is a stem of its own, beep.wav (or .flac, ...: the stems' format).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "captures/audio_file.h"
#include "machine/card_events.h"
#include "machine/synth.h"

namespace vorsel {

class StemRecorder : public CardEventObserver {
 public:
  explicit StemRecorder(OplCore core, CardModel card = kDefaultCard) : core_(core), card_(card) {}
  void onCardEvent(const CardEvent& event) override { events_.push_back(event); }
  // The mix switched cores or cards then: each stem does too, at the same
  // place in the stream.
  void switchCore(uint64_t time_us, OplCore core) { switches_.push_back({events_.size(), time_us, core, {}}); }
  void switchCard(uint64_t time_us, CardModel card) { switches_.push_back({events_.size(), time_us, {}, card}); }
  // The mix's output gain (--gain), for each stem as well.
  void setOutputGainDb(double db) { output_gain_db_ = db; }

  // The FM channels (0-based) that a write keyed on, highest first counted:
  // 1 + the highest, 0 when none.
  int keyedChannels() const;
  bool beeped() const;

  // How the stems are written.
  struct Files {
    uint64_t end_us = 0;       // where each ends
    uint64_t fade_frames = 0;  // faded as the mix
    AudioEncoding encoding;    // every stem's format and quality
    std::string title;         // the song's; each stem's title names its part
    uint64_t start_frame = 0;  // each begins there (--start)
    uint64_t loop_start_frame = 0, loop_end_frame = 0;  // the loop each marks (AudioFile::setLoop)
  };

  // Writes dir/channel-01.wav to dir/channel-NN.wav for channels 1 to
  // `channels`, and dir/beep.wav when the run beeped (with the extension of
  // files.encoding's format). Creates dir if needed. The files appear as a
  // set once all are whole; on any failure none does.
  bool write(const std::string& dir, int channels, const Files& files, std::string& error) const;

  // The most channel stems a run can have: the key-on registers of the
  // channels a song may use (B0 to B9).
  static constexpr int kMaxChannels = 10;

  // The file of a channel's stem, channel counted from 1.
  static std::string channelFileName(int channel, AudioFormat format = AudioFormat::Wav);

 private:
  // keep_channel: the 0-based FM channel whose key-ons stay, or -1 for none;
  // keep_beep: whether the beeps stay.
  // Into audio, open and not yet finished.
  bool render(AudioFile& audio, int keep_channel, bool keep_beep, uint64_t end_us, std::string& error) const;

  struct Switch {
    size_t before_event;  // the index of the first event after it
    uint64_t time_us;
    std::optional<OplCore> core;  // one of the two
    std::optional<CardModel> card;
  };

  OplCore core_;
  CardModel card_;
  double output_gain_db_ = 0.0;
  std::vector<CardEvent> events_;
  std::vector<Switch> switches_;
};

}  // namespace vorsel
