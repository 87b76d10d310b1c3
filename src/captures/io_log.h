// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The I/O log: every completed write to the card as one CSV row,
//   time,device,register,value
//   1.234567,fm,B0,2A
//   0.250000,beep,,
// time in seconds with six decimals, register and value as two upper-case
// hex digits (empty for a beep).
#include <string>

#include "captures/output_file.h"
#include "machine/card_events.h"

namespace vorsel {

inline constexpr char kIoLogHeader[] = "time,device,register,value";

// One row, without the line end.
std::string ioLogRow(const CardEvent& event);

class IoLog : public CardEventObserver {
 public:
  IoLog() = default;
  IoLog(const IoLog&) = delete;
  IoLog& operator=(const IoLog&) = delete;
  // Destroyed open, the log is abandoned: its name keeps what it held.

  // Begins the file with the header; it appears under its name when closed.
  bool open(const std::string& path, std::string& error);
  void onCardEvent(const CardEvent& event) override;
  // False if any row could not be written.
  bool close(std::string& error);

 private:
  OutputFile file_;
};

}  // namespace vorsel
