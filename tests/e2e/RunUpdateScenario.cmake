# Runs the update hand-over scenario (called by ctest, see CMakeLists.txt): the arguments
# of RunScenario.cmake and -DUPDATER=<the updater's stand-in script>.
# The program runs from a folder of its own, WORK-bin (a hard link to it, or a copy), with
# the stand-in beside it as its updater "ormidal-update", so the menu's "Frissítés" is the
# real one. After RunScenario.cmake's checks (the program ended by itself, no lock file
# left, the database as expected): the stand-in was started in the data directory with
# the argument "update.nfo", and the data directory holds "update.nfo" of 11 lines.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED WORK AND DEFINED NAME AND DEFINED ENV{ORMIDAL_TEST_TMP})
  set(WORK "$ENV{ORMIDAL_TEST_TMP}/e2e-${NAME}")
endif()
foreach(var ORMIDAL UPDATER WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunUpdateScenario: pass -D${var}=...")
  endif()
endforeach()

set(bin "${WORK}-bin")
file(REMOVE_RECURSE "${bin}")
file(MAKE_DIRECTORY "${bin}")
get_filename_component(program "${ORMIDAL}" NAME)
file(CREATE_LINK "${ORMIDAL}" "${bin}/${program}" COPY_ON_ERROR)
file(COPY_FILE "${UPDATER}" "${bin}/ormidal-update")
file(CHMOD "${bin}/ormidal-update" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ORMIDAL "${bin}/${program}")

include("${CMAKE_CURRENT_LIST_DIR}/RunScenario.cmake")

# The updater was started detached as the program ended: wait for its note (10 s at most).
set(note "${bin}/updater-started")
foreach(attempt RANGE 200)
  if(EXISTS "${note}")
    break()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.05)
endforeach()
if(NOT EXISTS "${note}")
  message(FATAL_ERROR "the updater was not started")
endif()
# Read as UTF-8: by default file(STRINGS) keeps only ASCII and splits a path at an accent.
file(STRINGS "${note}" started ENCODING UTF-8)
file(REAL_PATH "${WORK}/data" data_path)
if(NOT started STREQUAL "${data_path};update.nfo")
  message(FATAL_ERROR "the updater was started as \"${started}\", "
    "not in ${data_path} with update.nfo")
endif()
# Counted by their ends, read as bytes (a text read drops the CRs; every encoded byte lies
# between 0x20 and 0x60, so a "0d0a" or "0a" in the hex text is a line end).
file(READ "${WORK}/data/update.nfo" info HEX)
string(REGEX MATCHALL "0d0a" ends "${info}")
list(LENGTH ends count)
string(REGEX MATCHALL "0a" newlines "${info}")
list(LENGTH newlines all)
if(NOT count EQUAL 11 OR NOT all EQUAL 11)
  message(FATAL_ERROR "update.nfo holds ${count} lines ended by CR LF (${all} in all), not 11")
endif()
message(STATUS "the updater was started on update.nfo")
