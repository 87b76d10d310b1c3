// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/page_link.h"

#include <emscripten.h>

#include <cstring>

#include "machine/synth.h"

// The JavaScript halves run in the machine's worker, on self.vorselLink
// (page/vorsel-link.js: the layout of the shared memory).

// Microseconds since the epoch on the page's monotonic clock, as the audio
// worklet can follow it (it has Date.now, not performance.now).
EM_JS(double, vorsel_now_us, (), { return (performance.timeOrigin + performance.now()) * 1000; });

EM_JS(void, vorsel_publish_clock_start, (double start_us), { self.vorselLink.setClockStart(start_us); });

// The link takes milliseconds: 2500 us becomes 2.5, the fraction kept.
EM_JS(void, vorsel_sleep_us, (double us), { self.vorselLink.sleep(us / 1000); });

// HEAP32 is indexed in 32-bit words, so the byte address is divided by 4: address 4096 is index
// 1024. The address must therefore be a multiple of 4, as an InputRecord's is.
EM_JS(int, vorsel_peek_input, (int32_t* out), { return self.vorselLink.peekInput(HEAP32, out >> 2) ? 1 : 0; });

EM_JS(void, vorsel_pop_input, (), { self.vorselLink.popInput(); });

// Returns the path's length in bytes without its NUL. With no path it returns 0 and leaves out
// untouched, so the caller must go by the length.
EM_JS(int, vorsel_take_handed_song, (char* out, int capacity), {
  const path = self.vorselLink.takeFiles(FS);
  if (!path) return 0;
  return stringToUTF8(path, out, capacity);
});

EM_JS(void, vorsel_begin_frame, (), { self.vorselLink.beginFrame(); });
EM_JS(void, vorsel_end_frame, (), { self.vorselLink.endFrame(); });

// Passes an index into the module's memory, not a copy, so argb must stay valid for the whole
// call.
EM_JS(void, vorsel_publish_frame, (const uint32_t* argb, int height, int first, int end), {
  self.vorselLink.publishFrame(HEAPU32, argb >> 2, height, first, end);
});

// The time travels as a double because an int here has only 32 bits, which microseconds overflow
// within about 72 minutes. A double holds whole microseconds exactly up to 2^53, some 285 years.
EM_JS(void, vorsel_queue_audio, (double time_us, int kind, int reg, int value), {
  self.vorselLink.queueAudio(time_us, kind, reg, value);
});

// The strings are decoded before the message is posted, so the pointers need to live only for this
// call.
EM_JS(void, vorsel_post, (const char* type, const char* a, const char* b, const char* c), {
  postMessage({type : UTF8ToString(type), a : UTF8ToString(a), b : UTF8ToString(b), c : UTF8ToString(c)});
});

// With the current song's bytes, which the page's exports render.
EM_JS(void, vorsel_post_status, (const char* file, const char* path, const char* core, const char* card,
                                  const char* card_title, int playing), {
  const host_path = UTF8ToString(path);
  const bytes = host_path ? FS.readFile(host_path) : null;
  postMessage({type : 'status', file : UTF8ToString(file), path : host_path, core : UTF8ToString(core),
               card : UTF8ToString(card), cardTitle : UTF8ToString(card_title), playing : playing !== 0, bytes : bytes});
});

// The text must be a valid JSON object, as JSON.parse throws on anything else. Its members end up
// beside type in the message, not nested below it.
EM_JS(void, vorsel_post_choices, (const char* json), {
  postMessage(Object.assign({type : 'choices'}, JSON.parse(UTF8ToString(json))));
});

namespace vorsel::page {

namespace {

// Escapes quotes and backslashes only, so a"b becomes "a\"b". The text must not be null or hold
// control characters, which JSON does not allow raw in a string.
std::string jsonString(const char* text) {
  std::string quoted = "\"";
  for (const char* c = text; *c; ++c) quoted += (*c == '"' || *c == '\\' ? "\\" : "") + std::string(1, *c);
  return quoted + "\"";
}

}  // namespace

double nowUs() { return vorsel_now_us(); }

void publishClockStart(double start_us) { vorsel_publish_clock_start(start_us); }

void sleepUs(double microseconds) { vorsel_sleep_us(microseconds); }

// The script fills the record in place as eight 32-bit words, which is why its size is asserted in
// the header. The record stays queued until popInput().
bool peekInput(InputRecord& record) { return vorsel_peek_input(reinterpret_cast<int32_t*>(&record)) != 0; }

void popInput() { vorsel_pop_input(); }

std::string takeHandedSong() {
  char path[1024];
  const int length = vorsel_take_handed_song(path, int(sizeof path));
  // Built from the length because path is uninitialized when no song was handed over. A path
  // longer than 1023 bytes arrives cut short.
  return std::string(path, size_t(length > 0 ? length : 0));
}

void beginFrame() { vorsel_begin_frame(); }
void endFrame() { vorsel_end_frame(); }
// Called between beginFrame() and endFrame(), once for each span of changed rows; end is
// exclusive.
void publishRows(const uint32_t* argb, int height, int first, int end) { vorsel_publish_frame(argb, height, first, end); }

void queueAudio(uint64_t time_us, int kind, int reg, int value) { vorsel_queue_audio(double(time_us), kind, reg, value); }

// A non-empty host_path must name a readable file, since its bytes are read here and go along with
// the message. An empty one sends null for the bytes.
void postStatus(const std::string& current_file, const std::string& host_path, const std::string& core,
                const CardSpec& card, bool playing) {
  vorsel_post_status(current_file.c_str(), host_path.c_str(), core.c_str(), card.name, card.title, playing ? 1 : 0);
}

// Builds one JSON object with both lists and the defaults. The defaults are given by name, from
// the same functions that name the list entries, so the page can match them.
void postChoices(OplCore default_core, CardModel default_card) {
  std::string json = "{\"cores\":[";
  for (OplCore core : oplCores()) {
    // The list's opening bracket is still the last character only before the first entry, so that
    // entry alone gets no comma. Two cores give [{...},{...}].
    json += (json.back() == '[' ? "" : ",") + std::string("{\"name\":") + jsonString(oplCoreName(core)) +
            ",\"value\":" + std::to_string(int(core)) + "}";
  }
  json += "],\"cards\":[";
  for (CardModel card : cardModels()) {
    json += (json.back() == '[' ? "" : ",") + std::string("{\"name\":") + jsonString(cardSpec(card).name) +
            ",\"title\":" + jsonString(cardSpec(card).title) + ",\"value\":" + std::to_string(int(card)) + "}";
  }
  json += "],\"defaultCore\":" + jsonString(oplCoreName(default_core)) +
          ",\"defaultCard\":" + jsonString(cardSpec(default_card).name) + "}";
  vorsel_post_choices(json.c_str());
}

void postIoLog(const std::string& rows) { vorsel_post("iolog", rows.c_str(), "", ""); }

// The temporary string lives until the full call ends, long enough for its pointer to be decoded.
// The status reaches the page as text, "2" for a bad command line.
void postEnded(int exit_status) { vorsel_post("ended", std::to_string(exit_status).c_str(), "", ""); }

}  // namespace vorsel::page
