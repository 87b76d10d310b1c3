// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The system's number-to-text conversion, as the Info box shows numbers: a
// blank before zero and positive values, a minus before negative ones; whole
// numbers without a point; reals with at most 7 significant digits, no
// trailing zeros and no 0 before the point (" 1.1", " .5", "-3").
#include <cstdint>
#include <string>

namespace vorsel {

std::string numberText(int16_t value);
std::string numberText(float value);

}  // namespace vorsel
