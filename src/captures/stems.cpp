// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/stems.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "captures/output_file.h"
#include "machine/opl_registers.h"

namespace vorsel {

namespace {

// The key-on registers of the chip's nine channels and one more: a song's
// tenth channel writes B9.
bool isKeyOnRegister(uint8_t reg) { return reg >= opl::kKeyOnRegister && reg <= opl::kKeyOnRegister + opl::kChannels; }

// Frames handed to the file at a time while rendering.
constexpr size_t kFlushFrames = 1 << 16;

}  // namespace

std::string StemRecorder::channelFileName(int channel, AudioFormat format) {
  char name[32];
  std::snprintf(name, sizeof name, "channel-%02d.%s", channel, audioExtension(format));
  return name;
}

int StemRecorder::keyedChannels() const {
  int count = 0;
  for (const CardEvent& e : events_)
    if (e.device == CardDevice::Fm && isKeyOnRegister(e.reg) && opl::keyOn(e.value))
      count = std::max(count, e.reg - opl::kKeyOnRegister + 1);
  return count;
}

bool StemRecorder::beeped() const {
  return std::any_of(events_.begin(), events_.end(), [](const CardEvent& e) { return e.device == CardDevice::Beep; });
}

bool StemRecorder::render(AudioFile& audio, int keep_channel, bool keep_beep, uint64_t end_us,
                          std::string& error) const {
  Synth synth(core_, card_);
  synth.setOutputGainDb(output_gain_db_);
  synth.setAudibleChannels(keep_channel >= 0 && keep_channel < 9 ? uint16_t(1 << keep_channel) : 0);
  bool ok = true;
  uint64_t taken = 0;
  // Each write has rendered the synthesizer up to its time already.
  auto flush = [&](uint64_t until_us) {
    taken = synth.framesRendered();
    if (ok && !audio.drain(synth, until_us, end_us, error)) ok = false;
  };
  size_t next_switch = 0;
  auto applySwitches = [&](size_t before_event) {
    for (; next_switch < switches_.size() && switches_[next_switch].before_event <= before_event; ++next_switch) {
      const Switch& next = switches_[next_switch];
      if (next.time_us > end_us) continue;
      if (next.core) synth.switchCore(next.time_us, *next.core);
      if (next.card) synth.switchCard(next.time_us, *next.card);
    }
  };
  for (size_t i = 0; i < events_.size(); ++i) {
    applySwitches(i);
    const CardEvent& e = events_[i];
    if (e.time_us > end_us) break;
    switch (e.device) {
      case CardDevice::Fm:
        synth.writeFm(e.time_us, e.reg, e.value);
        break;
      case CardDevice::Mixer:
        // The card passes only the FM volume on to the synthesizer.
        if (e.reg == 0x26) synth.writeFmVolume(e.time_us, e.value);
        break;
      case CardDevice::Beep:
        if (keep_beep) synth.beep(e.time_us);
        break;
    }
    if (synth.framesRendered() - taken >= kFlushFrames) flush(e.time_us);
  }
  applySwitches(events_.size());
  flush(end_us);
  std::string finish_error;
  if (!audio.finish(finish_error) && ok) {
    error = finish_error;
    ok = false;
  }
  return ok;
}

bool StemRecorder::write(const std::string& dir, int channels, const Files& files, std::string& error) const {
  std::error_code failure;
  std::filesystem::create_directories(dir, failure);
  std::error_code ignored;
  const std::filesystem::file_status status = std::filesystem::symlink_status(dir, ignored);
  if (std::filesystem::is_symlink(status))
    return error = dir + ": is a symbolic link; an output never writes through a link", false;
  if (failure || !std::filesystem::is_directory(status)) {
    error = dir + ": cannot make the directory for the stems" + (failure ? ": " + failure.message() : "");
    return false;
  }
  struct Stem {
    std::string name, part;  // the file's name, and the part its title names
    int keep_channel;
    bool keep_beep;
  };
  const AudioFormat format = files.encoding.format;
  std::vector<Stem> stems;
  for (int c = 1; c <= channels; ++c)
    stems.push_back({channelFileName(c, format), "channel " + std::to_string(c), c - 1, false});
  if (beeped()) stems.push_back({std::string("beep.") + audioExtension(format), "beep", -1, true});

  // Each is written whole beside its name; only then do they all take
  // their names. Until then a failure leaves the directory as it was.
  const std::filesystem::path base(dir);
  std::vector<AudioFile> captures(stems.size());
  for (size_t i = 0; i < stems.size(); ++i) {
    if (!captures[i].open((base / stems[i].name).string(), files.encoding, files.fade_frames, error)) return false;
    // "DEMO.VSL, channel 3"; a run without a song names the part alone.
    captures[i].setTitle(files.title.empty() ? stems[i].part : files.title + ", " + stems[i].part);
    captures[i].setStartFrame(files.start_frame);
    captures[i].setLoop(files.loop_start_frame, files.loop_end_frame);
    if (!render(captures[i], stems[i].keep_channel, stems[i].keep_beep, files.end_us, error)) return false;
  }
  for (const AudioFile& file : captures)
    if (std::string why = unsuitableOutputReason(file.path()); !why.empty()) return error = file.path() + ": " + why, false;
  for (AudioFile& file : captures)
    if (!file.commit(error)) return false;
  return true;
}

}  // namespace vorsel
