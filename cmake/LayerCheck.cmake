# The layer check: reads the #include lines of every unit of engine/, platform/, tools/
# and app/ (not their tests/) and fails when a unit includes a header of a layer above
# its own (the diagram in ARCHITECTURE.md), or when engine/dataset reaches the engine
# other than through its public headers. Run by ctest as "layer_check"; by hand:
#   cmake -DROOT=<source folder> -P cmake/LayerCheck.cmake
# Includes are matched by the header's file name, so bare and path-qualified includes
# are read alike. With -DSELF_TEST=<scratch folder> it proves instead that it catches a
# unit including a header of a higher layer (test "layer_check_catches").
cmake_minimum_required(VERSION 3.25)

if(SELF_TEST)
  # Planted: a base unit including a catalog header; the language's front end including
  # a header of the language's runtime in its own folder, and the SQL's parser;
  # a dataset component including an internal header of the engine.
  file(REMOVE_RECURSE "${SELF_TEST}")
  file(WRITE "${SELF_TEST}/engine/sessions/QvlCatalog.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/base/QvlCommon.cpp" "#include \"QvlCatalog.h\"\n")
  file(WRITE "${SELF_TEST}/engine/sql/QvlSqlParser.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/language/QplInterpreter.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/language/QplCompiler.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/language/QplCompiler.cpp"
    "#include \"QplCompiler.h\"\n#include \"QplInterpreter.h\"\n#include \"engine/sql/QvlSqlParser.h\"\n")
  file(WRITE "${SELF_TEST}/engine/dataset/QvlTable.cpp" "#include \"QvlCatalog.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${SELF_TEST} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE output)
  file(REMOVE_RECURSE "${SELF_TEST}")
  set(expected
    "QvlCommon.cpp: includes QvlCatalog.h \\(engine_catalog\\), which is not below engine_base"
    "QplCompiler.cpp: includes QplInterpreter.h \\(engine_language\\), which is not below engine_language_front"
    "QplCompiler.cpp: includes QvlSqlParser.h \\(engine_sql\\), which is not below engine_language_front"
    "QvlTable.cpp: includes QvlCatalog.h \\(engine_catalog\\), but the dataset components reach the engine only")
  foreach(line IN LISTS expected)
    if(result EQUAL 0 OR NOT output MATCHES "${line}")
      message(FATAL_ERROR "Layer check let an upward include pass:\n${output}")
    endif()
  endforeach()
  if(output MATCHES "QplCompiler.cpp: includes QplCompiler.h")
    message(FATAL_ERROR "Layer check refused a unit's own header:\n${output}")
  endif()
  message(STATUS "Layer check refuses an upward include:\n${output}")
  return()
endif()
if(NOT ROOT)
  message(FATAL_ERROR "LayerCheck: pass -DROOT=<source folder>")
endif()

# ---- the layers ----
# Each group may include its own headers and those of the groups listed for it. A folder
# is one group, except the engine's folders that hold more than one library
# (engine/sessions, engine/language, engine/sql): there each library is a group, and
# cmake/EngineLayers.cmake, which the build reads too, says which unit belongs to which.
include(${CMAKE_CURRENT_LIST_DIR}/EngineLayers.cmake)

set(below_platform_os "")
set(below_platform_locale platform_os)
set(below_platform_dataset platform_os platform_locale)
set(below_platform_ui platform_os platform_locale platform_dataset)
set(below_platform_report platform_os platform_locale platform_dataset platform_ui)
set(below_platform_zip "")
set(below_platform_chart platform_os platform_locale) # the amount format of its axes
set(below_platform_net "") # the SOAP client over Qt Network
set(below_platform_scan "")
set(below_engine_base platform_os platform_locale)
set(below_engine_tables ${below_engine_base} engine_base)
# The split folders' libraries, each above the one before it.
set(below ${below_engine_tables} engine_tables)
foreach(library IN LISTS engine_layer_order)
  set(below_${library} ${below})
  list(APPEND below ${library})
endforeach()
# The dataset components: the dataset framework, and of the engine only its public
# headers (below); the build compiles them against those alone (engine_public).
set(below_engine_dataset platform_os platform_locale platform_dataset)
set(all_groups platform_os platform_locale platform_dataset platform_ui platform_report platform_zip
    platform_chart platform_net platform_scan
    engine_base engine_tables ${engine_layer_order} engine_dataset)
set(below_tools ${all_groups} app) # the tools (database tool, screenshots, timing) drive the program
set(below_app ${all_groups})

# The engine's public surface (engine_public_headers, cmake/EngineLayers.cmake), by name.
set(public_names "")
foreach(header IN LISTS engine_public_headers)
  get_filename_component(name "${header}" NAME)
  list(APPEND public_names ${name})
endforeach()

# ---- the units and their groups ----
function(group_of path out)
  get_filename_component(name "${path}" NAME)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  get_filename_component(dir "${rel}" DIRECTORY)
  engine_layer_of("${dir}" "${name}" g)
  if(g)
    # a library of a split engine folder
  elseif(dir MATCHES "^(tools|app)(/|$)")
    set(g ${CMAKE_MATCH_1})
  elseif(dir MATCHES "^(engine|platform)/[^/]+$")
    string(REPLACE "/" "_" g "${dir}")
  endif()
  set(${out} "${g}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE units LIST_DIRECTORIES false
  "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp" "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp"
  "${ROOT}/tools/*.h" "${ROOT}/tools/*.cpp" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")
list(FILTER units EXCLUDE REGEX "/tests/")

set(problems "")
foreach(unit IN LISTS units)
  group_of("${unit}" g)
  file(RELATIVE_PATH rel "${ROOT}" "${unit}")
  if(NOT g OR NOT DEFINED below_${g})
    list(APPEND problems "${rel}: a folder the layer table does not know, add it to cmake/LayerCheck.cmake")
    continue()
  endif()
  if(unit MATCHES "\\.h$")
    get_filename_component(name "${unit}" NAME)
    if(DEFINED header_${name})
      list(APPEND problems "${rel}: a second header of this name (${header_${name}}), names must be unique")
    endif()
    set(header_${name} ${g})
  endif()
  set(group_${rel} ${g})
endforeach()

foreach(unit IN LISTS units)
  file(RELATIVE_PATH rel "${ROOT}" "${unit}")
  set(g ${group_${rel}})
  if(NOT g)
    continue()
  endif()
  file(STRINGS "${unit}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    get_filename_component(header "${CMAKE_MATCH_1}" NAME)
    set(hg ${header_${header}})
    if(NOT hg OR hg STREQUAL g)
      continue()
    endif()
    if(g STREQUAL "engine_dataset" AND hg MATCHES "^engine_")
      if(NOT header IN_LIST public_names)
        list(APPEND problems
          "${rel}: includes ${header} (${hg}), but the dataset components reach the engine only through its public headers")
      endif()
      continue()
    endif()
    if(NOT hg IN_LIST below_${g})
      list(APPEND problems "${rel}: includes ${header} (${hg}), which is not below ${g}")
    endif()
  endforeach()
endforeach()

list(LENGTH units count)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layer check: includes against the layers (ARCHITECTURE.md):\n  ${text}")
endif()
message(STATUS "Layer check: ${count} units keep the layers")
