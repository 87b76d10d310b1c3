// SPDX-License-Identifier: LGPL-2.1-or-later
// libvorsel's open from memory over any bytes, with options taken from the
// input's last byte: an image that is no song is refused with a reason
// (the loader's), one that opens renders a second in uneven pieces, and a
// seek back to the start and a second render give the same samples. The
// open looks 30 s ahead instead of an hour, so that a song without an end
// code stays quick.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/library/engine.h"
#include "frontends/song_check.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorsel;
  std::vector<uint8_t> image(data, data + size);
  EngineOptions options;
  const uint8_t knobs = size > 0 ? data[size - 1] : 0;
  options.core = OplCore(knobs % 3);
  options.card = CardModel(knobs / 3 % 3);
  options.loops = knobs / 9 % 3;
  options.fade_seconds = (knobs & 0x80) ? 0.25 : 0;
  options.look_ahead_us = 30'000'000;
  EngineError error;
  std::string message;
  std::unique_ptr<Engine> engine = Engine::open(image, "FUZZ.VSL", options, error, message);
  if (!engine) {
    FUZZ_CHECK(error != EngineError::None && !message.empty(), "a refusal has a reason");
    FUZZ_CHECK(message == songImageProblem(image, false), "the reason is the loader's");
    return 0;
  }
  FUZZ_CHECK(error == EngineError::None, "an open song has no error");
  FUZZ_CHECK(engine->channelCount() >= 1 && engine->channelCount() <= 10, "1 to 10 channels");
  constexpr size_t kFrames = 44100;
  std::vector<int16_t> first(2 * kFrames), again(2 * kFrames);
  size_t got = 0;
  for (size_t piece = 1; got < kFrames; piece = piece * 7 % 5000 + 1) {
    const size_t n = engine->render(first.data() + 2 * got, std::min(piece, kFrames - got));
    if (n == 0) break;
    got += n;
  }
  FUZZ_CHECK(engine->totalFrames() == 0 || got <= engine->totalFrames(), "no frames past the end");
  engine->seek(0);
  FUZZ_CHECK(engine->position() == 0, "the seek lands");
  size_t again_got = 0;
  while (again_got < got) {
    const size_t n = engine->render(again.data() + 2 * again_got, got - again_got);
    if (n == 0) break;
    again_got += n;
  }
  FUZZ_CHECK(again_got == got, "as many frames again");
  FUZZ_CHECK(std::equal(first.begin(), first.begin() + long(2 * got), again.begin()), "the same samples again");
  return 0;
}
