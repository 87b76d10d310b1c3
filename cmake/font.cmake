# SPDX-License-Identifier: LGPL-2.1-or-later
# The code page 437 8x16 font, converted at build time from console-data's
# by tools/psf2cpp.cpp into ${CMAKE_BINARY_DIR}/generated/font8x16.cpp
# (VORSEL_FONT_CPP), which the machine compiles in. Needs rooms.cmake's
# roots. The web page's build, cross-compiling, makes it with the host's
# compiler through cmake/host-tools.
set(VORSEL_PSF_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH "8x16 PSF font")
set(VORSEL_FONT_CPP ${CMAKE_BINARY_DIR}/generated/font8x16.cpp)
add_executable(psf2cpp ${VORSEL_TOP}/tools/psf2cpp.cpp)
target_include_directories(psf2cpp PRIVATE ${VORSEL_ROOT_machine})
add_dependencies(psf2cpp vorsel_boundary)
add_custom_command(
  OUTPUT ${VORSEL_FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND psf2cpp ${VORSEL_PSF_FONT} ${VORSEL_FONT_CPP}
  DEPENDS psf2cpp ${VORSEL_PSF_FONT}
  COMMENT "Converting the 8x16 console font")
