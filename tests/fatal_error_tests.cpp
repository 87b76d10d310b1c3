// SPDX-License-Identifier: LGPL-2.1-or-later
// The fatal-error trap: its message on the text screen, the key wait and the
// exit status.
#include <gtest/gtest.h>

#include <fstream>

#include "app/fatal_error.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

// Builds one expected screen row: the indent, the text, then spaces up to column 80. resize also
// cuts, so an indent and text that together pass 80 characters would silently lose their end.
std::string padded(int leading, const std::string& text) {
  std::string s = std::string(size_t(leading), ' ') + text;
  s.resize(80, ' ');
  return s;
}

// Must stay above kHead and kTail, which copy it while they are initialised: namespace-scope
// objects in one file are built in the order they are written.
const std::string kBlank(80, ' ');
// Four rows, 0 to 3, so each message's own text starts at row 4. The wording is compared character
// for character with the screen, so its spelling, double spaces and indents have to match what the
// program prints.
const std::vector<std::string> kHead = {
    kBlank, padded(2, "An error occured which was so severe that this program could not continue to"),
    padded(19, "execute occured.  Here's a description :"), kBlank};
const std::vector<std::string> kTail = {kBlank, padded(17, "For technical support, email support@vorsel.example")};

struct Message {
  const char* what;
  std::vector<std::string> body;
};

// Call it after run.go(), since it reads the screen the run left behind. It stacks head, body and
// tail from row 0; the card message gives 4 + 3 + 2 = 9 rows, 0 to 8. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void expectMessage(ProgramRun& run, const Message& m) {
  std::vector<std::string> lines = kHead;
  lines.insert(lines.end(), m.body.begin(), m.body.end());
  lines.insert(lines.end(), kTail.begin(), kTail.end());
  const Vga& vga = run.pc().vga();
  ASSERT_EQ(vga.mode(), Vga::Mode::Text);
  for (size_t row = 0; row < lines.size(); ++row) {
    EXPECT_EQ(run.textRow(int(row)), lines[row]) << "row " << row;
    // Only the body is yellow on blue (0x1E); head and tail are bright white on blue (0x1F). For
    // the card message the body is rows 4 to 6.
    const bool body = row >= kHead.size() && row < kHead.size() + m.body.size();
    for (int column = 0; column < 80; ++column)
      ASSERT_EQ(vga.textCell(int(row), column).attribute, body ? 0x1E : 0x1F) << "row " << row << " column " << column;
  }
  // Below the blue band the screen is untouched.
  for (int row = int(lines.size()); row < Vga::kTextRows; ++row) {
    EXPECT_EQ(run.textRow(row), kBlank);
    EXPECT_EQ(vga.textCell(row, 0).attribute, 0x07);
  }
}

const Message kCard = {"card",
                       {padded(5, "A Sound Blaster compatible card was not found anywhere, and we checked"),
                        padded(0, "everywhere.  (Base ports 210h through 280h)  If you don't like that, then get a"),
                        padded(27, "sound card that works with this.")}};
const Message kMouse = {
    "mouse",
    {padded(3, "We could not find your mouse, or more appropiately, your mouse driver.  To"),
     padded(1, "remedy the situation, either go buy a mouse from your local computer store or"),
     padded(0, "install a new mouse driver that works with this.  And, if you doubt the quality"),
     padded(2, "of our mouse routines, than you might be right but they have worked on every"),
     padded(22, "computer that we have ever tried them on.")}};
const Message kUnexpected = {
    "unexpected",
    {padded(1, "This was a very, very unexpected error.  So much, in fact, that we didn't even"),
     padded(0, "write up a specialized error message.  Probable causes may be a file name with a"),
     padded(26, "comma in it or something.")}};

TEST(FatalError, NoCardShowsTheCardMessageAndEndsWith254) {
  ProgramRun run(1.0);
  run.options.card_present = false;
  EXPECT_EQ(run.go(), 254);
  expectMessage(run, kCard);
}

TEST(FatalError, NoMouseIsReportedBeforeAnyCardSearch) {
  ProgramRun run(1.0);
  run.options.mouse_present = false;
  EXPECT_EQ(run.go(), 253);
  expectMessage(run, kMouse);
  // The card is present here, so an empty recording shows that the mouse error came before
  // anything was written to it.
  EXPECT_TRUE(run.recorder.events.empty());
}

TEST(FatalError, AKeyEndsTheProgramAtOnce) {
  ProgramRun run(5.0);
  run.options.card_present = false;
  run.script = "0.25 key x\n";
  EXPECT_EQ(run.go(), 254);
  // The key comes at 250,000 us of a 5 s run; the 50 ms of slack tells a wait ended by the key
  // from one that ran to the time limit.
  EXPECT_LT(run.pc().now_us(), 300000u);
  expectMessage(run, kCard);
}

TEST(FatalError, AnyOtherNumberShowsTheUnexpectedMessageAndEndsWith1) {
  for (int16_t number : {int16_t(kErrOutOfMemory), int16_t(kErrInternal), int16_t(53)}) {
    TestMachine m;
    // Queued beforehand because the error screen waits for a key before it throws.
    m.pc.pushKey(' ');
    // No exit status expected here is -1, so a fatalErrorScreen that returned without throwing
    // would fail the check below.
    int status = -1;
    try {
      fatalErrorScreen(m.program, number);
    } catch (const ProgramEnded& e) {
      status = e.exit_status;
    }
    EXPECT_EQ(status, 1);
    for (size_t row = 0; row < kUnexpected.body.size(); ++row) {
      std::string text;
      for (int c = 0; c < 80; ++c) text += char(m.pc.vga().textCell(int(4 + row), c).character);
      EXPECT_EQ(text, kUnexpected.body[row]);
    }
  }
}

TEST(FatalError, TheScriptedTextDumpHoldsTheMessageAndItsColours) {
  TempDir dir;
  ProgramRun run(1.0);
  run.options.card_present = false;
  run.script = "0.5 textdump screen.txt\n";
  EXPECT_EQ(run.go(), 254);
  std::ifstream in("screen.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The dump is 25 rows of text, an empty line at index 25, then 25 rows of attributes from index
  // 26, two hex digits a cell.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[1], kHead[1]);
  EXPECT_EQ(lines[5], kCard.body[1]);
  EXPECT_EQ(lines[25], "");
  auto attributes = [](const char* hex) {
    std::string s;
    for (int i = 0; i < 80; ++i) s += hex;
    return s;
  };
  EXPECT_EQ(lines[26 + 0], attributes("1F"));
  EXPECT_EQ(lines[26 + 4], attributes("1E"));
  EXPECT_EQ(lines[26 + 8], attributes("1F"));
  // Row 8 is the last of the card message's nine rows, so row 9 is the first to keep the screen's
  // ordinary attribute.
  EXPECT_EQ(lines[26 + 9], attributes("07"));
}

TEST(FatalError, TheTrapLeavesTheChipAlone) {
  // A note that sounds when the error strikes goes on sounding: the trap
  // writes nothing to the card.
  TestMachine m;
  m.pc.pushKey(' ');
  // The throw shows that the trap ran through its key wait to the end, so the empty recording
  // covers all of it.
  EXPECT_THROW(fatalErrorScreen(m.program, kErrInternal), ProgramEnded);
  EXPECT_TRUE(m.recorder.events.empty());
}

}  // namespace
}  // namespace vorsel::testing
