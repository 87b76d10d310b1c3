// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/compose/compose.h"

#include "tools/compose/score_model.h"

namespace vorsel::compose {

std::string Diagnostic::text() const {
  std::string out = file;
  if (at.line > 0) out += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
  return out + (warning ? ": warning: " : ": error: ") + message;
}

// The parser and the writer report into one Diagnostics. A failed parse keeps the writer from
// running, and a failure while writing discards its song, so compiled is set only when both steps
// succeed.
CompileResult compileScore(std::string_view text, const std::string& file_name) {
  Diagnostics d(file_name);
  ParsedScore score = parseScore(text, d);
  CompileResult result;
  if (!d.failed()) result.compiled = writeSong(score, d);
  if (d.failed()) result.compiled.reset();
  result.diagnostics = d.take();
  return result;
}

}  // namespace vorsel::compose
