// SPDX-License-Identifier: LGPL-2.1-or-later
// The synthesizer's copy of Nuked OPL3 (machine/nuked_opl3.*), whose
// generate step skips the unwritten second bank and the envelopes that are
// off, against libadplug's unmodified Nuked: random register streams (key-ons
// and key-offs, rhythm mode, feedback, waveforms, vibrato and tremolo, writes
// to the second bank) render the same samples, every one, and leave the same
// chip state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "machine/nuked_opl3.h"

namespace vorsel {
namespace {

using Reference = ::opl3_chip;
using Skipping = nuked::opl3_chip;

// Where a pointer of the chip points, as an offset into it: the two chips
// lay out their channels, operators and constants alike.
template <typename Chip, typename Pointer>
ptrdiff_t offsetIn(const Chip& chip, const Pointer* pointer) {
  return reinterpret_cast<const char*>(pointer) - reinterpret_cast<const char*>(&chip);
}

// The first field in which the two chips' states differ, or "". Of each
// operator, eg_inc is set afresh before every use, and eg_out is read only
// as far as "0x180 or more" where the envelope is off: the skipping chip
// leaves the one and writes 0x1FF into the other there.
std::string firstDifference(const Reference& a, const Skipping& b) {
  std::ostringstream out;
  auto check = [&out](const char* what, int index, long long x, long long y) {
    if (out.tellp() == 0 && x != y) out << what << "[" << index << "]: " << x << " vs " << y;
  };
  for (int s = 0; s < 36; ++s) {
    const auto& p = a.slot[s];
    const auto& q = b.slot[s];
    check("out", s, p.out, q.out);
    check("fbmod", s, p.fbmod, q.fbmod);
    check("mod", s, offsetIn(a, p.mod), offsetIn(b, q.mod));
    check("prout", s, p.prout, q.prout);
    check("eg_rout", s, p.eg_rout, q.eg_rout);
    check("eg_out", s, p.eg_gen == 0 ? std::min<int>(p.eg_out, 0x1FF) : p.eg_out,
          q.eg_gen == 0 ? std::min<int>(q.eg_out, 0x1FF) : q.eg_out);
    check("eg_gen", s, p.eg_gen, q.eg_gen);
    check("eg_rate", s, p.eg_rate, q.eg_rate);
    check("eg_ksl", s, p.eg_ksl, q.eg_ksl);
    check("trem", s, offsetIn(a, p.trem), offsetIn(b, q.trem));
    check("reg_vib", s, p.reg_vib, q.reg_vib);
    check("reg_type", s, p.reg_type, q.reg_type);
    check("reg_ksr", s, p.reg_ksr, q.reg_ksr);
    check("reg_mult", s, p.reg_mult, q.reg_mult);
    check("reg_ksl", s, p.reg_ksl, q.reg_ksl);
    check("reg_tl", s, p.reg_tl, q.reg_tl);
    check("reg_ar", s, p.reg_ar, q.reg_ar);
    check("reg_dr", s, p.reg_dr, q.reg_dr);
    check("reg_sl", s, p.reg_sl, q.reg_sl);
    check("reg_rr", s, p.reg_rr, q.reg_rr);
    check("reg_wf", s, p.reg_wf, q.reg_wf);
    check("key", s, p.key, q.key);
    check("pg_phase", s, p.pg_phase, q.pg_phase);
  }
  for (int c = 0; c < 18; ++c) {
    const auto& p = a.channel[c];
    const auto& q = b.channel[c];
    for (int j = 0; j < 4; ++j) check("channel out", c * 4 + j, offsetIn(a, p.out[j]), offsetIn(b, q.out[j]));
    check("chtype", c, p.chtype, q.chtype);
    check("f_num", c, p.f_num, q.f_num);
    check("block", c, p.block, q.block);
    check("fb", c, p.fb, q.fb);
    check("con", c, p.con, q.con);
    check("alg", c, p.alg, q.alg);
    check("ksv", c, p.ksv, q.ksv);
    check("cha", c, p.cha, q.cha);
    check("chb", c, p.chb, q.chb);
  }
  check("timer", 0, a.timer, b.timer);
  check("newm", 0, a.newm, b.newm);
  check("nts", 0, a.nts, b.nts);
  check("rhy", 0, a.rhy, b.rhy);
  check("vibpos", 0, a.vibpos, b.vibpos);
  check("vibshift", 0, a.vibshift, b.vibshift);
  check("tremolo", 0, a.tremolo, b.tremolo);
  check("tremolopos", 0, a.tremolopos, b.tremolopos);
  check("tremoloshift", 0, a.tremoloshift, b.tremoloshift);
  check("noise", 0, a.noise, b.noise);
  check("mixbuff", 0, a.mixbuff[0], b.mixbuff[0]);
  check("mixbuff", 1, a.mixbuff[1], b.mixbuff[1]);
  check("samplecnt", 0, a.samplecnt, b.samplecnt);
  return out.str();
}

struct StreamCase {
  const char* name;
  uint32_t seed;
  uint32_t rate_hz;
  bool rhythm;            // register BD's rhythm bit may be set
  bool second_bank;       // writes to 0x100-0x1FF, OPL3 mode and 4-op pairs among them
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// What the streams reached, counted on the reference chip after each block:
// the cases the skip has to get right.
struct Reached {
  long silent_negative = 0;  // an operator with its envelope off putting out -1
  long silent_after_sound = 0;  // an operator whose envelope went to off during a block
  long rhythm_blocks = 0;
  long second_bank_sounding = 0;  // a second-bank operator with its envelope on
};

class NukedSkipTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(NukedSkipTest, GivenARandomRegisterStream_WhenBothChipsRenderIt_ThenEverySampleAndTheStateAreTheSame) {
  const StreamCase& c = GetParam();
  auto reference = std::make_unique<Reference>();
  auto skipping = std::make_unique<Skipping>();
  OPL3_Reset(reference.get(), c.rate_hz);
  nuked::OPL3_Reset(skipping.get(), c.rate_hz);
  std::mt19937 random(c.seed);
  auto below = [&random](uint32_t n) { return uint32_t(random() % n); };
  // The operator offsets that exist within a bank's 0x20-wide blocks.
  const uint8_t operators[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
  const uint8_t operator_blocks[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
  Reached reached;
  std::vector<int16_t> a, b;
  uint64_t rendered = 0;
  for (int step = 0; step < 4000; ++step) {
    if (below(3) != 0) {
      uint16_t reg;
      uint8_t value = uint8_t(random());
      const uint32_t kind = below(20);
      if (kind < 9) {
        reg = uint16_t(operator_blocks[below(5)] + operators[below(18)]);
        // Mostly quick envelopes and audible levels, so that notes end.
        if ((reg & 0xE0) == 0x60 && below(2)) value |= 0x88;
        if ((reg & 0xE0) == 0x80 && below(2)) value |= 0x08;
        if ((reg & 0xE0) == 0x40 && below(2)) value &= 0x1F;
      } else if (kind < 12) {
        reg = uint16_t(0xA0 + below(9));
      } else if (kind < 16) {
        reg = uint16_t(0xB0 + below(9));  // key-on (bit 5) or key-off, block, F-number
      } else if (kind < 18) {
        reg = uint16_t(0xC0 + below(9));  // feedback, connection, output enables
      } else if (kind < 19) {
        reg = 0xBD;  // tremolo and vibrato depth, rhythm and its keys
        if (!c.rhythm) value &= 0xC0;
      } else {
        reg = 0x08;
      }
      // The second bank only from a third of the way: the chip has to take
      // it up mid-stream.
      if (c.second_bank && step > 1300 && below(8) == 0) {
        reg |= 0x100;
        if (below(6) == 0) reg = uint16_t(0x104 + below(2));  // 4-op pairs, OPL3 mode
      }
      OPL3_WriteReg(reference.get(), reg, value);
      nuked::OPL3_WriteReg(skipping.get(), reg, value);
      continue;
    }
    const uint32_t frames = below(8) == 0 ? 2000 + below(6000) : 1 + below(400);
    std::vector<uint8_t> on_before(36);
    for (int s = 0; s < 36; ++s) on_before[size_t(s)] = reference->slot[s].eg_gen != 0;
    a.assign(2 * frames, 0);
    b.assign(2 * frames, 0);
    OPL3_GenerateStream(reference.get(), a.data(), frames);
    nuked::OPL3_GenerateStream(skipping.get(), b.data(), frames);
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], b[i]) << "sample " << rendered + i / 2 << (i % 2 ? " right" : " left") << " at step " << step;
    rendered += frames;
    const std::string difference = firstDifference(*reference, *skipping);
    ASSERT_EQ(difference, "") << "after sample " << rendered << " at step " << step;
    for (int s = 0; s < 36; ++s) {
      const auto& slot = reference->slot[s];
      if (slot.eg_gen == 0 && slot.out == -1) ++reached.silent_negative;
      if (slot.eg_gen == 0 && on_before[size_t(s)]) ++reached.silent_after_sound;
      if (s >= 18 && slot.eg_gen != 0) ++reached.second_bank_sounding;
    }
    if (reference->rhy & 0x20) ++reached.rhythm_blocks;
  }
  EXPECT_GT(reached.silent_negative, 100);
  EXPECT_GT(reached.silent_after_sound, 100);
  if (c.rhythm) {
    EXPECT_GT(reached.rhythm_blocks, 100);
  }
  if (c.second_bank) {
    EXPECT_GT(reached.second_bank_sounding, 100);
  } else {
    EXPECT_EQ(skipping->second_bank_written, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, NukedSkipTest,
    ::testing::Values(StreamCase{"Opl2Melodic", 1, 44100, false, false}, StreamCase{"Opl2Rhythm", 2, 44100, true, false},
                      StreamCase{"Opl2RhythmAtTheChipsRate", 3, 49716, true, false},
                      StreamCase{"SecondBankWritten", 4, 44100, true, true},
                      StreamCase{"SecondBankWrittenAgain", 5, 48000, false, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorsel
