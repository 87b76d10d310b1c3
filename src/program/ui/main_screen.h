// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The main screen: menu bar, view area and bottom bar with the transport
// buttons, and the palette of the colour roles.

namespace vorsel {

struct Program;



}  // namespace vorsel
