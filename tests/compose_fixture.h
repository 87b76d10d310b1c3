// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the score compiler's tests share: its messages as one text.
#include <string>

#include "tools/compose/compose.h"

namespace vorsel::testing {

inline std::string errorsOf(const compose::CompileResult& r) {
  std::string out;
  for (const auto& d : r.diagnostics) out += d.text() + "\n";
  return out;
}

}  // namespace vorsel::testing
