// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "machine/opl_emulators.h"
#include "machine/opl_registers.h"

namespace vorsel {
namespace {

// The cores, in F12's order, the first the default: every list of them,
// their names and the choices messages give, comes from here.
struct OplCoreSpec {
  OplCore core;
  const char* name;  // as on the command line and in scripts
};
constexpr OplCoreSpec kOplCores[] = {
    {OplCore::Nuked, "nuked"},
    {OplCore::Ym3812, "ym3812"},
    {OplCore::Dosbox, "dosbox"},
};
constexpr size_t kOplCoreCount = std::size(kOplCores);

// A core without a row gets the first row, so the result is a valid reference for any value.
const OplCoreSpec& oplCoreSpec(OplCore core) {
  for (const OplCoreSpec& spec : kOplCores)
    if (spec.core == core) return spec;
  return kOplCores[0];
}

constexpr int kBeepHz = 800;
constexpr uint64_t kBeepMs = 250;
// Frames handed to a core per call: keeps its scratch buffers small.
constexpr int kChunkFrames = 1024;

// Scales a chip sample, rounds it half away from zero, adds the beep and
// saturates to 16 bits.
inline int16_t mix(int16_t chip, float scale, int beep) {
  // The cast cuts toward zero, so the half added with the sample's own sign makes it round: 3 *
  // 0.5 = 1.5 becomes 2, and -1.5 becomes -2. The sum with the beep is formed as an int and
  // clamped before it is narrowed, so it cannot wrap.
  const float scaled = chip * scale;
  const int rounded = static_cast<int>(scaled + (scaled < 0 ? -0.5f : 0.5f));
  return static_cast<int16_t>(std::clamp(rounded + beep, INT16_MIN, INT16_MAX));
}

// mix() without a beep over interleaved stereo frames, in a form the
// compiler vectorizes: the same arithmetic, so the same samples.
void scaleFrames(int16_t* stereo, int frames, float scale_left, float scale_right) {
  for (int i = 0; i < frames; ++i) {
    const float left = stereo[2 * i] * scale_left, right = stereo[2 * i + 1] * scale_right;
    // A zero of either sign becomes plus or minus 0.5 and is cut back to 0, so copysign agrees
    // with the comparison in mix.
    const int rounded_left = static_cast<int>(left + std::copysign(0.5f, left));
    const int rounded_right = static_cast<int>(right + std::copysign(0.5f, right));
    stereo[2 * i] = static_cast<int16_t>(std::clamp(rounded_left, INT16_MIN, INT16_MAX));
    stereo[2 * i + 1] = static_cast<int16_t>(std::clamp(rounded_right, INT16_MIN, INT16_MAX));
  }
}

}  // namespace

bool parseOplCore(const std::string& name, OplCore& core) {
  for (const OplCoreSpec& spec : kOplCores)
    if (name == spec.name) return core = spec.core, true;
  return false;
}

const char* oplCoreName(OplCore core) { return oplCoreSpec(core).name; }

OplCore nextOplCore(OplCore core) {
  for (size_t i = 0; i < kOplCoreCount; ++i)
    if (kOplCores[i].core == core) return kOplCores[(i + 1) % kOplCoreCount].core;
  return kOplCores[0].core;
}

const char* oplCoreChoices() {
  static const std::string choices = [] {
    std::string text;
    for (size_t i = 0; i < kOplCoreCount; ++i)
      text += (i == 0 ? "" : i + 1 == kOplCoreCount ? " or " : ", ") + std::string(kOplCores[i].name);
    return text;
  }();
  return choices.c_str();
}

std::vector<OplCore> oplCores() {
  std::vector<OplCore> cores;
  for (const OplCoreSpec& spec : kOplCores) cores.push_back(spec.core);
  return cores;
}

Synth::Synth(OplCore core, CardModel card, int rate_hz)
    : opl_core_(core), rate_hz_(rate_hz), emulator_(makeOplEmulator(core, rate_hz)), card_(card) {
  applyFmVolume();
}

Synth::~Synth() = default;

// The copy takes the samples still pending as well, so both synthesizers go on from the same frame
// with the same output. Null when the core cannot be cloned.
std::unique_ptr<Synth> Synth::snapshot() const {
  std::unique_ptr<OplEmulator> emulator = emulator_->clone();
  if (!emulator) return nullptr;
  return std::unique_ptr<Synth>(new Synth(*this, std::move(emulator)));
}

// The clone carries the core's whole state, channel mask included, so emulator_masks_ is copied
// and no register is written again.
Synth::Synth(const Synth& other, std::unique_ptr<OplEmulator> emulator)
    : opl_core_(other.opl_core_),
      rate_hz_(other.rate_hz_),
      emulator_(std::move(emulator)),
      emulator_masks_(other.emulator_masks_),
      pending_(other.pending_),
      frames_rendered_(other.frames_rendered_),
      gain_left_(other.gain_left_),
      gain_right_(other.gain_right_),
      output_gain_(other.output_gain_),
      beep_start_frame_(other.beep_start_frame_),
      beep_end_frame_(other.beep_end_frame_),
      card_(other.card_),
      fm_volume_(other.fm_volume_),
      skip_silence_(other.skip_silence_),
      skipped_frames_(other.skipped_frames_),
      audible_(other.audible_),
      registers_(other.registers_) {}

void Synth::writeFm(uint64_t time_us, uint8_t reg, uint8_t value) {
  // Everything before the stamp must be rendered with the old registers; a write made first would
  // be heard too early.
  renderUntil(time_us);
  const uint8_t before = registers_[reg];
  // registers_ keeps the program's own value. writeChip derives from it what the core gets, so a
  // change of card, core or enable bit can derive it anew.
  registers_[reg] = value;
  writeChip(reg);
  // On a YM3812 the enable decides what every waveform register plays.
  if (reg == kWaveformEnableRegister && ((before ^ value) & kWaveformEnable) &&
      cardSpec(card_).chip == OplChip::Ym3812)
    for (int wave = kFirstWaveformRegister; wave <= kLastWaveformRegister; ++wave) writeChip(uint8_t(wave));
}

void Synth::writeChip(uint8_t reg) {
  uint8_t value = chipRegisterValue(cardSpec(card_).chip, registers_, reg);
  // When the core cannot mask, a channel is muted by dropping its key-on bit: for channel 3, 0x2A
  // to register 0xB3 goes out as 0x0A, with block and F-number intact.
  if (opl::isKeyOnRegister(reg) && !(audible_ >> (reg - opl::kKeyOnRegister) & 1) && !emulator_masks_)
    value &= uint8_t(~opl::kKeyOnBit);
  emulator_->write(reg, value);
}

void Synth::switchCard(uint64_t time_us, CardModel card) {
  renderUntil(time_us);
  card_ = card;
  // Only the waveform registers depend on the chip in chipRegisterValue, so the others need no
  // rewrite and sounding notes go on.
  for (int wave = kFirstWaveformRegister; wave <= kLastWaveformRegister; ++wave) writeChip(uint8_t(wave));
  applyFmVolume();
}

void Synth::switchCore(uint64_t time_us, OplCore core) {
  renderUntil(time_us);
  // If this throws, the old core and opl_core_ are still in place and the synthesizer plays on as
  // before.
  emulator_ = makeOplEmulator(core, rate_hz_);
  // Must come before the register writes below, since writeChip reads emulator_masks_ to decide
  // whether to clear key-on bits.
  emulator_masks_ = emulator_->maskChannels(audible_);
  opl_core_ = core;
  auto keyOnRegister = [](int reg) { return opl::isKeyOnRegister(reg) || reg == opl::kRhythmRegister; };
  auto timerRegister = [](int reg) { return reg >= 0x02 && reg <= 0x04; };
  // The new core starts reset, so the stored registers are replayed. Those that start notes wait
  // for the second loop, so that no note begins before its operators and frequency are set. Timer
  // registers 2 to 4 are left out; the sound card does the timing itself.
  for (int reg = 0x01; reg <= 0xFF; ++reg)
    if (!keyOnRegister(reg) && !timerRegister(reg)) writeChip(uint8_t(reg));
  for (int reg = opl::kKeyOnRegister; reg <= opl::kRhythmRegister; ++reg)
    if (keyOnRegister(reg)) writeChip(uint8_t(reg));
}

void Synth::setAudibleChannels(uint16_t mask) {
  audible_ = mask & kAllChannels;
  // No time stamp here: the mask acts on frames not yet rendered. With a core that cannot mask, it
  // acts at each channel's next key-on register write.
  emulator_masks_ = emulator_->maskChannels(audible_);
}

void Synth::writeFmVolume(uint64_t time_us, uint8_t value) {
  renderUntil(time_us);
  fm_volume_ = value;
  applyFmVolume();
}

void Synth::applyFmVolume() {
  // Without a mixer nothing turns the chip down.
  const uint8_t value = cardSpec(card_).has_mixer ? fm_volume_ : 0xFF;
  // The high nibble is the left side and the low nibble the right: 0xF0 gives full level on the
  // left and silence on the right.
  gain_left_ = fmVolumeGain(value >> 4);
  gain_right_ = fmVolumeGain(value & 0x0F);
}

void Synth::beep(uint64_t time_us) {
  renderUntil(time_us);
  // A stamp already rendered past still gets its full 250 ms.
  beep_start_frame_ = std::max(frameAt(time_us, rate_hz_), frames_rendered_);
  // At 48000 Hz this is 48000 * 250 / 1000 = 12000 frames. There is one start and one end, so a
  // new beep replaces one still sounding.
  beep_end_frame_ = beep_start_frame_ + uint64_t(rate_hz_) * kBeepMs / 1000;
}

void Synth::renderUntil(uint64_t time_us) {
  // A stamp at or before the frames already rendered gives a target that is not ahead, and the
  // loop adds nothing.
  const uint64_t target = frameAt(time_us, rate_hz_);
  const float scale_left = gain_left_ * emulator_->level() * output_gain_;
  const float scale_right = gain_right_ * emulator_->level() * output_gain_;
  while (frames_rendered_ < target) {
    // From frame 0 to a target of 2500 the chunks are 1024, 1024 and 452 frames.
    const int frames = static_cast<int>(std::min<uint64_t>(target - frames_rendered_, kChunkFrames));
    const size_t first = pending_.size();
    pending_.resize(first + 2 * static_cast<size_t>(frames));
    renderChunk(pending_.data() + first, frames, scale_left, scale_right);
    // Advanced only after the chunk, because renderChunk takes frames_rendered_ as the number of
    // its first frame.
    frames_rendered_ += frames;
  }
}

void Synth::renderChunk(int16_t* out, int frames, float scale_left, float scale_right) {
  const uint64_t first_frame = frames_rendered_, end_frame = first_frame + uint64_t(frames);
  // Both ranges exclude their end, so a beep that ends exactly at first_frame does not count.
  const bool beeping = beep_start_frame_ < end_frame && beep_end_frame_ > first_frame;
  // The core is not advanced over skipped frames, which is why it must prove that it stays at rest
  // until the next write.
  if (skip_silence_ && !beeping && emulator_->provablySilent()) {
    std::fill_n(out, 2 * size_t(frames), int16_t(0));
    skipped_frames_ += uint64_t(frames);
    return;
  }
  emulator_->render(out, frames);
  if (!beeping) return scaleFrames(out, frames, scale_left, scale_right);
  // The frames under the beep, [from, to) of the chunk, one at a time.
  const int from = int(std::max(beep_start_frame_, first_frame) - first_frame);
  // For a chunk of frames 1024 to 2048 and a beep starting at 1500, from is 476 and to is 1024.
  // The parts before and after take the quicker scaleFrames.
  const int to = int(std::min(beep_end_frame_, end_frame) - first_frame);
  scaleFrames(out, from, scale_left, scale_right);
  // The beep follows the output gain, but not the FM volume or the core's level.
  const int beep_amplitude = static_cast<int>(std::lround(kBeepAmplitude * output_gain_));
  for (int i = from; i < to; ++i) {
    // The square's half-period index, in whole frames: exact at any rate.
    const uint64_t half_periods = (first_frame + uint64_t(i) - beep_start_frame_) * 2 * kBeepHz / uint64_t(rate_hz_);
    // Even half-periods are positive, odd ones negative. At 48000 Hz each lasts 30 frames: frame
    // 29 gives 29 * 1600 / 48000 = 0, frame 30 gives 1. Counting from the beep's start keeps the
    // phase across chunks.
    const int beep = (half_periods & 1) ? -beep_amplitude : beep_amplitude;
    out[2 * i] = mix(out[2 * i], scale_left, beep);
    out[2 * i + 1] = mix(out[2 * i + 1], scale_right, beep);
  }
  scaleFrames(out + 2 * to, frames - to, scale_left, scale_right);
}

std::vector<int16_t> Synth::takeSamples() { return std::exchange(pending_, {}); }

void Synth::takeSamples(std::vector<int16_t>& into) {
  into.clear();
  // pending_ receives the caller's emptied vector, so passing the same one each time lets its
  // storage be used again.
  into.swap(pending_);
}

size_t Synth::takeSamples(int16_t* stereo, size_t max_frames) {
  // max_frames counts stereo pairs, hence the factor 2. Samples beyond it stay at the front of
  // pending_ for the next call.
  const size_t values = std::min(pending_.size(), 2 * max_frames);
  std::copy_n(pending_.begin(), values, stereo);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(values));
  return values / 2;
}

float Synth::fmVolumeGain(int level) {
  // A level in decibels never reaches zero gain, so silence is a case of its own.
  if (level <= 0) return 0.0f;
  level = std::min(level, 15);
  // The power-on level gives 0 here and so exactly kPowerOnLevelDb; steps above and below it have
  // different sizes.
  const int from_power_on = level - (kPowerOnFmVolume & 0x0F);
  const double db = kPowerOnLevelDb + from_power_on * (from_power_on > 0 ? kStepDbAbovePowerOn : kStepDbBelowPowerOn);
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

// 0 dB gives a factor of 1 and -20 dB gives 0.1. It applies from the next frames rendered.
void Synth::setOutputGainDb(double db) { output_gain_ = static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace vorsel
