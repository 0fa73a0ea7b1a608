# The shipped program carries no test code: reads the program file's texts (its symbol
# names, the libraries it needs, its constant data) and fails on any trace of the test
# kit. Run by ctest as "shipped_program"; by hand:
#   cmake -DBINARY=build/app/shell/ormidal -P cmake/ShippedCheck.cmake
# With -DEXPECT_FOUND=ON it proves instead that every probe finds what it looks for in one
# of the programs BINARY lists, which carry the test kit (ormidal-scenario and a GUI test
# executable, test "shipped_check_catches").
cmake_minimum_required(VERSION 3.25)
if(NOT BINARY)
  message(FATAL_ERROR "ShippedCheck: pass -DBINARY=<program file>")
endif()
foreach(file IN LISTS BINARY)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "ShippedCheck: no program file ${file}")
  endif()
endforeach()

# Each probe: what it finds, then a regular expression on the file's texts.
set(probes
  "Qt's test library" "libQt6Test\\.so"
  "GoogleTest" "libgtest|testing[0-9]+internal"
  "a private key" "BEGIN [A-Z ]*PRIVATE KEY"
  "the test switch" "ORMIDAL_TEST_"
  "the scenario runner" "TScenarioRunner"
  "the form driver" "10FormDriver"
  "the stand-in of the rate service" "TFakeRateService"
  "the in-memory test dataset" "TMemDataSet")

list(LENGTH probes count)
math(EXPR last "${count} - 1")
set(all "")
foreach(i RANGE 1 ${last} 2)
  list(GET probes ${i} pattern)
  string(APPEND all "|${pattern}")
endforeach()
string(SUBSTRING "${all}" 1 -1 all)
set(texts "")
foreach(file IN LISTS BINARY)
  file(STRINGS "${file}" found REGEX "${all}")
  list(APPEND texts ${found})
endforeach()

set(found "")
set(missing "")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET probes ${i} what)
  list(GET probes ${j} pattern)
  set(hit "")
  foreach(text IN LISTS texts)
    if(text MATCHES "${pattern}")
      string(SUBSTRING "${text}" 0 100 hit)
      break()
    endif()
  endforeach()
  if(hit)
    list(APPEND found "${what}: ${hit}")
  else()
    list(APPEND missing "${what}")
  endif()
endforeach()

if(EXPECT_FOUND)
  if(missing)
    list(JOIN missing ", " text)
    message(FATAL_ERROR "ShippedCheck: no trace of ${text} in ${BINARY}, which carries them")
  endif()
  list(JOIN found "\n  " text)
  message(STATUS "ShippedCheck finds the test kit in ${BINARY}:\n  ${text}")
  return()
endif()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "ShippedCheck: the shipped program carries test code:\n  ${text}")
endif()
message(STATUS "ShippedCheck: ${BINARY} carries no test code")
