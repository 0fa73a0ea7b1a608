# The engine's layers inside the folders that span more than one: which library each unit
# (a .cpp or .h, by its file name) belongs to. Read by the folders' CMakeLists.txt, which
# build one static library per layer, and by cmake/LayerCheck.cmake, which checks every
# include against the same table. Per folder: pairs of library and file-name pattern, the
# first match wins; the last pattern is empty and takes the rest, so a new unit lands in
# the folder's lowest layer unless it is named here.
#
# Link order, lowest first (each library links the one before it):
#   engine_catalog              engine/sessions: catalog, accessors, accessor sets, table
#                               management, restructuring, external tables
#   engine_language_front       engine/language: trees, literals, variables, column access,
#                               the QuorvelPL scanner, program and compiler
#   engine_sql                  engine/sql: tokens, parser, SQL expression and command
#                               trees, plans, result sets, statements, grouping,
#                               sub-queries, set operations, write and definition commands;
#                               and of engine/language the language's database conditions
#                               and SQL filters (QplDatabase), which parse SQL and which the
#                               plans build on. The parsed trees' sub-query and full-text
#                               predicates run in the sub-query unit, so the syntax and the
#                               plans link each other and stay one library.
#   engine_language             engine/language: interpreter, built-in library, file
#                               objects, QuorvelPL conditions, jobs
#   engine_sessions             engine/sessions: local and remote session, flat interface,
#                               cursors, import and export
set(engine_layers_engine/sessions
  engine_sessions
  "^(QvlCursor|QvlInterface|QvlLocalSession|QvlRemoteSession|QvlPipe|QvlRequests|QvlImportExport)"
  engine_catalog "")
set(engine_layers_engine/language
  engine_language_front
  "^(QplBase|QplCompiler|QplProgram|QplScanner|QvlExpression|QvlColumnAccess|QvlRelationScope|QvlAccessorScope)[.A-Z]"
  engine_sql "^QplDatabase\\."
  engine_language "")
set(engine_layers_engine/sql engine_sql "")
set(engine_layer_order engine_catalog engine_language_front engine_sql engine_language
  engine_sessions)

# The library of the unit `name` in folder `folder` (relative to the source root), or ""
# when the folder is not split.
function(engine_layer_of folder name out)
  set(result "")
  if(DEFINED engine_layers_${folder})
    set(pairs ${engine_layers_${folder}})
    list(LENGTH pairs n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET pairs ${i} library)
      if(j LESS n)
        list(GET pairs ${j} pattern)
      else()
        set(pattern "")
      endif()
      if(pattern STREQUAL "" OR name MATCHES "${pattern}")
        set(result ${library})
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The .cpp files of the split folders that belong to `library`, in `out`.
function(engine_layer_sources library out)
  set(mine "")
  foreach(folder engine/sessions engine/language engine/sql)
    file(GLOB all CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS all)
      get_filename_component(name "${file}" NAME)
      engine_layer_of("${folder}" "${name}" owner)
      if(owner STREQUAL library)
        list(APPEND mine "${file}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${mine} PARENT_SCOPE)
endfunction()

# The layers' libraries share one precompiled header of the standard library, made by the
# lowest.
function(engine_layer_pch library)
  if(library STREQUAL "engine_catalog")
    target_precompile_headers(${library} PRIVATE <string> <string_view> <vector> <memory>
      <cstdint> <cstring> <algorithm> <functional>)
  else()
    target_precompile_headers(${library} REUSE_FROM engine_catalog)
  endif()
endfunction()

# The engine's public surface: the flat interface and its types, and the record codec
# (reading and writing the fields of a record buffer) with the leaf headers it declares
# its routines with: column-type codes and option bits, time stamps, GUIDs, text aliases;
# the kinds a database is set up with (storage, management level, cipher); and the
# conversions a dataset needs between stored and shown values: stored dates and times as
# the system's date-time values, numbers as invariant texts, the position of a line and
# column in a text, identifier checks.
# The build links them into one include folder of their own (engine_public_surface below);
# the layer check allows engine/dataset these and nothing else of the engine.
set(engine_public_headers engine/sessions/QvlInterface.h engine/sessions/QvlTypes.h
  engine/base/QvlFieldCodecs.h engine/base/QvlColumnTypes.h engine/base/QvlTimeStamp.h
  engine/base/hvGuid.h engine/base/hvTexts.h engine/base/QvlDatabaseKinds.h
  engine/base/hvDateConversions.h engine/base/hvNumberTexts.h engine/base/hvTextPositions.h
  engine/base/QvlIdentifiers.h)

# The target `engine_public`: an include folder in the build folder holding links to the
# public headers and nothing else, and the engine's libraries for linking only (their
# include folders do not come with them). What is compiled against engine_public alone
# cannot include an internal header of the engine.
function(engine_public_surface)
  set(folder "${CMAKE_BINARY_DIR}/engine-public")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  foreach(header IN LISTS engine_public_headers)
    get_filename_component(name "${header}" NAME)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${header}" "${folder}/${name}" SYMBOLIC)
  endforeach()
  add_library(engine_public INTERFACE)
  target_include_directories(engine_public INTERFACE "${folder}")
  target_link_libraries(engine_public INTERFACE $<LINK_ONLY:engine_sessions>)
endfunction()
