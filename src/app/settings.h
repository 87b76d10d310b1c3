#pragma once
// The program's settings, kept together: addresses and credits shown by the
// fatal-error screen and the message boxes. The addresses use the reserved
// .example domain.
namespace vorsel::settings {

inline constexpr const char* kSupportEmail = "support@vorsel.example";

}  // namespace vorsel::settings
