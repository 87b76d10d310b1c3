# SPDX-License-Identifier: LGPL-2.1-or-later
# Every library's sources, for the native build and the web page's alike.
# VORSEL_TOP is the tree's top. A room's sources are its folder, whole; the
# few files that need a host library the page has not are named once here,
# as *_HOST_SOURCES, and the page builds its own stand-ins in their place
# (VORSEL_PAGE_SOURCES).

# vorsel_sources(VARIABLE FOLDER...): every .cpp of the folders (relative
# to the tree's top), sorted.
function(vorsel_sources variable)
  set(patterns)
  foreach(folder ${ARGN})
    list(APPEND patterns ${VORSEL_TOP}/${folder}/*.cpp)
  endforeach()
  file(GLOB found CONFIGURE_DEPENDS ${patterns})
  list(SORT found)
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# vorsel_files(VARIABLE FILE...): the files (relative to the tree's top).
function(vorsel_files variable)
  list(TRANSFORM ARGN PREPEND ${VORSEL_TOP}/ OUTPUT_VARIABLE files)
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# The virtual PC. Its terminal screen and command interpreter need libvterm
# and a pseudo-terminal.
vorsel_sources(VORSEL_MACHINE_SOURCES src/machine)
vorsel_files(VORSEL_MACHINE_HOST_SOURCES src/machine/command_interpreter.cpp src/machine/terminal_screen.cpp
             src/machine/vterm_library.cpp)
list(REMOVE_ITEM VORSEL_MACHINE_SOURCES ${VORSEL_MACHINE_HOST_SOURCES})
# The OPL cores behind the synthesizer (machine/opl_emulators.h): linked in,
# or natively also as a module of their own with the loader of that module.
vorsel_files(VORSEL_OPL_CORES_SOURCES src/machine/opl_emulators.cpp src/machine/nuked_opl3.cpp)
list(REMOVE_ITEM VORSEL_MACHINE_SOURCES ${VORSEL_OPL_CORES_SOURCES})
vorsel_files(VORSEL_OPL_MODULE_SOURCES src/machine/opl_loading/opl_cores_module.cpp)
vorsel_files(VORSEL_OPL_LOADER_SOURCES src/machine/opl_loading/opl_cores_loaded.cpp)
# Of the machine, what the real-time audio needs besides the cores: the
# Synth and the card models' chips.
vorsel_files(VORSEL_SYNTH_SOURCES src/machine/synth.cpp src/machine/sound_cards.cpp)

# The song format, which the tools share, and the program without it.
vorsel_files(VORSEL_SONG_FORMAT_SOURCES src/program/song/song_file.cpp)
file(GLOB_RECURSE VORSEL_PROGRAM_SOURCES CONFIGURE_DEPENDS ${VORSEL_TOP}/src/program/*.cpp)
list(SORT VORSEL_PROGRAM_SOURCES)
list(REMOVE_ITEM VORSEL_PROGRAM_SOURCES ${VORSEL_SONG_FORMAT_SOURCES})

# The output layer every program writes through, and the captures without
# it. The PNG writer needs libpng, the audio encoder libsndfile (and
# libogg, for the loop of an Ogg file, and libsamplerate, for Opus).
vorsel_files(VORSEL_OUTPUT_FILE_SOURCES src/captures/output_file.cpp)
vorsel_sources(VORSEL_CAPTURES_SOURCES src/captures)
vorsel_files(VORSEL_CAPTURES_HOST_SOURCES src/captures/png_writer.cpp src/captures/png_library.cpp src/captures/audio_encoder.cpp
             src/captures/sndfile_library.cpp src/captures/ogg_loop_tags.cpp src/captures/ogg_library.cpp
             src/captures/samplerate_library.cpp)
list(REMOVE_ITEM VORSEL_CAPTURES_SOURCES ${VORSEL_OUTPUT_FILE_SOURCES} ${VORSEL_CAPTURES_HOST_SOURCES})

vorsel_sources(VORSEL_OPTIONS_SOURCES src/options)

# The headless runner, with the command line every frontend reads.
vorsel_sources(VORSEL_HEADLESS_SOURCES src/frontends/headless)
vorsel_files(VORSEL_COMMAND_LINE_SOURCES src/frontends/command_line.cpp src/frontends/output_conflicts.cpp
             src/frontends/song_check.cpp)
# What the window and the page share: the picture, the keys' DOS codes, the
# quick-click rule and F11/F12's switches; and the real-time audio, which
# the page runs in its audio worklet.
vorsel_files(VORSEL_SHARED_FRONTEND_SOURCES src/frontends/frame_image.cpp src/frontends/dos_keys.cpp
             src/frontends/mouse_buttons.cpp src/frontends/machine_switch.cpp)
vorsel_files(VORSEL_REALTIME_AUDIO_SOURCES src/frontends/realtime_audio.cpp)

# The window (SDL), the C library and its plugins, the player's executables.
vorsel_sources(VORSEL_WINDOW_SOURCES src/frontends/sdl)
vorsel_files(VORSEL_LIBRARY_SOURCES src/frontends/library/engine.cpp src/frontends/library/vorsel.cpp
             src/frontends/headless/virtual_host.cpp src/frontends/headless/program_engine.cpp
             src/frontends/song_check.cpp)
vorsel_files(VORSEL_MAIN_SOURCES src/frontends/main.cpp)
vorsel_files(VORSEL_WINDOW_LAUNCH_SOURCES src/frontends/window_launch.cpp)
vorsel_files(VORSEL_GSTREAMER_SOURCES src/frontends/gstreamer/gstvorseldec.c)
vorsel_files(VORSEL_AUDACIOUS_SOURCES src/frontends/audacious/vorsel_audacious.cc)

# The web page's worker (with the stand-ins for the host sources above) and
# its audio worklet.
vorsel_sources(VORSEL_PAGE_SOURCES src/frontends/web)
vorsel_files(VORSEL_AUDIO_WORKLET_SOURCES src/frontends/web/audio_worklet.cpp)
list(REMOVE_ITEM VORSEL_PAGE_SOURCES ${VORSEL_AUDIO_WORKLET_SOURCES})

# The score compiler and the MIDI bridge.
vorsel_sources(VORSEL_COMPOSE_SOURCES tools/compose)
vorsel_files(VORSEL_COMPOSE_MAIN_SOURCES tools/compose/main.cpp)
list(REMOVE_ITEM VORSEL_COMPOSE_SOURCES ${VORSEL_COMPOSE_MAIN_SOURCES})
vorsel_sources(VORSEL_MIDI_SOURCES tools/midi)
