# SPDX-License-Identifier: LGPL-2.1-or-later
# The rooms' include roots and the boundary check, shared by the native build
# and the web page's. VORSEL_TOP is the tree's top.
#
# Each library sees only its own root and those of what it links: a root is
# a folder of the build tree holding links to the room's sources under the
# names the code includes them by ("machine/vga.h" through
# ${VORSEL_ROOTS}/machine/machine). Nothing hands src/ itself downstream, so
# a machine source cannot even find "captures/png_writer.h", nor the score
# compiler "src/machine/time_base.h".
set(VORSEL_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# vorsel_include_root(NAME LINK=PATH ...): the root NAME, one link a pair
# (PATH relative to the tree's top); sets VORSEL_ROOT_NAME to its folder.
function(vorsel_include_root name)
  set(root ${VORSEL_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 link)
    list(GET parts 1 path)
    get_filename_component(folder ${root}/${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${VORSEL_TOP}/${path} ${root}/${link} SYMBOLIC)
  endforeach()
  set(VORSEL_ROOT_${name} ${root} PARENT_SCOPE)
endfunction()

set(VORSEL_ROOT_face ${VORSEL_TOP}/src/face)
set(VORSEL_ROOT_program ${VORSEL_TOP}/src/program)
vorsel_include_root(machine machine=src/machine)
vorsel_include_root(captures captures=src/captures)
# The output layer alone, for the tools that write through it.
vorsel_include_root(output_file captures/output_file.h=src/captures/output_file.h)
vorsel_include_root(frontends frontends=src/frontends)
vorsel_include_root(options options=src/options)
# What the tools may see of the program: the song format and the note table.
vorsel_include_root(song_format song/song.h=src/program/song/song.h song/song_file.h=src/program/song/song_file.h
                    playback/note_table.h=src/program/playback/note_table.h)
vorsel_include_root(compose tools/compose=tools/compose)
vorsel_include_root(midi tools/midi=tools/midi)
vorsel_include_root(demo_song tests/demo_song.h=tests/demo_song.h)

# The boundary check (scripts/check-layering.sh) reads every room's includes
# before anything compiles: every library depends on vorsel_boundary.
file(GLOB_RECURSE VORSEL_ROOM_FILES CONFIGURE_DEPENDS ${VORSEL_TOP}/src/*.cpp ${VORSEL_TOP}/src/*.h
     ${VORSEL_TOP}/tools/*.cpp ${VORSEL_TOP}/tools/*.h)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/boundary.checked
  COMMAND ${VORSEL_TOP}/scripts/check-layering.sh ${VORSEL_TOP}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/boundary.checked
  DEPENDS ${VORSEL_ROOM_FILES} ${VORSEL_TOP}/scripts/check-layering.sh
  COMMENT "Checking what each room includes"
  VERBATIM)
add_custom_target(vorsel_boundary ALL DEPENDS ${CMAKE_BINARY_DIR}/boundary.checked)

# vorsel_check_program_symbols(PROGRAM LIBRARY...): after PROGRAM is archived,
# its undefined symbols against scripts/program-symbols.allow; the target
# vorsel_program_symbols, which whatever links the program depends on.
function(vorsel_check_program_symbols program)
  set(libraries)
  foreach(library ${ARGN})
    list(APPEND libraries $<TARGET_FILE:${library}>)
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/program-symbols.checked
    COMMAND ${VORSEL_TOP}/scripts/check-program-symbols.sh ${CMAKE_NM} ${VORSEL_TOP}/scripts/program-symbols.allow
            $<TARGET_FILE:${program}> ${libraries}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/program-symbols.checked
    DEPENDS ${program} ${ARGN} ${VORSEL_TOP}/scripts/check-program-symbols.sh ${VORSEL_TOP}/scripts/program-symbols.allow
    COMMENT "Checking what the program calls"
    VERBATIM)
  add_custom_target(vorsel_program_symbols ALL DEPENDS ${CMAKE_BINARY_DIR}/program-symbols.checked)
endfunction()
