// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The machine as the program sees it: the PC services the original program
// used, and nothing more. This is the only machine header a program module
// may include (the program library's include path reaches no other), so the
// program cannot come to depend on how the machine is built: the virtual PC
// of the headless runner, the window, the web page and the library all
// stand behind it. Each service is documented at its declaration in
// Machine, grouped by concern:
//
//   ports           in, out (1 us of bus time each): the card, the VGA's DAC
//   interrupt 0x33  mouseInterrupt (MouseRegisters)
//   keyboard        readKey
//   clock           clockSeconds
//   DOS             dos() (DosServices: files, the directory search, the
//                   current directory); runCommandInterpreter; commandTail
//   VGA             vga() (VideoMemory: the screens, the mode set)
//   speaker         beep
//   outside         takeHandedSong: a song handed over from outside
//   the program's   markSongRestart, announceFatalError, endProgram
//   notices and end
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorsel {

namespace dos {
constexpr uint16_t kOk = 0;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kNoMoreFiles = 18;

// Attribute bits of a directory entry.
constexpr uint8_t kReadOnly = 1, kHidden = 2, kSystem = 4, kDirectory = 16, kArchive = 32;

constexpr uint8_t kDriveC = 2;  // drive numbers as service 19h gives them: 0 = A

// The find-first / find-next result in the disk transfer area.
constexpr int kDtaBytes = 128;
constexpr int kDtaAttribute = 21;  // 1 byte
constexpr int kDtaTime = 22;       // 2 bytes: hours 15-11, minutes 10-5, seconds / 2 4-0
constexpr int kDtaDate = 24;       // 2 bytes: year - 1980 15-9, month 8-5, day 4-0
constexpr int kDtaSize = 26;       // 4 bytes, unsigned
constexpr int kDtaName = 30;       // 13 bytes, NUL-terminated
constexpr int kDtaNameBytes = 13;
}  // namespace dos

// The registers of interrupt 0x33: the service in ax, results in all four.
struct MouseRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// DOS file services, with DOS error codes as results.
class DosServices {
 public:
  // Opens an existing file for reading.
  virtual uint16_t open(const std::string& dos_name, uint16_t& handle) = 0;
  virtual uint16_t read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& bytes_read) = 0;
  virtual uint16_t length(uint16_t handle, uint32_t& bytes) = 0;
  virtual uint16_t close(uint16_t handle) = 0;
  virtual void closeAll() = 0;
  // Service 2Fh: the disk transfer area that find-first and find-next fill.
  virtual uint8_t* diskTransferArea() = 0;
  // Service 4Eh: pattern is a path whose last component may hold the
  // wildcards * and ?; attributes as in CX (hidden, system and directory
  // entries are found only when their bits are asked for).
  virtual uint16_t findFirst(const std::string& pattern, uint16_t attributes) = 0;
  // Service 4Fh: the next entry of the search that find-first began.
  virtual uint16_t findNext() = 0;
  // Service 19h.
  virtual uint8_t currentDrive() const = 0;
  // Service 47h: drive 0 = default, 1 = A ...; the path without drive and
  // leading backslash, empty for the root.
  virtual uint16_t currentDirectory(uint8_t drive, std::string& path) = 0;
  // Service 3Bh.
  virtual uint16_t changeDirectory(const std::string& dos_name) = 0;

 protected:
  ~DosServices() = default;
};

// The VGA's memory: the 640x480 graphics screen of colour numbers 0-15 with
// its 80x30 grid of 8x16 character cells, and the 80x25 colour text screen.
// Plain memory, so that the drawing primitives cost no call per pixel; the
// palette is reached through the DAC's ports. The program writes the text
// screen and reads and writes the graphics screen; what only the machine's
// side reads (the text cells, the cursor, the count of graphics writes) is
// read through the machine's Vga.
class VideoMemory {
 public:
  static constexpr int kWidth = 640, kHeight = 480;
  static constexpr int kGridColumns = 80, kGridRows = 30;
  static constexpr int kTextColumns = 80, kTextRows = 25;
  static constexpr int kTextPixelHeight = 400;  // the text screen as pixels
  static constexpr int kCellWidth = 8, kCellHeight = 16;
  static constexpr uint16_t kDacReadIndexPort = 0x3C7, kDacWriteIndexPort = 0x3C8, kDacDataPort = 0x3C9;

  enum class Mode { Graphics, Text };
  struct TextCell {
    uint8_t character;
    uint8_t attribute;  // background * 16 + foreground
  };
  using Glyphs = uint8_t[256][16];  // the adapter's 8x16 character set, code page 437

  explicit VideoMemory(const Glyphs& font)
      : font_(font), pixels_(kWidth * kHeight, 0), text_(kTextColumns * kTextRows, kBlankCell) {}
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  // A mode set clears both screens and loads the standard 16-colour DAC values.
  virtual void setMode(Mode mode) = 0;
  Mode mode() const { return mode_; }

  // Graphics screen; coordinates outside the screen are clipped (reads give 0).
  void setPixel(int x, int y, uint8_t colour) {
    ++writes_;
    if (unsigned(x) < kWidth && unsigned(y) < kHeight) pixels_[y * kWidth + x] = colour & 15, row_writes_[y] = writes_;
  }
  uint8_t pixel(int x, int y) const {
    return unsigned(x) < kWidth && unsigned(y) < kHeight ? pixels_[y * kWidth + x] : 0;
  }
  // Writable access counts as a write of every row (see writes_).
  uint8_t* pixels() { return pixelRows(0, kHeight - 1); }
  // The same, for a writer that writes rows top to bottom alone (clipped
  // to the screen): only those count as written.
  uint8_t* pixelRows(int top, int bottom) {
    ++writes_;
    for (int y = std::max(top, 0); y <= std::min(bottom, kHeight - 1); ++y) row_writes_[size_t(y)] = writes_;
    return pixels_.data();
  }
  const uint8_t* pixels() const { return pixels_.data(); }
  void clearGraphics() {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    pixelRows(0, kHeight - 1);
  }
  // One character in the cell at 0-based grid row and column, in colour on a
  // background of colour 0.
  void drawGridCharacter(int row, int column, uint8_t character, uint8_t colour) {
    const uint8_t* glyph = font_[character];
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x)
        setPixel(column * kCellWidth + x, row * kCellHeight + y, glyph[y] & (0x80 >> x) ? colour : 0);
  }

  // Text screen, 0-based rows and columns.
  void setTextCell(int row, int column, uint8_t character, uint8_t attribute) {
    if (unsigned(row) < kTextRows && unsigned(column) < kTextColumns)
      text_[row * kTextColumns + column] = {character, attribute};
  }
  void clearText() {  // blanks in light grey on black
    std::fill(text_.begin(), text_.end(), kBlankCell);
    cursor_row_ = cursor_column_ = 0;
  }
  void scrollTextUp(uint8_t attribute) {  // the new bottom row is blank
    std::copy(text_.begin() + kTextColumns, text_.end(), text_.begin());
    std::fill(text_.end() - kTextColumns, text_.end(), TextCell{' ', attribute});
  }
  void setTextCursorPosition(int row, int column) { cursor_row_ = row, cursor_column_ = column; }

 protected:
  ~VideoMemory() = default;
  static constexpr TextCell kBlankCell{' ', 0x07};

  const Glyphs& font_;
  Mode mode_ = Mode::Text;
  std::vector<uint8_t> pixels_;
  // Moves on every write of the graphics screen (a pixel, a clear, a
  // writable access to the pixels), so that a reader of the machine's side
  // knows the screen unchanged while it stands still; each row keeps the
  // count of its last write, so that the reader knows which rows to look at.
  uint64_t writes_ = 0;
  std::array<uint64_t, kHeight> row_writes_{};
  std::vector<TextCell> text_;
  int cursor_row_ = 0, cursor_column_ = 0;
};

// Thrown by Machine::endProgram and caught by the frontend (or a test) that
// runs the program. Deliberately not a std::exception, so that the program's
// own error trap never catches it.
struct ProgramEnded {
  int exit_status;
};

class Machine {
 public:
  // Ports: an access costs 1 us of bus time.
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;

  // Interrupt 0x33. A position poll (service 3) ends a pass first.
  virtual void mouseInterrupt(MouseRegisters& registers) = 0;

  // The next waiting DOS key code, or -1 when none waits. Ends a pass.
  virtual int readKey() = 0;

  // The time of day in seconds, as the program's 32-bit real, counted from
  // the machine's start and never wrapping at midnight: the machine's clock
  // decides its grain (to the microsecond, or the BIOS's ticks).
  virtual float clockSeconds() = 0;

  // DOS: the file services, the command interpreter run interactively until
  // the user leaves it, and the words after the program's name on its
  // command line.
  virtual DosServices& dos() = 0;
  virtual void runCommandInterpreter() = 0;
  virtual const std::string& commandTail() const = 0;

  // The VGA's screens and mode.
  virtual VideoMemory& vga() = 0;

  // The console beep.
  virtual void beep() = 0;

  // A song handed over from outside the program (a file dropped on the
  // window), as a DOS path, once; the program asks at every main-loop pass
  // and opens it then.
  virtual std::optional<std::string> takeHandedSong() = 0;

  // Notices: the song restarted at its end-of-song code; a fatal error's
  // message shows, and the program will end with this status.
  virtual void markSongRestart() = 0;
  virtual void announceFatalError(int exit_status) = 0;
  // The one way the program ends: it unwinds to whoever runs the program.
  [[noreturn]] void endProgram(int exit_status) { throw ProgramEnded{exit_status}; }

 protected:
  ~Machine() = default;
};

}  // namespace vorsel
