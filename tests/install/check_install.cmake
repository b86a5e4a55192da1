# Installs the build into a scratch prefix and checks that the program,
# the man page (when help2man made one), the examples and the licence are
# where GNUInstallDirs puts them, and that the installed program runs.
# Run by ctest: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DBINDIR=... -DMANDIR=... -DDOCDIR=...
#   -DEXPECT_MAN_PAGE=... -P check_install.cmake (the directories as GNUInstallDirs chose them)
string(RANDOM LENGTH 12 suffix)
set(prefix "${BUILD_DIR}/install-check-${suffix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE ${prefix})
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(expected
    ${BINDIR}/tessera
    ${DOCDIR}/LICENSE
    ${DOCDIR}/CITATION.cff
    ${DOCDIR}/README.md)
if(EXPECT_MAN_PAGE)
  list(APPEND expected ${MANDIR}/man1/tessera.1)
endif()
file(GLOB examples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/examples/*)
list(LENGTH examples example_count)
if(example_count EQUAL 0)
  message(FATAL_ERROR "no examples in ${SOURCE_DIR}/examples")
endif()
foreach(example IN LISTS examples)
  list(APPEND expected ${DOCDIR}/${example})
endforeach()

set(missing "")
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(EXPECT_MAN_PAGE AND EXISTS ${prefix}/${MANDIR}/man1/tessera.1)
  file(READ ${prefix}/${MANDIR}/man1/tessera.1 page)
  if(NOT page MATCHES "classes")
    list(APPEND missing "the command list in tessera.1")
  endif()
endif()
execute_process(COMMAND ${prefix}/${BINDIR}/tessera --version
                RESULT_VARIABLE version_status OUTPUT_VARIABLE version)
file(REMOVE_RECURSE ${prefix})
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
if(NOT version_status EQUAL 0 OR NOT version MATCHES "^tessera ")
  message(FATAL_ERROR "the installed program does not run: ${version}")
endif()
message(STATUS "installed: ${expected}")
