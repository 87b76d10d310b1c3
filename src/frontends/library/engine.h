// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The library's engine: one song on its own virtual PC running the whole
// program, in virtual time, with no window, no files and no state shared
// with any other engine. The program runs as the headless runner runs it
// with no input: start-up with the song on its command tail, then main-loop
// passes. Its card writes go into a log; a Synth renders the log, so that the
// program can run ahead (for the song's lengths) without sound, and a seek
// restores a snapshot of the synthesizer and renders on from it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/audio_sink.h"
#include "machine/sound_cards.h"
#include "machine/time_base.h"

namespace vorsel {

class Synth;
struct MachineConfig;

struct EngineOptions {
  OplCore core = OplCore::Nuked;
  CardModel card = kDefaultCard;
  double gain_db = 0.0;     // -60 to 20
  int loops = 1;            // the song ends at its loops-th restart; 0: never
  double fade_seconds = 0;  // over the last seconds of a song that ends
  int sample_rate = kSampleRateHz;  // of the render: 44100, 48000 or kOplNativeRateHz
  int pass_rate = 1000;     // input polls per second, as the headless runner's
  // How far the open runs the program for the lengths (song time): a song
  // whose end code does not come within it counts as endless.
  uint64_t look_ahead_us = 3600ull * 1'000'000;
};

// Why an image is no song, as the loader sees it (the parse's result).
enum class EngineError { None, Missing, BadMagic, TooNew, Truncated, BadShape, Options };

struct ChannelNote {
  bool key_on = false;
  int block = 0;
  int fnum = 0;  // 10 bits
};

class Engine {
 public:
  // A snapshot of the synthesizer after about every second of output (at
  // the first drain point a second after the last): a seek renders at most
  // a second and a quarter.

  // Null with the reason in error and message when the image is no song or
  // an option is out of range. name: the song's file name (the program's
  // title); any directory in it is dropped.
  static std::unique_ptr<Engine> open(std::vector<uint8_t> image, const std::string& name,
                                      const EngineOptions& options, EngineError& error, std::string& message);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Up to frames interleaved stereo frames at sampleRate(); fewer only at the
  // song's end (0 after it).
  size_t render(int16_t* stereo, size_t frames);
  // The frame the next render begins with.
  uint64_t position() const;
  // From frame on; past the end, at the end. True when the audio from there
  // equals a straight render's, which it always does.
  void seek(uint64_t frame);

  // The song's restarts as frames: the first pass ends at restartFrame(1),
  // the n-th loop at restartFrame(n + 1). 0 when it does not come within the
  // look-ahead (or later, once rendered that far).
  uint64_t restartFrame(int n);
  // The frames the render gives in all, with its loops and fade: 0 when it
  // never ends.
  uint64_t totalFrames() const { return end_frame_; }

  int channelCount() const { return channel_count_; }
  int notesPerChannel() const { return notes_per_channel_; }
  float songVersion() const { return version_; }
  // Song channel c (1 to channelCount) heard or not, at the mixer: the
  // program plays on unchanged. Solo: only the soloed channels are heard.
  // From the synthesizer's position, which runs up to a quarter of a second
  // (one piece) ahead of the render's.
  void setMuted(int channel, bool muted);
  void setSolo(int channel, bool solo);
  bool muted(int channel) const;
  bool solo(int channel) const;
  // At the render position: the chip channel of song channel c (1 to 9) as
  // its registers stand, and the VU view's meter of song channel c (0 to 28
  // pixels, as the program draws it).
  ChannelNote note(int channel) const;
  int meter(int channel) const;
  // The screen as the program last drew it (it runs ahead of the audio
  // after the lengths were looked for): 640x480 colour numbers, and the
  // DAC's 16 colours as 6-bit red, green, blue.
  const uint8_t* pixels() const;
  std::array<uint8_t, 48> palette() const;
  // The screen as the program showed it at the render position: after its
  // last pass that began before position()'s time, as the headless runner's
  // screen is at the end of a run of that length. A second run of the
  // program, made at the first call, follows the render position on; a seek
  // back starts it again from the start.
  const uint8_t* pixelsAtPosition();
  std::array<uint8_t, 48> paletteAtPosition();

  // Takes the seek snapshots up to frame until (or the end) in a thread of
  // its own, on a second run of the program and its own synthesizer, so
  // that a seek the render has not come to yet starts near its frame. The
  // render and the seeks go on meanwhile, their samples unchanged. False
  // when already preparing.
  bool prepareSeeks(uint64_t until_frame);
  // How far it has come: a seek before this frame starts at most about a
  // second before its frame. 0 when not preparing.
  uint64_t preparedFrame() const;

  OplCore core() const { return options_.core; }
  int sampleRate() const { return options_.sample_rate; }
  CardModel card() const { return options_.card; }

 private:
  struct Run;
  struct Render;
  struct Watch;
  struct Preparer {
    std::unique_ptr<Run> run;
    std::unique_ptr<Render> render;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> frame{0};
    std::thread thread;
  };
  struct Snapshot {
    uint64_t frame;     // rendered to, at a drain point
    size_t next_event;  // the log's next event there
    std::unique_ptr<Synth> synth;
  };
  Engine(std::unique_ptr<Run> run, const EngineOptions& options);
  // A run of the program as the open made it, not yet started.
  std::unique_ptr<Run> newRun() const;
  // The second run, brought to the render position.
  Run& shownRun();
  std::unique_ptr<Render> freshRender() const;
  // Hands out the frames up to target (to out; null: thrown away), rendering
  // piece by piece: from one drain point of the log to the next.
  void deliver(uint64_t target, int16_t* out);
  // The next piece of r, from run's log: false at the end (end_us(): the
  // end's time, 0 while none is known) or where the program stopped.
  template <typename EndUs>
  bool renderPieceOf(Run& run, Render& r, EndUs end_us) const;
  // The render's next piece; false at the end.
  bool renderPiece();
  // A snapshot of r after a piece, unless another is within a second of it.
  void keepSnapshot(const Render& r);
  // Runs the program so far that the log holds every write before frame and
  // the end is known if it comes within a fade after it.
  void lookAhead(uint64_t frame);
  void updateEnd();
  void applyMask();
  // Brings the notes and meters up to the render position.
  void watch() const;
  // The first machine time whose frame is frame, and the frame of a time.
  uint64_t timeOfFrame(uint64_t frame) const;
  uint64_t frameOf(uint64_t time_us) const { return frameAt(time_us, options_.sample_rate); }

  EngineOptions options_;
  std::unique_ptr<Run> run_;
  // What the runs are made of: the machine, the song's name and its bytes.
  std::unique_ptr<MachineConfig> config_;
  std::string song_name_;
  std::vector<uint8_t> image_;
  std::unique_ptr<Run> shown_;  // null until the screen at the position is asked for
  uint64_t shown_until_us_ = 0;
  std::unique_ptr<Preparer> preparer_;  // last: its thread stops before the rest goes
  std::unique_ptr<Render> render_;
  std::unique_ptr<Watch> watch_;
  mutable uint64_t watch_frame_ = 0;
  std::unique_ptr<Synth> fresh_synth_;  // as the open made it
  // The snapshots, by frame, are the render's and the preparing thread's.
  mutable std::mutex snapshots_mutex_;
  std::vector<Snapshot> snapshots_;
  bool snapshots_possible_ = true;
  uint64_t end_us_ = 0, end_frame_ = 0;
  uint64_t fade_frames_ = 0;
  int channel_count_ = 0, notes_per_channel_ = 0;
  float version_ = 0;
  uint16_t muted_ = 0, solo_ = 0;  // bit c - 1: song channel c
};

}  // namespace vorsel
