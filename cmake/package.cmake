# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian package (make deb, scripts/build-deb.sh): what goes into it
# beyond `make install`, and how CPack makes the .deb.
set(VORSEL_HOMEPAGE "https://vorsel.example" CACHE STRING "Where the project and its screenshots are published")
set(VORSEL_APPSTREAM_ID "example.vorsel.vorsel")
set(VORSEL_MAINTAINER "vorsel developer <dev@vorsel.example>")

include(cmake/songs.cmake)
# The AppStream entry, with the version, the songs and the address of the
# screenshots.
configure_file(data/vorsel.metainfo.xml.in ${CMAKE_BINARY_DIR}/generated/${VORSEL_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/${VORSEL_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The bundled songs and the scores they were compiled from.
file(GLOB BUNDLED_SONGS CONFIGURE_DEPENDS songs/*.VSL songs/*.vsc)
install(FILES ${BUNDLED_SONGS} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorsel/songs)
install(FILES songs/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME songs.md)

option(VORSEL_PACKAGE "Configure the build that makes the Debian package" OFF)
if(NOT VORSEL_PACKAGE)
  # The package, built and unpacked as a user would: once, not under the
  # sanitizers (it builds a Release tree of its own, in package/).
  if(NOT VORSEL_SANITIZE)
    add_test(NAME debian_package COMMAND ${CMAKE_SOURCE_DIR}/tests/package_test.sh ${CMAKE_SOURCE_DIR}
                                         ${CMAKE_BINARY_DIR}/package $<TARGET_FILE:vorsel>)
    set_tests_properties(debian_package PROPERTIES TIMEOUT 900)
  endif()
  return()
endif()

# The screenshots the AppStream entry shows, taken by this build's player.
set(SCREENSHOTS ${CMAKE_BINARY_DIR}/screenshots/vu-meters.png ${CMAKE_BINARY_DIR}/screenshots/staff.png)
add_custom_command(
  OUTPUT ${SCREENSHOTS}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/take-screenshots.sh $<TARGET_FILE:vorsel> ${CMAKE_BINARY_DIR}/screenshots
  DEPENDS vorsel ${CMAKE_SOURCE_DIR}/scripts/take-screenshots.sh ${CMAKE_SOURCE_DIR}/data/staff-view.txt
  COMMENT "Taking the screenshots")
add_custom_target(screenshots ALL DEPENDS ${SCREENSHOTS})
install(FILES ${SCREENSHOTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorsel/screenshots)
install(FILES data/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/package/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vorsel)

# The package holds what was installed; scripts/build-deb.sh builds the
# installed targets first, so the install need not build the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORSEL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FM song player for .VSL songs on an emulated Sound Blaster")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vorsel plays .VSL songs the way an old DOS song player did: on the FM
synthesizer (OPL2 register set) of an emulated Sound Blaster card, on a
640x480, 16-colour screen with a scrolling staff or VU meters, pull-down
menus, an open-file dialog and a command shell.
.
It runs in an SDL2 window with real-time audio, or headless to render a
song to audio files, stems, VGM and DRO register captures and screenshots.
vorsel-compose compiles text scores to songs and songs back to scores.
${VORSEL_SONG_COUNT} songs and their scores are in /usr/share/vorsel/songs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORSEL_HOMEPAGE})
# Depends: from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libsndfile is loaded when an audio file is written (captures/sndfile_library.h),
# libsamplerate for an Opus file (captures/samplerate_library.h), libpng at the
# first screenshot (captures/png_library.h), libvterm with the DOS Shell's
# screen (machine/vterm_library.h), so no binary of the player names them for
# dpkg-shlibdeps. libogg, loaded for the loop comments of
# an Ogg file (captures/ogg_library.h), comes with libsndfile1, which depends on
# libogg0.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1 (>= 1.1.0), libsamplerate0, libpng16-16, libvterm0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's layout inside the staged tree: stripped binaries, compressed man
# pages and changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian-layout.cmake)
include(CPack)
