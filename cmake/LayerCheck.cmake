# The layer check: reads the #include lines, "..." and <...> alike, of every source file
# (headers, units and inline parts, whatever their extension) of engine/, platform/,
# tools/, app/ and the scenario runner (testsupport/scenario), not their tests/, and
# fails when a unit includes a header of a layer above
# its own or beside it (the diagram in ARCHITECTURE.md), when anything outside the engine
# (engine/dataset included) reaches the engine other than through its public headers or
# the dataset components, or when production code includes the test kit (testsupport/).
# The program's own layers: app/datamodule, app/common, the feature folders (none
# includes another; a feature's subfolders are the feature's), app/shell on top; the
# scenario runner (testsupport/scenario) and tools/ are test and diagnosis programs, which
# may use the test kit. Run by ctest as "layer_check"; by hand:
#   cmake -DROOT=<source folder> -P cmake/LayerCheck.cmake
# Includes are matched by the header's file name, so bare and path-qualified includes
# are read alike. With -DSELF_TEST=<scratch folder> it proves instead that it catches one
# planted include against each rule (test "layer_check_catches").
cmake_minimum_required(VERSION 3.25)

if(SELF_TEST)
  # Planted: a base unit including a catalog header; the language's front end including
  # a header of the language's runtime in its own folder, and the SQL's parser;
  # a dataset component including an internal header of the engine. In the program: the
  # shared routines including a feature's form, the data module a form, a feature another
  # feature's form, a form the test kit, the shared routines an internal engine header, a
  # form an internal engine header in angle brackets, and a unit of another extension
  # (.cc) an internal engine header. Allowed beside them: the shell a feature's form, the
  # scenario runner the test kit, the shared routines a public engine header and a dataset
  # component.
  file(REMOVE_RECURSE "${SELF_TEST}")
  file(WRITE "${SELF_TEST}/engine/sessions/QvlCatalog.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/sessions/QvlInterface.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/base/QvlCommon.cpp" "#include \"QvlCatalog.h\"\n")
  file(WRITE "${SELF_TEST}/engine/base/QvlBTree.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/sql/QvlSqlParser.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/language/QplInterpreter.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/language/QplCompiler.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/language/QplCompiler.cpp"
    "#include \"QplCompiler.h\"\n#include \"QplInterpreter.h\"\n#include \"engine/sql/QvlSqlParser.h\"\n")
  file(WRITE "${SELF_TEST}/engine/dataset/QvlTable.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/engine/dataset/QvlTable.cpp" "#include \"QvlCatalog.h\"\n")
  file(WRITE "${SELF_TEST}/testsupport/FormDriver.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/app/datamodule/DataModule2.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/app/datamodule/DataModule2.cpp" "#include \"Unit8.h\"\n")
  file(WRITE "${SELF_TEST}/app/common/AppDates.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/app/common/AppDates.cpp"
    "#include \"AppDates.h\"\n#include \"DataModule2.h\"\n#include \"QvlInterface.h\"\n#include \"QvlTable.h\"\n#include \"QvlCatalog.h\"\n")
  file(WRITE "${SELF_TEST}/app/common/Share.cpp" "#include \"Unit19.h\"\n")
  file(WRITE "${SELF_TEST}/app/partners/Unit19.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/app/partners/Unit19.cpp"
    "#include \"Unit19.h\"\n#include \"AppDates.h\"\n#include \"FormDriver.h\"\n"
    "#include <QvlBTree.h>\n")
  file(WRITE "${SELF_TEST}/app/partners/PartnerMail.cc" "#include \"QvlCatalog.h\"\n")
  file(WRITE "${SELF_TEST}/app/claims/Unit8.h" "#pragma once\n")
  file(WRITE "${SELF_TEST}/app/browsing/lists/ListReports.cpp" "#include \"app/claims/Unit8.h\"\n")
  file(WRITE "${SELF_TEST}/app/shell/Unit1.cpp" "#include \"Unit19.h\"\n#include \"Unit8.h\"\n")
  file(WRITE "${SELF_TEST}/testsupport/scenario/ScenarioRunner.cpp"
    "#include \"Unit19.h\"\n#include \"FormDriver.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${SELF_TEST} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE output)
  file(REMOVE_RECURSE "${SELF_TEST}")
  set(expected
    "QvlCommon.cpp: includes QvlCatalog.h \\(engine_catalog\\), which is not below engine_base"
    "QplCompiler.cpp: includes QplInterpreter.h \\(engine_language\\), which is not below engine_language_front"
    "QplCompiler.cpp: includes QvlSqlParser.h \\(engine_sql\\), which is not below engine_language_front"
    "QvlTable.cpp: includes QvlCatalog.h \\(engine_catalog\\), an internal header of the engine"
    "Share.cpp: includes Unit19.h \\(app_partners\\), which is not below app_common"
    "DataModule2.cpp: includes Unit8.h \\(app_claims\\), which is not below app_datamodule"
    "ListReports.cpp: includes Unit8.h \\(app_claims\\), which is not below app_browsing"
    "Unit19.cpp: includes FormDriver.h \\(testsupport\\), but production code never includes the test kit"
    "AppDates.cpp: includes QvlCatalog.h \\(engine_catalog\\), an internal header of the engine"
    "Unit19.cpp: includes QvlBTree.h \\(engine_base\\), an internal header of the engine"
    "PartnerMail.cc: includes QvlCatalog.h \\(engine_catalog\\), an internal header of the engine")
  foreach(line IN LISTS expected)
    if(result EQUAL 0 OR NOT output MATCHES "${line}")
      message(FATAL_ERROR "Layer check let a wrong include pass (${line}):\n${output}")
    endif()
  endforeach()
  # Nothing else: a unit's own header, the lower layers' headers, the public engine, the
  # shell's and the scenario runner's includes all pass.
  string(REGEX MATCHALL "[a-zA-Z0-9]\\.[a-z]+: includes [^\n]+" refused "${output}")
  list(LENGTH refused count)
  list(LENGTH expected wanted)
  if(NOT count EQUAL wanted)
    message(FATAL_ERROR "Layer check refused an include it should allow:\n${output}")
  endif()
  message(STATUS "Layer check refuses each wrong include:\n${output}")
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
# The program: the data module over the dataset components and the platform, the shared
# routines over it, the feature folders over those (none includes another; what two share
# moves down to app/common), the shell over everything. What they may take of the engine is
# its public headers and the dataset components (below).
set(app_features app_partners app_claims app_invoices app_products app_registers app_browsing
    app_exchange_rates app_statistics app_maintenance)
set(below_app_datamodule ${all_groups})
set(below_app_common ${below_app_datamodule} app_datamodule)
foreach(feature IN LISTS app_features)
  set(below_${feature} ${below_app_common} app_common)
endforeach()
set(below_app_shell ${below_app_common} app_common ${app_features})
# Test and diagnosis programs: the scenario runner drives the program; the tools (database
# tool, screenshots, timing) may use every layer, the program included.
set(test_programs app_scenario tools)
set(below_app_scenario ${below_app_shell} app_shell testsupport)
set(below_tools ${below_app_scenario} app_scenario)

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
  elseif(dir MATCHES "^testsupport/scenario(/|$)")
    set(g app_scenario)
  elseif(dir MATCHES "^(tools|testsupport)(/|$)")
    set(g ${CMAKE_MATCH_1})
  elseif(dir MATCHES "^app/([^/]+)")
    # a feature's subfolders are the feature's
    set(g app_${CMAKE_MATCH_1})
  elseif(dir MATCHES "^(engine|platform)/[^/]+$")
    string(REPLACE "/" "_" g "${dir}")
  endif()
  set(${out} "${g}" PARENT_SCOPE)
endfunction()

# Every kind of C and C++ source file: a header or unit under another extension is read too.
set(header_kinds h hh hpp hxx inl ipp tcc)
set(source_kinds ${header_kinds} c cc cpp cxx)
set(patterns "")
set(kit_patterns "")
foreach(kind IN LISTS source_kinds)
  foreach(folder engine platform tools app testsupport/scenario)
    list(APPEND patterns "${ROOT}/${folder}/*.${kind}")
  endforeach()
  list(APPEND kit_patterns "${ROOT}/testsupport/*.${kind}")
endforeach()
list(JOIN header_kinds "|" header_regex)
set(header_regex "\\.(${header_regex})$")
file(GLOB_RECURSE units LIST_DIRECTORIES false ${patterns})
# The tests/ folders below the source folder, wherever the source folder itself lies.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" root_regex "${ROOT}")
list(FILTER units EXCLUDE REGEX "^${root_regex}/(.*/)?tests/")
# The test kit's headers, known by name so that an include of one is seen; its own
# includes are not checked (but the scenario runner's, a test program, are).
file(GLOB_RECURSE kit LIST_DIRECTORIES false ${kit_patterns})
list(FILTER kit INCLUDE REGEX "${header_regex}")
list(FILTER kit EXCLUDE REGEX "^${root_regex}/testsupport/scenario/")
foreach(header IN LISTS kit)
  get_filename_component(name "${header}" NAME)
  set(header_${name} testsupport)
endforeach()

set(problems "")
foreach(unit IN LISTS units)
  group_of("${unit}" g)
  file(RELATIVE_PATH rel "${ROOT}" "${unit}")
  if(NOT g OR NOT DEFINED below_${g})
    list(APPEND problems "${rel}: a folder the layer table does not know, add it to cmake/LayerCheck.cmake")
    continue()
  endif()
  if(unit MATCHES "${header_regex}")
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
  # Both forms: a header in angle brackets is found on the include path as well.
  file(STRINGS "${unit}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    get_filename_component(header "${CMAKE_MATCH_1}" NAME)
    set(hg ${header_${header}})
    if(NOT hg OR hg STREQUAL g)
      continue()
    endif()
    if(hg STREQUAL "testsupport" AND NOT g IN_LIST test_programs)
      list(APPEND problems
        "${rel}: includes ${header} (testsupport), but production code never includes the test kit")
      continue()
    endif()
    # For the platform, the program and the dataset components the engine is its public
    # headers (and, above the dataset components, those components); the engine's own
    # command-line tools in tools/ reach into it.
    if(hg MATCHES "^engine_" AND NOT hg STREQUAL "engine_dataset" AND NOT g STREQUAL "tools"
       AND (g STREQUAL "engine_dataset" OR NOT g MATCHES "^engine_"))
      if(NOT header IN_LIST public_names)
        list(APPEND problems
          "${rel}: includes ${header} (${hg}), an internal header of the engine: outside it, the engine is its public headers")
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
