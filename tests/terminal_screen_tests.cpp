// SPDX-License-Identifier: LGPL-2.1-or-later
// The terminal emulator on the text screen, without a process: colours,
// scrolling, the cursor, code page 437 and the bytes keys become.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace vorsel::testing {
namespace {

TEST(TerminalScreen, ColoursBecomeTheSixteenTextColours) {
  struct Case {
    const char* sequence;
    uint8_t attribute;
  };
  const Case cases[] = {
      {"", 0x07},                       // the default: light grey on black
      {"\x1b[31m", 0x04},               // ANSI red is the PC's colour 4
      {"\x1b[33m", 0x06},               // yellow is brown
      {"\x1b[34;46m", 0x31},            // blue on cyan
      {"\x1b[1;32m", 0x0A},             // bold brightens
      {"\x1b[1m", 0x0F},                // bold default is white
      {"\x1b[94;101m", 0x49},           // bright blue on a bright red, which is dark red here
      {"\x1b[7m", 0x70},                // reverse video
      {"\x1b[35;7m", 0x50},             // reverse of magenta
      {"\x1b[38;5;226m", 0x0E},         // 256-colour yellow
      {"\x1b[38;5;19m", 0x01},          // 256-colour dark blue
      {"\x1b[38;2;250;250;250m", 0x0F}, // direct colour, near white
      {"\x1b[38;2;170;85;0m", 0x06},    // exactly brown
      {"\x1b[48;2;0;0;160m", 0x17},     // direct-colour background
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sequence)));
    PortBus bus;
    Vga vga(bus);
    TerminalScreen terminal(vga);
    terminal.write(std::string(c.sequence) + "X");
    terminal.drawOn(vga);
    EXPECT_EQ(vga.textCell(0, 0).character, 'X');
    EXPECT_EQ(vga.textCell(0, 0).attribute, c.attribute);
  }
}

TEST(TerminalScreen, StartsFromTheProgramsTextAndScrollsItAway) {
  PortBus bus;
  Vga vga(bus);
  vga.setTextCell(0, 0, 'T', 0x07);
  vga.setTextCell(0, 1, 'x', 0x1E);
  vga.setTextCursorPosition(1, 0);
  TerminalScreen terminal(vga);
  terminal.write("abc");
  terminal.drawOn(vga);
  EXPECT_EQ(row(vga, 0), "Tx");
  EXPECT_EQ(vga.textCell(0, 1).attribute, 0x1E);
  EXPECT_EQ(row(vga, 1), "abc");
  EXPECT_EQ(vga.textCursorRow(), 1);
  EXPECT_EQ(vga.textCursorColumn(), 3);

  for (int i = 0; i < 24; ++i) terminal.write("\r\nline " + std::to_string(i));
  terminal.drawOn(vga);
  EXPECT_EQ(row(vga, 0), "abc");
  EXPECT_EQ(row(vga, 24), "line 23");
  EXPECT_EQ(vga.textCursorRow(), 24);
}

TEST(TerminalScreen, CursorMovementAndErasing) {
  PortBus bus;
  Vga vga(bus);
  TerminalScreen terminal(vga);
  terminal.write("hello world\x1b[10;20HX\x1b[1;7H\x1b[K\x1b[25;80HZ");
  terminal.drawOn(vga);
  EXPECT_EQ(row(vga, 0), "hello");
  EXPECT_EQ(vga.textCell(9, 19).character, 'X');
  EXPECT_EQ(vga.textCell(24, 79).character, 'Z');
  EXPECT_EQ(vga.textCursorRow(), 24);
  EXPECT_EQ(vga.textCursorColumn(), 79);
  terminal.write("\x1b[2J\x1b[H");
  terminal.drawOn(vga);
  EXPECT_EQ(screenText(vga), std::string(25, '\n'));
  EXPECT_EQ(vga.textCursorRow(), 0);
}

TEST(TerminalScreen, UnicodeIsShownInCodePage437) {
  PortBus bus;
  Vga vga(bus);
  TerminalScreen terminal(vga);
  terminal.write("\xc3\xa9\xe2\x94\x80\xe2\x80\x98q\xe2\x80\x99\xe2\x80\x94\xe6\x97\xa5!");  // é ─ ‘q’ — 日 !
  terminal.drawOn(vga);
  const uint8_t want[] = {0x82, 0xC4, '\'', 'q', '\'', '-', '?', ' ', '!'};
  for (int c = 0; c < int(sizeof want); ++c) EXPECT_EQ(vga.textCell(0, c).character, want[c]) << c;
}

TEST(TerminalScreen, KeysBecomeTheBytesATerminalSends) {
  struct Case {
    std::vector<uint8_t> keys;  // DOS codes, 0 then the scan character for extended keys
    std::string bytes;
    bool applicationCursorKeys;
  };
  const Case cases[] = {
      {{'a', 'Z', ' ', '~'}, "aZ ~", false},
      {{13}, "\r", false},
      {{8}, "\x7f", false},  // the erase character of a Linux terminal
      {{9}, "\t", false},
      {{27}, "\x1b", false},
      {{1, 3, 4, 21, 26}, "\x01\x03\x04\x15\x1a", false},  // Ctrl+A, C, D, U, Z
      {{0x82, 0x9C}, "\xc3\xa9\xc2\xa3", false},            // é and £ from code page 437 to UTF-8
      {{0, 'H', 0, 'P', 0, 'M', 0, 'K'}, "\x1b[A\x1b[B\x1b[C\x1b[D", false},
      {{0, 'H', 0, 'K'}, "\x1bOA\x1bOD", true},  // as a full-screen program asks for them
      {{0, 'G', 0, 'O', 0, 'S'}, "\x1b[H\x1b[F\x1b[3~", false},
      {{0, ';', 0, 'D'}, "\x1bOP\x1b[21~", false},  // F1 and F10
      {{0, 'x'}, "", false},  // an extended key a terminal has no sequence for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    PortBus bus;
    Vga vga(bus);
    TerminalScreen terminal(vga);
    if (c.applicationCursorKeys) terminal.write("\x1b[?1h");
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == 0)
        terminal.pressExtendedKey(c.keys[++i]);
      else
        terminal.pressKey(c.keys[i]);
    }
    EXPECT_EQ(terminal.takeOutput(), c.bytes);
    EXPECT_EQ(terminal.takeOutput(), "");
  }
}

}  // namespace
}  // namespace vorsel::testing
