// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/run_outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "captures/dro_writer.h"
#include "captures/io_log.h"
#include "captures/midi_capture.h"
#include "captures/output_file.h"
#include "captures/png_writer.h"
#include "captures/stems.h"
#include "captures/vgm_writer.h"
#include "machine/time_base.h"

namespace vorsel {

namespace {

// A format this libsndfile cannot write is found before anything is made
// or rendered.
bool writable(const std::string& output, const AudioEncoding& encoding, std::string& error) {
  // On failure the encoder's message gets the output's name in front, so the user can tell which
  // of several outputs was refused.
  if (canWriteAudio(encoding, error)) return true;
  error = output + ": " + error;
  return false;
}

// Holds the run's audio file open from begin to finish. The samples don't come through
// onCardEvent: whoever mixes the run writes them through audio().
class AudioOutput final : public RunOutput {
 public:
  AudioOutput(std::string path, const AudioEncoding& encoding, uint64_t fade_frames, uint64_t start_frame)
      : path_(std::move(path)), encoding_(encoding), fade_frames_(fade_frames), start_frame_(start_frame) {}
  // The file stays a member of this output, so the pointer is good only as long as the output
  // lives.
  AudioFile* audio() override { return &audio_; }
  bool begin(std::string& error) override {
    // The encoding is checked first, and the short circuit keeps open from running when it fails,
    // so a refused format leaves no file behind.
    if (!writable(path_, encoding_, error) || !audio_.open(path_, encoding_, fade_frames_, error)) return false;
    audio_.setStartFrame(start_frame_);
    return true;
  }
  bool finish(const RunEnd& end, std::string& error) override {
    // The loop must be set before close. RunEnd gives it in machine microseconds and the file
    // wants frames; a run without a loop passes 0 for both, which gives two equal frames.
    audio_.setLoop(frameAt(end.loop_start_us), frameAt(end.loop_end_us));
    return audio_.close(error);
  }

 private:
  std::string path_;
  AudioEncoding encoding_;
  uint64_t fade_frames_, start_frame_;
  AudioFile audio_;
};

// Takes Events::All, so unlike the music exports below it also receives card events that come
// after the end of the run.
class IoLogOutput final : public RunOutput {
 public:
  explicit IoLogOutput(std::string path) : path_(std::move(path)) {}
  Events events() const override { return Events::All; }
  void onCardEvent(const CardEvent& event) override { log_.onCardEvent(event); }
  bool begin(std::string& error) override { return log_.open(path_, error); }
  bool finish(const RunEnd&, std::string& error) override { return log_.close(error); }

 private:
  std::string path_;
  IoLog log_;
};

// Streams events into the VGM file as they arrive. The loop start has to be marked while the run
// is going, before it is known whether the run will reach the loop's end.
class VgmOutput final : public RunOutput {
 public:
  VgmOutput(std::string path, OplChip chip, int loops) : path_(std::move(path)), chip_(chip), loops_(loops) {}
  Events events() const override { return Events::WithinRun; }
  void onCardEvent(const CardEvent& event) override { vgm_.onCardEvent(event); }
  // The run's last pass begins at the restart before the --loops-th.
  void songRestarted(uint64_t time_us, int restarts) override {
    // With --loops 3 the mark falls at restart 2, and the pass from there to restart 3 is the
    // loop. With --loops 1 nothing is marked, as there is no earlier restart to begin from.
    if (loops_ >= 2 && restarts == loops_ - 1) vgm_.markLoopStart(time_us);
  }
  bool begin(std::string& error) override { return vgm_.open(path_, chip_, error); }
  // The loop flag is true only when the end lies after the start, so a run that stopped short of
  // its last restart, with both left at 0, is closed as having no loop.
  bool finish(const RunEnd& end, std::string& error) override {
    return vgm_.close(end.end_us, end.track_name, end.loop_end_us > end.loop_start_us, error);
  }

 private:
  std::string path_;
  OplChip chip_;
  int loops_;
  VgmWriter vgm_;
};

class DroOutput final : public RunOutput {
 public:
  DroOutput(std::string path, OplChip chip) : path_(std::move(path)), chip_(chip) {}
  Events events() const override { return Events::WithinRun; }
  void onCardEvent(const CardEvent& event) override { dro_.onCardEvent(event); }
  bool begin(std::string& error) override { return dro_.open(path_, chip_, error); }
  bool finish(const RunEnd& end, std::string& error) override { return dro_.close(end.end_us, error); }

 private:
  std::string path_;
  OplChip chip_;
  DroWriter dro_;
};

// Collects events in midi_ during the run and writes the file in one go in finish.
class MidiOutput final : public RunOutput {
 public:
  explicit MidiOutput(std::string path) : path_(std::move(path)) {}
  Events events() const override { return Events::WithinRun; }
  void onCardEvent(const CardEvent& event) override { midi_.onCardEvent(event); }
  // The notes are known only at the end; the name is checked beforehand.
  bool begin(std::string& error) override {
    std::string why = unsuitableOutputReason(path_);
    // An empty reason means the name is fit for output. Otherwise the comma expression stores the
    // message and yields false.
    return why.empty() || (error = path_ + ": " + why, false);
  }
  bool finish(const RunEnd& end, std::string& error) override {
    return midi_.write(path_, end.end_us, end.track_name, error);
  }

 private:
  std::string path_;
  MidiCapture midi_;
};

// Records what the stems need during the run and writes them all in finish. It starts from the
// given core and card, so it has to be told of each later switch, with its time, to keep sounding
// like the mix.
class StemsOutput final : public RunOutput {
 public:
  StemsOutput(std::string dir, OplCore core, CardModel card, const AudioEncoding& encoding, uint64_t fade_frames,
              uint64_t start_frame, double gain_db)
      : dir_(std::move(dir)), encoding_(encoding), fade_frames_(fade_frames), start_frame_(start_frame),
        stems_(core, card) {
    stems_.setOutputGainDb(gain_db);
  }
  Events events() const override { return Events::WithinRun; }
  void onCardEvent(const CardEvent& event) override { stems_.onCardEvent(event); }
  void switchCore(uint64_t time_us, OplCore core) override { stems_.switchCore(time_us, core); }
  void switchCard(uint64_t time_us, CardModel card) override { stems_.switchCard(time_us, card); }
  bool begin(std::string& error) override {
    struct stat st;
    // Remembered for finish, which treats a directory that vanished differently from one that was
    // not there at the start. stat follows symbolic links, so a link to a directory counts as one.
    dir_existed_ = stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return writable(dir_, encoding_, error);
  }
  bool finish(const RunEnd& end, std::string& error) override {
    // A directory removed during the run is not made again: the stems would
    // land where nobody expects them any more.
    struct stat st;
    // Only a directory seen at the start can go missing here; one that did not exist then passes
    // this check and is left to write.
    if (dir_existed_ && !(stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return error = dir_ + ": the directory went away during the run; the stems are not written", false;
    // Every channel of the song, and any other that sounded (a song opened
    // later may have had fewer).
    const int channels = std::max(end.song_channels, stems_.keyedChannels());
    // This is a notice, not a failure: the run goes on to write with 0 channels. A run that only
    // beeped gets no notice, because it did make a sound.
    if (channels == 0 && !stems_.beeped())
      std::fprintf(stderr, "vorsel: --stems: the run had no song, so there are no stems\n");
    // The channel count is the larger of the two: a last song of 4 channels after one that keyed 9
    // gives 9, and a last song of 9 with 6 keyed also gives 9, silent ones included.
    return stems_.write(dir_, channels,
                        {end.end_us, fade_frames_, encoding_, end.track_name, start_frame_,
                         frameAt(end.loop_start_us), frameAt(end.loop_end_us)},
                        error);
  }

 private:
  std::string dir_;
  AudioEncoding encoding_;
  uint64_t fade_frames_, start_frame_;
  bool dir_existed_ = false;  // when the run began
  StemRecorder stems_;
};

// Takes no card events. finish dereferences end.vga, which is null by default, so the runner must
// set it before finishing the outputs.
class ScreenshotOutput final : public RunOutput {
 public:
  explicit ScreenshotOutput(std::string path) : path_(std::move(path)) {}
  // The screen exists only at the end; the name is checked beforehand.
  bool begin(std::string& error) override {
    std::string why = unsuitableOutputReason(path_);
    return why.empty() || (error = path_ + ": " + why, false);
  }
  bool finish(const RunEnd& end, std::string& error) override { return writeScreenPng(path_, *end.vga, error); }

 private:
  std::string path_;
};

}  // namespace

std::vector<std::unique_ptr<RunOutput>> runOutputsFor(const Options& o) {
  // The fade is a length and goes straight from seconds to frames, rounded to the nearest. The
  // start is a position, so it goes through microseconds and frameAt like the loop points, and 1.5
  // s becomes 1500000 us first.
  const auto fade_frames = uint64_t(std::llround(o.fade_seconds * kSampleRateHz));
  const uint64_t start_frame = frameAt(uint64_t(std::llround(o.start_seconds * 1e6)));
  // Outputs are appended in the order they will be finished: audio first, screenshot last. An
  // empty path or directory means the output was not asked for.
  std::vector<std::unique_ptr<RunOutput>> outputs;
  if (!o.audio_path.empty()) outputs.push_back(std::make_unique<AudioOutput>(o.audio_path, o.audio, fade_frames, start_frame));
  if (!o.io_log_path.empty()) outputs.push_back(std::make_unique<IoLogOutput>(o.io_log_path));
  const OplChip chip = cardSpec(o.card_model).chip;  // the exports name the card's chip
  if (!o.vgm_path.empty()) outputs.push_back(std::make_unique<VgmOutput>(o.vgm_path, chip, o.loops));
  if (!o.dro_path.empty()) outputs.push_back(std::make_unique<DroOutput>(o.dro_path, chip));
  if (!o.midi_path.empty()) outputs.push_back(std::make_unique<MidiOutput>(o.midi_path));
  // Without a gain option the stems are written at 0 dB, that is, unchanged in level.
  if (!o.stems_dir.empty())
    outputs.push_back(std::make_unique<StemsOutput>(o.stems_dir, o.opl_core, o.card_model, o.stems, fade_frames, start_frame,
                                                    o.gain_db.value_or(0.0)));
  if (!o.screenshot_path.empty()) outputs.push_back(std::make_unique<ScreenshotOutput>(o.screenshot_path));
  return outputs;
}

}  // namespace vorsel
