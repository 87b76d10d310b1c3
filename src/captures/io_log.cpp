#include "captures/io_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "machine/time_base.h"

namespace vorsel {

std::string ioLogRow(const CardEvent& event) {
  // Integer arithmetic, so the time is exact at any length of run.
  char row[64];
  const uint64_t seconds = event.time_us / kMicrosecondsPerSecond, micros = event.time_us % kMicrosecondsPerSecond;
  int n = std::snprintf(row, sizeof row, "%" PRIu64 ".%06" PRIu64 ",", seconds, micros);
  switch (event.device) {
    case CardDevice::Fm:
      std::snprintf(row + n, sizeof row - n, "fm,%02X,%02X", event.reg, event.value);
      break;
    case CardDevice::Mixer:
      std::snprintf(row + n, sizeof row - n, "mixer,%02X,%02X", event.reg, event.value);
      break;
    case CardDevice::Beep:
      std::snprintf(row + n, sizeof row - n, "beep,,");
      break;
  }
  return row;
}

IoLog::~IoLog() {
  std::string ignored;
  close(ignored);
}

bool IoLog::open(const std::string& path, std::string& error) {
  close(error);
  file_ = std::fopen(path.c_str(), "wbe");
  if (!file_) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  failed_ = false;
  if (std::fprintf(file_, "%s\n", kIoLogHeader) < 0) {
    failed_ = true;
    error = path + ": cannot write the file";
  }
  return !failed_;
}

void IoLog::onCardEvent(const CardEvent& event) {
  if (!file_) return;
  const std::string row = ioLogRow(event);
  if (std::fprintf(file_, "%s\n", row.c_str()) < 0) failed_ = true;
}

bool IoLog::close(std::string& error) {
  if (!file_) return true;
  const bool ok = std::fclose(file_) == 0 && !failed_;
  file_ = nullptr;
  if (!ok) error = path_ + ": cannot write the file";
  return ok;
}

}  // namespace vorsel
