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
  file(REMOVE_RECURSE "${SELF_TEST}")
  file(WRITE "${SELF_TEST}/engine/sessions/QvlCatalog.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/base/QvlCommon.cpp" "#include \"QvlCatalog.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${SELF_TEST} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE output)
  file(REMOVE_RECURSE "${SELF_TEST}")
  if(result EQUAL 0 OR NOT output MATCHES "QvlCommon.cpp: includes QvlCatalog.h")
    message(FATAL_ERROR "Layer check let an upward include pass:\n${output}")
  endif()
  message(STATUS "Layer check refuses an upward include")
  return()
endif()
if(NOT ROOT)
  message(FATAL_ERROR "LayerCheck: pass -DROOT=<source folder>")
endif()

# ---- the layers ----
# Each group may include its own headers and those of the groups listed for it. A folder
# is one group, except that engine/sessions has a bottom (catalog, accessors, table
# management, external tables) and a top (local and remote session, flat interface,
# cursors, import and export), and the front end of engine/language (trees, literals,
# variables, the compiler) is a group below the SQL.
set(sessions_top_units
    "^(QvlCursor|QvlInterface|QvlLocalSession|QvlRemoteSession|QvlPipe|QvlRequests|QvlImportExport)")
set(language_front_units "^(QplBase|QplCompiler|QvlExpression|QvlColumnAccess)\\.")

set(below_platform_os "")
set(below_platform_locale platform_os)
set(below_platform_dataset platform_os platform_locale)
set(below_platform_ui platform_os platform_locale platform_dataset)
set(below_platform_report platform_os platform_locale platform_dataset platform_ui)
set(below_platform_zip "")
set(below_platform_chart "")
set(below_platform_net "") # the SOAP client over Qt Network
set(below_platform_scan "")
set(below_engine_base platform_os platform_locale)
set(below_engine_tables ${below_engine_base} engine_base)
set(below_sessions_bottom ${below_engine_tables} engine_tables)
set(below_language_front ${below_sessions_bottom} sessions_bottom language)
set(below_language ${below_sessions_bottom} sessions_bottom language_front engine_sql)
set(below_engine_sql ${below_sessions_bottom} sessions_bottom language_front language)
set(below_sessions_top ${below_engine_sql} engine_sql)
# The dataset components: the dataset framework, and of the engine only its public
# headers (below) and the listed exceptions.
set(below_engine_dataset platform_os platform_locale platform_dataset)
set(all_groups platform_os platform_locale platform_dataset platform_ui platform_report platform_zip
    platform_chart platform_net platform_scan
    engine_base engine_tables sessions_bottom language_front language engine_sql sessions_top
    engine_dataset)
set(below_tools ${all_groups} app) # the tools (database tool, screenshots, timing) drive the program
set(below_app ${all_groups})

# The engine's public surface: the flat interface and its types, and the record codec
# (reading and writing the fields of a record buffer) with the leaf headers it declares
# its routines with: column-type codes and option bits, time stamps, GUIDs, text aliases.
set(engine_public_headers QvlInterface.h QvlTypes.h QvlFieldCodecs.h QvlColumnTypes.h
    QvlTimeStamp.h hvGuid.h hvTexts.h)

# What engine/dataset still includes of the engine beyond its public headers: unit,
# header, why. Remove an entry when its unit stops needing it; the check fails on an entry
# that no longer occurs, so the list only shrinks.
set(dataset_exceptions
  "QvlBatchMove.cpp|QvlCommon.h|identifier checks of the target table's names"
  "QvlDatabase.cpp|QvlCatalog.h|the database type and management level enumerations"
  "QvlDatabase.cpp|QvlServices.h|the database type enumeration's numbering"
  "QvlDbQuery.cpp|hvStrUtils.h|shortest float text of parameters, line and column of an error"
  "QvlDbUtils.cpp|hvStrUtils.h|float and integer texts of key values"
  "QvlDbUtils.cpp|hvDateUtils.h|stored dates and times as the system's date-time values"
  "QvlFieldValues.cpp|hvDateUtils.h|stored dates and times as the system's date-time values")

# ---- the units and their groups ----
function(group_of path out)
  get_filename_component(name "${path}" NAME)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  get_filename_component(dir "${rel}" DIRECTORY)
  set(g "")
  if(dir STREQUAL "engine/sessions" AND name MATCHES "${sessions_top_units}")
    set(g sessions_top)
  elseif(dir STREQUAL "engine/sessions")
    set(g sessions_bottom)
  elseif(dir STREQUAL "engine/language" AND name MATCHES "${language_front_units}")
    set(g language_front)
  elseif(dir STREQUAL "engine/language")
    set(g language)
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

set(used_exceptions "")
foreach(unit IN LISTS units)
  file(RELATIVE_PATH rel "${ROOT}" "${unit}")
  set(g ${group_${rel}})
  if(NOT g)
    continue()
  endif()
  get_filename_component(unit_name "${unit}" NAME)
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
    if(g STREQUAL "engine_dataset" AND hg MATCHES "^(engine|sessions|language)")
      if(header IN_LIST engine_public_headers)
        continue()
      endif()
      set(found FALSE)
      foreach(entry IN LISTS dataset_exceptions)
        if(entry MATCHES "^${unit_name}\\|${header}\\|")
          set(found TRUE)
          list(APPEND used_exceptions "${entry}")
        endif()
      endforeach()
      if(NOT found)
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

foreach(entry IN LISTS dataset_exceptions)
  if(NOT entry IN_LIST used_exceptions)
    string(REPLACE "|" " " shown "${entry}")
    list(APPEND problems "engine/dataset: the exception \"${shown}\" no longer occurs, remove it from the list")
  endif()
endforeach()

list(LENGTH units count)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layer check: includes against the layers (ARCHITECTURE.md):\n  ${text}")
endif()
message(STATUS "Layer check: ${count} units keep the layers")
