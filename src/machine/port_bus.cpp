// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/port_bus.h"

#include <algorithm>

namespace vorsel {

// Both ends of the range are included, and find walks the ranges in attach order, so where two
// overlap the earlier one answers. Only a pointer is kept, so a device must detach before it is
// destroyed.
void PortBus::attach(uint16_t first_port, uint16_t last_port, PortDevice& device) {
  ranges_.push_back({first_port, last_port, &device});
}

void PortBus::detach(PortDevice& device) {
  std::erase_if(ranges_, [&](const Range& r) { return r.device == &device; });
}

PortDevice* PortBus::find(uint16_t port) const {
  for (const Range& r : ranges_)
    if (port >= r.first && port <= r.last) return r.device;
  return nullptr;
}

uint8_t PortBus::in(uint16_t port) {
  // Counted before the device is called, so a timer read in this access already includes it.
  ++bus_time_us_;
  PortDevice* device = find(port);
  return device ? device->readPort(port) : kUndecodedValue;
}

void PortBus::out(uint16_t port, uint8_t value) {
  ++bus_time_us_;
  if (PortDevice* device = find(port)) device->writePort(port, value);
}

}  // namespace vorsel
