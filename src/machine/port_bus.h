// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The ISA I/O port bus. Devices claim port ranges; every access costs one
// microsecond of bus time (an ISA I/O cycle), which the sound card's timers
// measure. Ports that no device decodes read 0xFF, as on a real bus.
#include <cstdint>
#include <vector>

namespace vorsel {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t readPort(uint16_t port) = 0;
  virtual void writePort(uint16_t port, uint8_t value) = 0;
};

class PortBus {
 public:
  static constexpr uint8_t kUndecodedValue = 0xFF;

  void attach(uint16_t first_port, uint16_t last_port, PortDevice& device);
  void detach(PortDevice& device);

  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);

  uint64_t bus_time_us() const { return bus_time_us_; }

 private:
  struct Range {
    uint16_t first, last;
    PortDevice* device;
  };
  PortDevice* find(uint16_t port) const;

  std::vector<Range> ranges_;
  uint64_t bus_time_us_ = 0;
};

}  // namespace vorsel
