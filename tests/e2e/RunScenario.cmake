# Runs one end-to-end scenario (called by ctest, see CMakeLists.txt):
#   cmake -DORMIDAL=<program> -DMKDB=<mkdb> -DQVLSQL=<qvlsql> -DSCENARIO=<file>
#         -DQUERIES=<sql file> -DEXPECTED=<file> -DNAME=<name> -P RunScenario.cmake
# The program is ormidal-scenario (the shipped program's code with the scenario runner).
# Its scratch folder WORK is $ORMIDAL_TEST_TMP/e2e-<name> (or -DWORK=<dir>); the program's
# own temporary files go to WORK/tmp.
# 1. makes a fresh data directory WORK/data with mkdb;
# 2. runs the program on it with the scenario (ORMIDAL_TEST_SCENARIO); its log goes to
#    WORK/program.log and is shown when it fails;
# 3. fails on any table lock file left in the data directory: closing the program must
#    close every table;
# 4. runs the queries through qvlsql and compares the output with EXPECTED (the output is
#    kept as WORK/actual for a diff).
# With -DEXPECT_FAIL=<regex> the scenario must fail instead (exit status 1) with a log
# matching the regex; the lock files are checked all the same, the database is not.
# With -DSECOND=<file> a second program plays that scenario on the same data directory at
# the same time (a second user); the two meet through WORK/signals, the second one's log
# goes to WORK/second.log, and both must pass.
# Every scenario that must pass logs the main menu's entries and the items it chose into
# WORK/menu.log (MenuCoverage.cmake reads them).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED WORK AND DEFINED NAME AND DEFINED ENV{ORMIDAL_TEST_TMP})
  set(WORK "$ENV{ORMIDAL_TEST_TMP}/e2e-${NAME}")
endif()
set(needed ORMIDAL MKDB SCENARIO WORK)
if(NOT DEFINED EXPECT_FAIL)
  list(APPEND needed QVLSQL QUERIES EXPECTED)
endif()
foreach(var IN LISTS needed)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunScenario: pass -D${var}=...")
  endif()
endforeach()

set(data "${WORK}/data")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tmp")

execute_process(COMMAND "${MKDB}" "${data}" RESULT_VARIABLE result OUTPUT_QUIET
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mkdb failed (${result}): ${error}")
endif()

set(switches "ORMIDAL_TEST_SIGNALS=${WORK}/signals" "TMPDIR=${WORK}/tmp")
if(NOT DEFINED EXPECT_FAIL)
  list(APPEND switches "ORMIDAL_TEST_MENU_LOG=${WORK}/menu.log")
endif()
set(second_user)
if(DEFINED SECOND)
  # Both programs run at once (a pipeline, though neither reads its input).
  set(second_user COMMAND ${CMAKE_COMMAND} -E env "ORMIDAL_TEST_SCENARIO=${SECOND}" ${switches}
    sh -c "exec \"$0\" --data \"$1\" 2>\"$2\"" "${ORMIDAL}" "${data}" "${WORK}/second.log")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "ORMIDAL_TEST_SCENARIO=${SCENARIO}" ${switches}
          "${ORMIDAL}" --data "${data}"
  ${second_user}
  RESULTS_VARIABLE results OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
list(GET results 0 result)
file(WRITE "${WORK}/program.log" "${output}")
if(DEFINED SECOND)
  list(GET results 1 second_result)
  file(READ "${WORK}/second.log" second_output)
  if(NOT second_result EQUAL 0)
    message(FATAL_ERROR "the second user's scenario failed (exit status ${second_result}):\n"
      "${second_output}\nthe first user's log:\n${output}")
  endif()
endif()
if(DEFINED EXPECT_FAIL)
  if(NOT result EQUAL 1 OR NOT output MATCHES "${EXPECT_FAIL}")
    message(FATAL_ERROR "the scenario should have failed with \"${EXPECT_FAIL}\" "
      "(exit status ${result}):\n${output}")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "the scenario failed (exit status ${result}):\n${output}")
endif()

# The engine's lock files and record-move logs of both lock file levels.
file(GLOB locks "${data}/*.qvll" "${data}/*.qvlv" "${data}/*.net" "${data}/*.mov"
  "${data}/*.rnt" "${data}/*.rmv")
if(locks)
  list(JOIN locks "\n  " shown)
  message(FATAL_ERROR "lock files left after the program ended:\n  ${shown}")
endif()
if(DEFINED EXPECT_FAIL)
  message(STATUS "the scenario failed as it should")
  return()
endif()

execute_process(COMMAND "${QVLSQL}" "${data}" INPUT_FILE "${QUERIES}"
  RESULT_VARIABLE result OUTPUT_VARIABLE actual ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "qvlsql failed (${result}): ${error}")
endif()
file(WRITE "${WORK}/actual" "${actual}")
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "the database differs from ${EXPECTED}:\n"
    "diff ${EXPECTED} ${WORK}/actual\n${actual}")
endif()
message(STATUS "scenario passed, database as expected")
