# Runs the backup-and-restore scenarios (called by ctest, see CMakeLists.txt):
#   cmake -DORMIDAL=<program> -DMKDB=<mkdb> -DQVLSQL=<qvlsql> -DARCHIVE=<ormidal-archive>
#         -DDIR=<tests/e2e> -DNAME=<name> -P RunRestoreScenario.cmake
# The program is ormidal-scenario; its scratch folder WORK is $ORMIDAL_TEST_TMP/e2e-<name>.
# 1. makes a fresh data directory WORK/data with mkdb and does a day's work on every table
#    through qvlsql (day-backup.prepare.sql);
# 2. makes an archive of the previous version's database, WORK/earlier.zip: a second fresh
#    directory changed by earlier-restore.prepare.sql, its files archived by ormidal-archive
#    as the program's backup writes them;
# 3. the program plays day-backup.scenario (the day's last work through the forms, and the
#    backup WORK/backup.zip); every row but the backup log's is read (day-backup.rows.sql);
# 4. the program plays day-restore.scenario (changes, then the backup restored): the rows
#    must be exactly those read in 3;
# 5. the program plays earlier-restore.scenario (the earlier archive restored), and what
#    qvlsql prints for earlier-restore.sql must be earlier-restore.expected.
# After each run of the program no table lock file may be left. The program's logs are
# WORK/<scenario>.log, the rows read WORK/backed-up and WORK/restored.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED WORK AND DEFINED NAME AND DEFINED ENV{ORMIDAL_TEST_TMP})
  set(WORK "$ENV{ORMIDAL_TEST_TMP}/e2e-${NAME}")
endif()
foreach(var IN ITEMS ORMIDAL MKDB QVLSQL ARCHIVE DIR WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunRestoreScenario: pass -D${var}=...")
  endif()
endforeach()

set(data "${WORK}/data")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tmp")

# A fresh database in dir with the statements of sql run on it.
function(make_database dir sql)
  execute_process(COMMAND "${MKDB}" "${dir}" RESULT_VARIABLE result OUTPUT_QUIET
    ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mkdb failed (${result}): ${error}")
  endif()
  execute_process(COMMAND "${QVLSQL}" "${dir}" INPUT_FILE "${sql}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0 OR output MATCHES "@@error")
    message(FATAL_ERROR "${sql} failed (${result}): ${error}\n${output}")
  endif()
endfunction()

# What qvlsql prints for sql on the data directory, into the variable out.
function(query sql out)
  execute_process(COMMAND "${QVLSQL}" "${data}" INPUT_FILE "${sql}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "qvlsql failed on ${sql} (${result}): ${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The program on the data directory with a scenario; it must pass and close every table.
function(play scenario)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "ORMIDAL_TEST_SCENARIO=${DIR}/${scenario}.scenario"
            "ORMIDAL_TEST_MENU_LOG=${WORK}/menu.log" "TMPDIR=${WORK}/tmp"
            "${ORMIDAL}" --data "${data}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
  file(WRITE "${WORK}/${scenario}.log" "${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${scenario} failed (exit status ${result}):\n${output}")
  endif()
  file(GLOB locks "${data}/*.qvll" "${data}/*.qvlv")
  if(locks)
    list(JOIN locks "\n  " shown)
    message(FATAL_ERROR "lock files left after ${scenario}:\n  ${shown}")
  endif()
endfunction()

make_database("${data}" "${DIR}/day-backup.prepare.sql")
make_database("${WORK}/earlier" "${DIR}/earlier-restore.prepare.sql")
execute_process(COMMAND "${ARCHIVE}" "${WORK}/earlier" "${WORK}/earlier.zip"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the earlier archive could not be made (${result}): ${error}")
endif()

play(day-backup)
query("${DIR}/day-backup.rows.sql" backed_up)
file(WRITE "${WORK}/backed-up" "${backed_up}")
play(day-restore)
query("${DIR}/day-backup.rows.sql" restored)
file(WRITE "${WORK}/restored" "${restored}")
if(NOT restored STREQUAL backed_up)
  message(FATAL_ERROR "the restored rows differ from the backed-up ones:\n"
    "diff ${WORK}/backed-up ${WORK}/restored")
endif()

play(earlier-restore)
query("${DIR}/earlier-restore.sql" actual)
file(WRITE "${WORK}/actual" "${actual}")
file(READ "${DIR}/earlier-restore.expected" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "the database differs from ${DIR}/earlier-restore.expected:\n"
    "diff ${DIR}/earlier-restore.expected ${WORK}/actual\n${actual}")
endif()
message(STATUS "backup restored its rows, the earlier archive restored as expected")
