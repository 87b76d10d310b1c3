// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/window_frontend.h"

#include <SDL.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/exit.h"
#include "state/program.h"
#include "captures/io_log.h"
#include "captures/text_dump.h"
#include "frontends/output_conflicts.h"
#include "frontends/sdl/display_loss.h"
#include "frontends/sdl/audio_device.h"
#include "frontends/sdl/close_watchdog.h"
#include "frontends/sdl/monotonic_clock.h"
#include "frontends/realtime_audio.h"
#include "frontends/sdl/window.h"
#include "frontends/sdl/window_host.h"
#include "machine/virtual_pc.h"
#include "app/start_up.h"

namespace vorsel {
namespace {

struct SdlVideo {
  SdlVideo() {
    auto shown = [](const char* name) {
      const char* value = SDL_getenv(name);
      return std::string(name) + (value ? "=" + std::string(value) : " unset");
    };
    auto reachNone = [&] {
      error = "no window system reached (" + shown("DISPLAY") + ", " + shown("WAYLAND_DISPLAY") + ")";
    };
    // Nothing to reach: not asking SDL keeps its drivers' own complaints
    // (Wayland's about XDG_RUNTIME_DIR) off stderr.
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER")) {
      reachNone();
      return;
    }
    // SIGINT and SIGTERM are the close watchdog's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return;
    }
    // With no window system SDL falls back to a driver that shows nothing;
    // that one is only right when asked for by name (SDL_VIDEODRIVER).
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
      reachNone();
      return;
    }
    ok = true;
  }
  // Not on a display that went away: SDL would wait for it (display_loss.h).
  ~SdlVideo() {
    if (!displayLost()) SDL_Quit();
  }
  bool ok = false;
  std::string error;
};

int fail(const char* what, const std::string& reason) {
  std::fprintf(stderr, "vorsel: %s: %s\n", what, reason.c_str());
  return 1;
}

// always: the underruns also when there were none.
void reportAudio(const RealtimeAudio& audio, bool always) {
  if (const uint64_t n = audio.underruns(); n > 0 || always)
    std::fprintf(stderr, "vorsel: %llu audio underruns (%llu register writes sounded late)\n", (unsigned long long)n,
                 (unsigned long long)audio.lateEvents());
  if (const uint64_t n = audio.droppedEvents())
    std::fprintf(stderr, "vorsel: %llu register writes lost: the audio device stopped taking samples\n",
                 (unsigned long long)n);
}

// The run in an open window, up to the moment the window closes.
int runInWindow(const Options& options, Window& window) {
  std::string error;
  // The clock and the sink outlive the device, whose thread reads them.
  const MonotonicClock clock;
  std::optional<RealtimeAudio> audio;
  AudioDevice device;
  if (!device.open(error)) return fail("no audio device", error);
  // The passes run ahead of their writes' stamps (WindowHost::kAheadUs);
  // the latency covers the device's buffer, the thread's jitter and a
  // margin for a main thread that a loaded machine wakes late.
  audio.emplace(options.opl_core, device.bufferFrames(),
                RealtimeAudio::latencyFor(device.bufferFrames()) + WindowHost::kLateWakeUpUs, options.card_model);
  device.start(*audio, clock);

  WindowHost host(window, clock, options.pass_rate);
  VirtualPc pc(machineConfigFor(options), host, *audio);
  host.attach(pc);
  IoLog io_log;
  if (!options.io_log_path.empty()) {
    if (!io_log.open(options.io_log_path, error)) return fail("cannot write the I/O log", error);
    pc.setCardObserver(&io_log);
  }

  int status = 0;
  {
    Program program(pc);
    // Closing the window is the FILE menu's Exit; while a fatal error's
    // message shows, the run ends with that error's status.
    host.setCloseAction([&program, &pc] {
      if (pc.fatalErrorShown()) pc.endProgram(pc.pendingExitStatus());
      exitProgram(program);
    });
    try {
      runProgram(program);
    } catch (const ProgramEnded& ended) {
      status = ended.exit_status;
    }
  }
  device.close();

  if (!options.io_log_path.empty() && !io_log.close(error)) {
    std::fprintf(stderr, "vorsel: %s\n", error.c_str());
    if (status == 0) status = 1;
  }
  if (pc.fatalErrorShown()) reportTextScreen(pc.vga());
  if (displayLost()) {
    std::fprintf(stderr, "vorsel: the display went away; the player ended as if its window had been closed\n");
    if (status == 0) status = 1;
  }
  reportAudio(*audio, displayLost());
  return status;
}

}  // namespace

int runWindow(const Options& options) {
  if (const std::string conflict = outputConflict(options, {}); !conflict.empty()) {
    std::fprintf(stderr, "vorsel: %s\n", conflict.c_str());
    return 2;
  }
  SDL_SetMainReady();
  // Declared first, so that it watches until the window and SDL are gone.
  CloseWatchdog watchdog;
  int status = 1;
  {
    SdlVideo video;
    if (!video.ok) return fail("no display", video.error);
    std::string error;
    Window window;
    if (window.open(options.scale, options.fullscreen, error))
      status = runInWindow(options, window);
    else
      fail("no display: cannot open a window", error);
    watchdog.closingStarts(status);
  }
  return status;
}

}  // namespace vorsel
