// SPDX-License-Identifier: LGPL-2.1-or-later
// The loop of a run that --loops ended, in an Ogg Vorbis or Opus file: its
// LOOPSTART and LOOPLENGTH comments as Xiph's own tools read them (ogginfo,
// opusinfo and opusdec, which also check every page's number and checksum),
// the audio as before, and a disk that fills up while the comments go in.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>

#include <ogg/ogg.h>

#include "captures/audio_file.h"
#include "captures/ogg_loop_tags.h"
#include "export_fixture.h"
#include "program_runs.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

// Two channels of held half-second notes, then the end-of-song code: one
// loop lasts about 1.5 s.
std::vector<uint8_t> loopingSong() {
  return buildSongFile(
      makeSong({{253, 253}, {50, 50}, {254, 254}, {4, 5}, {65, 67}, {69, 71}, {67, 65}, {251, 0}}, 2));
}

struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

// A command of Debian's vorbis-tools or opus-tools, bounded in time.
ToolRun tool(const std::string& command) {
  ToolRun run;
  FILE* pipe = popen(("timeout -k 5 60 " + command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The file's comments as ogginfo (Vorbis) or opusinfo (Opus) list them,
// after they found every page in order with its checksum right.
std::vector<std::string> checkedComments(const std::string& path, AudioFormat format) {
  const ToolRun run = tool((format == AudioFormat::Opus ? "opusinfo " : "ogginfo ") + path);
  EXPECT_NE(run.status, 127) << "no ogginfo or opusinfo: scripts/install-deps.sh test installs vorbis-tools and opus-tools";
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
  std::vector<std::string> comments;
  std::istringstream lines(run.output);
  bool listed = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("User comments section follows") != std::string::npos) listed = true;
    else if (listed && !line.empty() && line[0] == '\t') comments.push_back(line.substr(1));
    else listed = false;
  }
  return comments;
}

bool has(const std::vector<std::string>& comments, const std::string& comment) {
  return std::find(comments.begin(), comments.end(), comment) != comments.end();
}

// The loop the WAV's smpl chunk marks, as libsndfile reads it: its first
// frame and the frame after its last (libsndfile adds the 1).
std::pair<uint64_t, uint64_t> wavLoop(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::pair<uint64_t, uint64_t> loop{0, 0};
  SF_INSTRUMENT instrument{};
  if (file && sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
      instrument.loop_count == 1)
    loop = {instrument.loops[0].start, instrument.loops[0].end};
  if (file) sf_close(file);
  return loop;
}

std::vector<int16_t> decodedSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return {};
  std::vector<int16_t> samples(size_t(info.frames) * size_t(info.channels));
  EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
  sf_close(file);
  return samples;
}

// An Ogg file's pages, whole.
std::vector<std::vector<uint8_t>> pagesOf(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> pages;
  for (size_t at = 0; at + 27 <= file.size() && std::equal(file.begin() + std::ptrdiff_t(at),
                                                          file.begin() + std::ptrdiff_t(at + 4), "OggS");) {
    size_t size = 27 + file[at + 26];
    for (size_t i = 0; i < file[at + 26]; ++i) size += file.at(at + 27 + i);
    pages.emplace_back(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(std::min(file.size(), at + size)));
    at += size;
  }
  return pages;
}

// The pages from the first audio page on (after the last one whose
// granule position is 0, the headers'), each without its serial number
// (libsndfile draws a new one for every file), page number and checksum;
// and their page numbers.
struct AudioPages {
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint32_t> numbers;
  size_t header_pages = 0;
};

AudioPages audioPagesOf(const std::string& path) {
  const std::vector<std::vector<uint8_t>> pages = pagesOf(readFile(path));
  AudioPages audio;
  for (size_t i = 0; i < pages.size(); ++i)
    if (std::all_of(pages[i].begin() + 6, pages[i].begin() + 14, [](uint8_t b) { return b == 0; }))
      audio.header_pages = i + 1;
  for (size_t i = audio.header_pages; i < pages.size(); ++i) {
    std::vector<uint8_t> page = pages[i];
    audio.numbers.push_back(le32(page, 18));
    std::fill(page.begin() + 14, page.begin() + 26, uint8_t(0));
    audio.bodies.push_back(page);
  }
  return audio;
}

uint64_t at48kHz(uint64_t frame) { return (frame * 48000 + 22050) / 44100; }

struct OggCase {
  AudioFormat format;
  const char* name;
};
constexpr OggCase kOggCases[] = {{AudioFormat::Vorbis, "out.ogg"}, {AudioFormat::Opus, "out.opus"}};

void exportSong(const char* audio_path, AudioFormat format, int loops, double seconds = 30) {
  ProgramRun run(seconds);
  run.options.command_tail = "song.vsl";
  run.options.loops = loops;
  run.options.audio_path = audio_path;
  run.options.audio.format = format;
  ASSERT_EQ(run.go(), 0);
}

// Given a run ended at the song's second restart, the Ogg file's comments
// carry the WAV's loop (Opus's at 48000 Hz) besides the title, and its audio
// pages are those of the same run bounded by --seconds, with no loop: the
// same packets, decoding to the same samples.
TEST(OggLoops, AVorbisOrOpusFileOfARunEndedAtARestartCarriesTheLoopInItsComments) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  exportSong("out.wav", AudioFormat::Wav, 2);
  const auto [loop_start, loop_end] = wavLoop("out.wav");
  const uint64_t total = readWavSamples("out.wav").size() / 2;
  ASSERT_GT(loop_end, loop_start);
  ASSERT_EQ(loop_end, total);
  for (const OggCase& c : kOggCases) {
    SCOPED_TRACE(c.name);
    exportSong(c.name, c.format, 2);
    const std::vector<std::string> comments = checkedComments(c.name, c.format);
    const bool opus = c.format == AudioFormat::Opus;
    const uint64_t start = opus ? at48kHz(loop_start) : loop_start, end = opus ? at48kHz(loop_end) : loop_end;
    EXPECT_TRUE(has(comments, "LOOPSTART=" + std::to_string(start))) << ::testing::PrintToString(comments);
    EXPECT_TRUE(has(comments, "LOOPLENGTH=" + std::to_string(end - start))) << ::testing::PrintToString(comments);
    EXPECT_TRUE(has(comments, "TITLE=SONG.VSL")) << ::testing::PrintToString(comments);
    const AudioPages marked = audioPagesOf(c.name);
    const std::vector<int16_t> marked_samples = decodedSamples(c.name);
    // The loop ends where the stream does.
    EXPECT_LE(end, marked_samples.size() / 2);
    EXPECT_GE(end + 2, marked_samples.size() / 2);

    exportSong(c.name, c.format, 0, std::ceil(double(total) * 1e6 / 44100) / 1e6);
    const std::vector<std::string> plain_comments = checkedComments(c.name, c.format);
    for (const std::string& comment : plain_comments) EXPECT_EQ(comment.find("LOOP"), std::string::npos) << comment;
    EXPECT_EQ(plain_comments.size() + 2, comments.size());
    const AudioPages plain = audioPagesOf(c.name);
    EXPECT_EQ(plain.header_pages, marked.header_pages);
    EXPECT_EQ(plain.numbers, marked.numbers);
    EXPECT_TRUE(plain.bodies == marked.bodies) << "the audio pages differ";
    EXPECT_EQ(decodedSamples(c.name), marked_samples);
  }
}

// The lag, in samples at 48000 Hz, at which the decoded Opus's left channel
// best matches the WAV's (interpolated at 48000 Hz) over the 0.1 s from
// sample `from`: 0 where both count their samples alike.
int bestLag(const std::vector<int16_t>& opus, const std::vector<int16_t>& wav, size_t from) {
  constexpr int kMostLag = 40;  // less than half a period of the song's notes
  int best = kMostLag + 1;
  double least = INFINITY;
  for (int lag = -kMostLag; lag <= kMostLag; ++lag) {
    double error = 0;
    for (size_t n = from; n < from + 4800; ++n) {
      const double t = double(n) * 44100 / 48000;
      const size_t i = size_t(t);
      if (2 * (i + 1) >= wav.size() || 2 * (n + size_t(kMostLag)) >= opus.size()) break;
      const double expected = wav[2 * i] + (t - double(i)) * (wav[2 * i + 2] - wav[2 * i]);
      const double d = opus[2 * size_t(std::ptrdiff_t(n) + lag)] - expected;
      error += d * d;
    }
    if (error < least) least = error, best = lag;
  }
  return best;
}

// Given an Opus file with its loop, decoded by opusdec (opusfile: the
// pre-skip dropped, the end trimmed), its samples lie where the WAV's do at
// 48000 Hz, at the song's first sound and at the loop's start: LOOPSTART
// counts the decoded samples from the first one after the pre-skip.
TEST(OggLoops, AnOpusLoopIsCountedInTheSamplesADecoderGivesAt48kHz) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  exportSong("out.wav", AudioFormat::Wav, 2);
  exportSong("out.opus", AudioFormat::Opus, 2);
  const std::vector<int16_t> wav = readWavSamples("out.wav");
  const ToolRun decoded = tool("opusdec --quiet --rate 48000 out.opus decoded.wav");
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  const std::vector<int16_t> opus = decodedSamples("decoded.wav");
  EXPECT_NEAR(double(opus.size() / 2), double(at48kHz(wav.size() / 2)), 2);
  size_t sound = 0;
  while (2 * sound < wav.size() && std::abs(wav[2 * sound]) < 200) ++sound;
  ASSERT_LT(2 * sound, wav.size());
  EXPECT_EQ(bestLag(opus, wav, at48kHz(sound) + 40), 0);
  const std::vector<std::string> comments = checkedComments("out.opus", AudioFormat::Opus);
  const auto it = std::find_if(comments.begin(), comments.end(),
                               [](const std::string& c) { return c.rfind("LOOPSTART=", 0) == 0; });
  ASSERT_NE(it, comments.end());
  const size_t loop_start = std::stoul(it->substr(10));
  EXPECT_EQ(loop_start, at48kHz(wavLoop("out.wav").first));
  EXPECT_EQ(bestLag(opus, wav, loop_start), 0);
}

// Given an Opus file whose comment packet fills its page (libogg puts at
// most 255 lacing values on one), the loop's comments take the packet onto
// two pages: every audio page is renumbered, with its checksum, and decodes
// as before.
TEST(OggLoops, CommentsThatNeedAnotherHeaderPageRenumberTheAudioPages) {
  TempDir dir;
  std::vector<int16_t> samples(2 * 44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(double(i / 2) * 0.05));
  {
    AudioFile file;
    std::string error;
    ASSERT_TRUE(file.open("plain.opus", AudioEncoding{AudioFormat::Opus}, error)) << error;
    ASSERT_TRUE(file.append(samples.data(), samples.size() / 2, error)) << error;
    ASSERT_TRUE(file.close(error)) << error;
  }
  const std::vector<std::vector<uint8_t>> plain = pagesOf(readFile("plain.opus"));
  ASSERT_GE(plain.size(), 3u);
  ASSERT_EQ(plain[1][26], 4) << "the comment packet is no longer on a page of its own";

  // The same file with a comment packet of 254 full lacing values and one
  // of 250 bytes: the first packet's page, the comment page, the audio pages.
  std::string packet = "OpusTags";
  const auto put32 = [&packet](uint32_t v) {
    for (int i = 0; i < 4; ++i) packet.push_back(char(v >> (8 * i)));
  };
  const std::string vendor = "vorsel test", title = "TITLE=";
  put32(uint32_t(vendor.size()));
  packet += vendor;
  put32(1);
  const size_t title_bytes = 254 * 255 + 250 - packet.size() - 4;
  put32(uint32_t(title_bytes));
  packet += title + std::string(title_bytes - title.size(), 't');
  std::vector<uint8_t> bytes;
  {
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(le32(plain[0], 14)));
    std::vector<uint8_t> head(plain[0].begin() + 28, plain[0].end());
    ogg_packet packets[2] = {{head.data(), long(head.size()), 1, 0, 0, 0},
                             {reinterpret_cast<unsigned char*>(packet.data()), long(packet.size()), 0, 0, 0, 1}};
    for (ogg_packet& p : packets) {
      ogg_stream_packetin(&stream, &p);
      for (ogg_page page; ogg_stream_flush(&stream, &page) != 0;) {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
      }
    }
    ogg_stream_clear(&stream);
  }
  for (size_t i = 2; i < plain.size(); ++i) bytes.insert(bytes.end(), plain[i].begin(), plain[i].end());
  ASSERT_EQ(pagesOf(bytes).size(), plain.size());
  {
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.create("full.opus", error)) << error;
    file.write(bytes.data(), bytes.size());
    ASSERT_TRUE(tagOggLoop(file, 4800, 48000, error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
  }
  const AudioPages before = audioPagesOf("plain.opus"), after = audioPagesOf("full.opus");
  EXPECT_EQ(after.header_pages, before.header_pages + 1);
  ASSERT_EQ(after.numbers.size(), before.numbers.size());
  for (size_t i = 0; i < before.numbers.size(); ++i) EXPECT_EQ(after.numbers[i], before.numbers[i] + 1) << i;
  EXPECT_TRUE(after.bodies == before.bodies) << "the audio pages differ";
  const std::vector<std::string> comments = checkedComments("full.opus", AudioFormat::Opus);
  EXPECT_TRUE(has(comments, "LOOPSTART=4800"));
  EXPECT_TRUE(has(comments, "LOOPLENGTH=48000"));
  EXPECT_EQ(comments.size(), 3u);
  EXPECT_EQ(decodedSamples("full.opus"), decodedSamples("plain.opus"));
}

// Given a file size limit that the encoded file is within but its comments
// would pass, the run fails saying so, and the name keeps what it held; no
// other file is left.
TEST(OggLoops, ADiskThatFillsUpWhileTheCommentsGoInFailsTheRunAndKeepsTheOldFile) {
  const std::string player = playerBinary();
  if (player.empty()) GTEST_SKIP() << "VORSEL_BINARY is not set";
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  exportSong("out.wav", AudioFormat::Wav, 2);
  const double seconds = std::ceil(double(readWavSamples("out.wav").size() / 2) * 1e6 / 44100) / 1e6;
  fs::remove("out.wav");
  for (const OggCase& c : kOggCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> args = {player, "--headless", "--seconds", "30", "--loops", "2", "--audio", c.name,
                                           "song.vsl"};
    ASSERT_EQ(runProgram(args).status, 0);
    const uint64_t marked = fs::file_size(c.name);
    // The encoder's own bytes are within the limit: the comments pass it.
    exportSong(c.name, c.format, 0, seconds);
    EXPECT_LT(fs::file_size(c.name), marked - 1);
    dir.writeText(c.name, "precious");
    const ProgramResult result = runProgram(args, [marked] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{marked - 1, marked - 1};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.status, 1) << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("cannot write the file"), std::string::npos) << result.stderr_text;
    std::ifstream in(c.name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SONG.VSL", c.name})) << "a file was left behind";
    fs::remove(c.name);
  }
}

}  // namespace
}  // namespace vorsel::testing
