#pragma once
// The program's own 9x9 bitmap font.
namespace vorsel {
struct Program;
void decodeFont(Program& p);
}  // namespace vorsel
