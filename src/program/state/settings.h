// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The program's settings, kept together: addresses and credits shown by the
// fatal-error screen and the message boxes. The addresses use the reserved
// .example domain.
#include <cstdint>
#include <string_view>

namespace vorsel::settings {

inline constexpr const char* kSupportEmail = "support@vorsel.example";
inline constexpr const char* kWebAddress = "http://www.vorsel.example/";
inline constexpr const char* kFileServerAddress = "ftp://ftp.vorsel.example/vsl/";

// The About box's lines, at fixed places: each credit line in 2-pixel-high
// glyphs from x 132 and 264, each acknowledgement from x 132 and 230.
inline constexpr const char* kMakersCredit1 = "Re-created by the vorsel developers, 2026";
inline constexpr const char* kMakersCredit2 = "for Linux.";
inline constexpr const char* kAcknowledgement1 = "Our thanks to the writer of the directory";
inline constexpr const char* kAcknowledgement2 = "scanning routines.";

// The x of a line of the given label and value that the message boxes
// centre on x 320: 9 pixels a character, halves to the even neighbour.
constexpr int16_t centredX(std::string_view label, std::string_view value) {
  int twice = 640 - 9 * int(label.size() + value.size());
  if (twice % 2 == 0) return int16_t(twice / 2);
  int below = (twice - 1) / 2;  // exact: twice - 1 is even
  return int16_t(below % 2 == 0 ? below : below + 1);
}

// The Support box's address lines, each a label followed by its address.
// The box has a place for each line at the length it was laid out for (24,
// 39 and 35 characters); a line of another length is centred instead.
constexpr int16_t addressLineX(std::string_view label, std::string_view value, size_t laidOutLength,
                               int16_t laidOutX) {
  return label.size() + value.size() == laidOutLength ? laidOutX : centredX(label, value);
}
inline constexpr const char* kEmailLabel = "EMail : ";
inline constexpr const char* kWebLabel = "WWW : ";
inline constexpr const char* kFileServerLabel = "FTP : ";
inline constexpr int16_t kEmailLineX = addressLineX(kEmailLabel, kSupportEmail, 24, 202);
inline constexpr int16_t kWebLineX = addressLineX(kWebLabel, kWebAddress, 39, 144);
inline constexpr int16_t kFileServerLineX = addressLineX(kFileServerLabel, kFileServerAddress, 35, 156);

}  // namespace vorsel::settings
