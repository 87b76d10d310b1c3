// SPDX-License-Identifier: LGPL-2.1-or-later
// The soak run: one song played headless for a long stretch of virtual time
// in one view, watched as it plays (scripts/soak.sh runs every bundled song
// in both views, an hour each).
//
//   vorsel_soak SONG.VSL vu|staff SECONDS [nuked|ym3812|dosbox [--periods]]
//
// --periods also lists every loop's start and length.
//
// It checks three things and prints one line of figures:
// - the loop period, from one end-of-song restart to the next (the B9<-0
//   write that ends the restart's silenceAllChannels, B0<-0 to B9<-0, which
//   only restarts and rewinds write), shows no trend beyond the 32-bit
//   clock's own: every period within a millisecond plus one clock step per
//   row of the song of the first (the step doubles at every power of two
//   seconds);
// - memory stays flat: the heap in use and the resident size at the end are
//   within 1 MiB of what they were after the first minute;
// - the audio has no gaps: exactly the samples the run's time asks for, and
//   every key-on is heard (a sample not exactly zero) within 30 ms, so a run
//   of exact-zero samples only ever stands where no note starts: in the
//   song's rests and the tails of its notes.
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/program.h"
#include "frontends/headless/headless_runner.h"
#include "machine/virtual_pc.h"

using namespace vorsel;

namespace {

constexpr uint64_t kHeardWithin_us = 30000;
constexpr uint64_t kPassesPerDrain = 256;

struct Watcher : CardEventObserver {
  std::vector<uint64_t> restarts_us;    // every silenceAllChannels
  std::deque<uint64_t> keyons_waiting;  // key-ons not heard yet, in time order
  uint64_t keyons = 0, keyons_unheard = 0, first_unheard_us = 0;
  int silenced = 0;  // B0 <- 0 ... B(n-1) <- 0 just written, one after the other

  void onCardEvent(const CardEvent& e) override {
    if (e.device != CardDevice::Fm) return;
    // A song's tenth channel keys off through B9 as well, so a restart is
    // B9 <- 0 as the last of the run B0 <- 0 to B9 <- 0.
    silenced = e.value == 0 && e.reg == 0xB0 + silenced ? silenced + 1 : e.value == 0 && e.reg == 0xB0 ? 1 : 0;
    if (silenced == 10) {
      restarts_us.push_back(e.time_us);
      silenced = 0;
    }
    if (e.reg >= 0xB0 && e.reg <= 0xB8 && (e.value & 0x20)) {
      keyons_waiting.push_back(e.time_us);
      ++keyons;
    }
  }
};

struct Audio {
  uint64_t frames = 0;
  uint64_t zero_run = 0, longest_zero_run = 0, longest_zero_run_at = 0, zero_runs_over_50ms = 0;

  // Frames in order; a frame that is not silent hears every key-on before it.
  void take(const std::vector<int16_t>& samples, Watcher& w) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2, ++frames) {
      const uint64_t at_us = frames * 1000000 / kSampleRateHz;
      while (!w.keyons_waiting.empty() && w.keyons_waiting.front() + kHeardWithin_us < at_us) {
        if (!w.keyons_unheard++) w.first_unheard_us = w.keyons_waiting.front();
        w.keyons_waiting.pop_front();
      }
      if (samples[i] == 0 && samples[i + 1] == 0) {
        ++zero_run;
        continue;
      }
      endZeroRun(at_us);
      while (!w.keyons_waiting.empty() && w.keyons_waiting.front() <= at_us) w.keyons_waiting.pop_front();
    }
  }
  void endZeroRun(uint64_t at_us) {
    if (zero_run > longest_zero_run) {
      longest_zero_run = zero_run;
      longest_zero_run_at = at_us - zero_run * 1000000 / kSampleRateHz;
    }
    if (zero_run * 1000 > 50 * uint64_t(kSampleRateHz)) ++zero_runs_over_50ms;
    zero_run = 0;
  }
};

struct Memory {
  size_t heap_bytes = 0, resident_bytes = 0;
  static Memory now() {
    Memory m;
    m.heap_bytes = mallinfo2().uordblks;
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    m.resident_bytes = resident * size_t(sysconf(_SC_PAGESIZE));
    return m;
  }
};

double mean(const std::vector<double>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return to > from ? sum / double(to - from) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: vorsel_soak SONG.VSL vu|staff SECONDS [nuked|ym3812|dosbox]\n");
    return 2;
  }
  const std::filesystem::path song = std::filesystem::absolute(argv[1]);
  const std::string view = argv[2];
  Options options;
  options.headless = true;
  options.seconds = std::atof(argv[3]);
  if (argc > 4 && !parseOplCore(argv[4], options.opl_core)) return 2;
  // Started from the command line the song plays in the VU view; the staff
  // view is chosen from the DISPLAY menu ("Notes"), which rewinds and plays on.
  std::filesystem::current_path(song.parent_path());
  options.command_tail = song.filename().string();
  std::vector<ScriptEvent> events;
  std::string error;
  if (view == "staff" &&
      !parseScript("1.0 mouse 150 12 left\n1.05 mouse 150 35 left\n1.1 mouse 150 35\n", events, error))
    return 2;

  Watcher watcher;
  Audio audio;
  Memory after_a_minute;
  uint64_t passes = 0;
  bool measured = false;
  int16_t view_mode = 0;
  int16_t rows = 0;
  std::vector<int16_t> samples;
  HeadlessSession session(options, std::move(events), HeadlessSession::Mix::Always);
  session.addCardObserver(watcher);
  session.setPassObserver([&](Program& p, VirtualPc& pc) {
    view_mode = p.ViewMode;
    rows = p.song.header.notesPerChannel;
    if (++passes % kPassesPerDrain != 0) return;
    const uint64_t now = pc.now_us();
    session.mix()->renderUntil(now);
    session.mix()->takeSamples(samples);
    audio.take(samples, watcher);
    if (!measured && now >= 60000000) {
      after_a_minute = Memory::now();
      measured = true;
    }
  });
  const int status = session.run();
  const uint64_t end_us = session.endTimeUs();
  session.mix()->renderUntil(end_us);
  session.mix()->takeSamples(samples);
  audio.take(samples, watcher);
  audio.endZeroRun(end_us);
  const Memory at_end = Memory::now();

  // Periods between restarts, after the start-up resets and the view's rewind.
  std::vector<double> periods;
  for (size_t i = 1; i < watcher.restarts_us.size(); ++i)
    if (watcher.restarts_us[i - 1] > 2000000)
      periods.push_back(double(watcher.restarts_us[i] - watcher.restarts_us[i - 1]) / 1e6);
  double smallest = 1e30, largest = 0, furthest = 0;
  for (double v : periods) {
    smallest = std::min(smallest, v), largest = std::max(largest, v);
    furthest = std::max(furthest, std::fabs(v - periods.front()));
  }
  const size_t third = periods.size() / 3;
  const double drift = third ? mean(periods, periods.size() - third, periods.size()) - mean(periods, 0, third) : 0;
  const uint64_t expected_frames = end_us * uint64_t(kSampleRateHz) / 1000000;

  std::vector<std::string> failures;
  if (status != 0) failures.push_back("exit status " + std::to_string(status));
  if (view_mode != (view == "staff" ? kViewStaff : kViewVuMeters)) failures.push_back("not in the view asked for");
  if (periods.size() < 2) failures.push_back("fewer than two whole loops");
  // The program's clock is a 32-bit float of seconds: its step doubles at
  // every power of two seconds, and each row a channel reads ends on a step
  // of it, up to half a step early or late. So a loop may differ from the
  // first by at most one step per row of the song (at the step where it
  // ends) and a millisecond, and by no more.
  const size_t first_restart = watcher.restarts_us.size() - periods.size() - 1;
  for (size_t i = 0; i < periods.size(); ++i) {
    const double end = double(watcher.restarts_us[first_restart + i + 1]) / 1e6;
    const double step = std::ldexp(1.0, std::ilogb(std::max(end, 1.0)) - 23);
    if (std::fabs(periods[i] - periods.front()) > rows * step + 0.001) {
      failures.push_back("the loop ending at " + std::to_string(end) +
                         " s differs from the first by more than the clock's step explains");
      break;
    }
  }
  const double heap_growth = double(at_end.heap_bytes) - double(after_a_minute.heap_bytes);
  const double resident_growth = double(at_end.resident_bytes) - double(after_a_minute.resident_bytes);
  if (heap_growth > 1 << 20 || resident_growth > 1 << 20) failures.push_back("memory grows");
  if (audio.frames != expected_frames) failures.push_back("samples missing or extra");
  if (watcher.keyons_unheard)
    failures.push_back(std::to_string(watcher.keyons_unheard) + " key-ons not heard within 30 ms, the first at " +
                       std::to_string(double(watcher.first_unheard_us) / 1e6) + " s");

  std::printf(
      "%s %s %.0f s: loops %zu, period first %.4f last %.4f smallest %.4f largest %.4f s, drift %+.2f ms; "
      "heap %.1f -> %.1f KiB, resident %.1f -> %.1f MiB; %llu frames (%s), %llu key-ons all heard: %s, "
      "longest zero run %.3f s at %.1f s, %llu zero runs over 50 ms; %s\n",
      song.filename().c_str(), view.c_str(), *options.seconds, periods.size(), periods.empty() ? 0 : periods.front(),
      periods.empty() ? 0 : periods.back(), periods.empty() ? 0 : smallest, largest, drift * 1000,
      double(after_a_minute.heap_bytes) / 1024, double(at_end.heap_bytes) / 1024,
      double(after_a_minute.resident_bytes) / 1048576, double(at_end.resident_bytes) / 1048576,
      (unsigned long long)audio.frames, audio.frames == expected_frames ? "as many as the time" : "WRONG COUNT",
      (unsigned long long)watcher.keyons, watcher.keyons_unheard ? "no" : "yes",
      double(audio.longest_zero_run) / kSampleRateHz, double(audio.longest_zero_run_at) / 1e6,
      (unsigned long long)audio.zero_runs_over_50ms, failures.empty() ? "ok" : "FAILED");
  for (const std::string& f : failures) std::printf("  %s\n", f.c_str());
  // The clock is a 32-bit float: its step doubles at every power of two
  // seconds, so a trend there shows in steps at those times.
  if (!periods.empty() && (furthest > 0.001 || std::fabs(drift) > 0.001)) {
    std::string bands = "  mean period by the clock's power-of-two band:";
    const size_t first = watcher.restarts_us.size() - periods.size() - 1;
    for (double from = 64; from < *options.seconds; from *= 2) {
      double sum = 0;
      int n = 0;
      for (size_t i = 0; i < periods.size(); ++i) {
        const double start = double(watcher.restarts_us[first + i]) / 1e6;
        if (start >= from && start < 2 * from) sum += periods[i], ++n;
      }
      if (n) bands += " " + std::to_string(int(from)) + "-" + std::to_string(int(2 * from)) + " s: " +
                      std::to_string(sum / n).substr(0, 8) + ";";
    }
    std::printf("%s\n", bands.c_str());
  }
  if (argc > 5 && std::string(argv[5]) == "--periods")
    for (size_t i = 0; i < periods.size(); ++i)
      std::printf("  loop from %.3f s: %.4f s\n", double(watcher.restarts_us[watcher.restarts_us.size() - periods.size() - 1 + i]) / 1e6, periods[i]);
  return failures.empty() ? 0 : 1;
}
