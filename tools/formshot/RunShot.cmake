# Runs one screenshot of formshot as a test (called by ctest, see tools/CMakeLists.txt):
#   cmake -DFORMSHOT=<program> -DNAME=<name> -DFORM=<form> [-DSCRIPT=<script>]
#         -P RunShot.cmake
# The picture goes to $ORMIDAL_TEST_TMP/formshot-<name>.png, and the tool's own temporary
# files (its databases) to $ORMIDAL_TEST_TMP/formshot-<name>/; fails unless the tool ends
# well and the picture is there.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ENV{ORMIDAL_TEST_TMP} OR "$ENV{ORMIDAL_TEST_TMP}" STREQUAL "")
  message(FATAL_ERROR "RunShot: ORMIDAL_TEST_TMP is not set")
endif()
foreach(var FORMSHOT NAME FORM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunShot: pass -D${var}=...")
  endif()
endforeach()
set(work "$ENV{ORMIDAL_TEST_TMP}/formshot-${NAME}")
set(out "$ENV{ORMIDAL_TEST_TMP}/formshot-${NAME}.png")
file(REMOVE_RECURSE "${work}")
file(REMOVE "${out}")
file(MAKE_DIRECTORY "${work}")
set(script)
if(DEFINED SCRIPT)
  set(script --script "${SCRIPT}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${work}"
  "${FORMSHOT}" --form "${FORM}" ${script} --out "${out}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "formshot failed (${result}):\n${output}")
endif()
file(SIZE "${out}" size)
if(NOT size GREATER 0)
  message(FATAL_ERROR "formshot wrote no picture to ${out}")
endif()
message(STATUS "formshot saved ${out}")
