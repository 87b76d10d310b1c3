# SPDX-License-Identifier: LGPL-2.1-or-later
# Run by CPack on the staged tree before it is packed, to give it Debian's
# layout: binaries stripped as dh_strip does (no .comment or .note section),
# man pages and the changelog compressed with gzip -9n (no name, no time
# stamp, so the same tree packs to the same bytes).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ARGN}: failed")
  endif()
endfunction()

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
file(GLOB binaries ${root}/*/bin/* ${root}/*/libexec/vorsel/*)
foreach(binary ${binaries})
  run(strip --remove-section=.comment --remove-section=.note ${binary})
endforeach()
file(GLOB_RECURSE to_compress ${root}/*/share/man/*.[1-9] ${root}/*/share/doc/vorsel/changelog)
foreach(file ${to_compress})
  run(gzip -9nf ${file})
endforeach()
