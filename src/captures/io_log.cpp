// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/io_log.h"

#include <cinttypes>
#include <cstdio>

#include "machine/time_base.h"

namespace vorsel {

// Logs card events as comma-separated rows under a header line; events arriving while the file is
// not open are dropped.
std::string ioLogRow(const CardEvent& event) {
  // Integer arithmetic, so the time is exact at any length of run.
  char row[64];
  const uint64_t seconds = event.time_us / kMicrosecondsPerSecond, micros = event.time_us % kMicrosecondsPerSecond;
  // Micros are padded to six digits, so 2000005 gives 2.000005; n is where the device's columns
  // start.
  int n = std::snprintf(row, sizeof row, "%" PRIu64 ".%06" PRIu64 ",", seconds, micros);
  switch (event.device) {
    case CardDevice::Fm:
      std::snprintf(row + n, sizeof row - n, "fm,%02X,%02X", event.reg, event.value);
      break;
    case CardDevice::Mixer:
      std::snprintf(row + n, sizeof row - n, "mixer,%02X,%02X", event.reg, event.value);
      break;
    case CardDevice::Beep:
      // Both fields stay empty, keeping the column count of the other rows.
      std::snprintf(row + n, sizeof row - n, "beep,,");
      break;
  }
  return row;
}

bool IoLog::open(const std::string& path, std::string& error) {
  if (!file_.create(path, error)) return false;
  file_.write(std::string(kIoLogHeader) + "\n");
  return true;
}

void IoLog::onCardEvent(const CardEvent& event) {
  if (file_.isOpen()) file_.write(ioLogRow(event) + '\n');
}

// A log that is not open counts as success, with error untouched.
bool IoLog::close(std::string& error) { return !file_.isOpen() || file_.commit(error); }

}  // namespace vorsel
