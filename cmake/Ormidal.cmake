# Unity builds: a target's units are compiled in batches of ORMIDAL_UNITY_BATCH_SIZE, each
# batch one compiler run, so the Qt, standard and test-framework headers a folder's units
# share are parsed once per batch rather than once per unit. Every unit still includes
# what it uses (the build with -DORMIDAL_UNITY_BUILD=OFF proves it), and the file-local
# names of a folder's units are distinct, since a batch shares one anonymous namespace.
function(ormidal_unity_build target)
  if(ORMIDAL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${ORMIDAL_UNITY_BATCH_SIZE})
    # GCC takes every unit of a batch but the batch file for a header, and warns that a
    # header's class derives from a type of an anonymous namespace (a test case from its
    # unit's fixture). In a unit compiled on its own, as here, that is no fault.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One library target per folder: every .cpp of the folder (not of its tests/)
# belongs to it, so adding a unit needs no edit here. QT: the folder holds Qt classes
# (Q_OBJECT) and form files (.ui), run through moc and uic. SOURCES: the units of a folder
# that holds more than one layer's library (cmake/EngineLayers.cmake), in place of all.
function(ormidal_library target)
  cmake_parse_arguments(ARG "QT" "" "DEPS;PCH;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  endif()
  add_library(${target} STATIC ${sources})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  ormidal_unity_build(${target})
  ormidal_links(widgets "^Qt6::Widgets$" ${ARG_DEPS})
  if(widgets)
    ormidal_qt_widgets_pch(${target})
  elseif(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# Units of pure functions that a plain test executable links on their own (check digits,
# line completion, rate answers): compiled outside the unity batches, so that linking one
# pulls that unit alone rather than its batch of forms, and the test starts without
# loading the toolkit.
function(ormidal_plain_units)
  if(ORMIDAL_UNITY_BUILD)
    set(files)
    foreach(file IN LISTS ARGN)
      list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The libraries over Qt Widgets share one precompiled header: the Qt Widgets headers their
# units and generated form code include cost a unit or batch seconds of parsing each, and
# one header precompiled once serves every such library, since their flags are the same
# (the standard ones, position-independent as Qt asks). A library not made by
# ormidal_library (a folder naming its sources) calls this beside ormidal_unity_build.
function(ormidal_qt_widgets_pch target)
  if(NOT TARGET ormidal_qt_widgets_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ormidal_qt_widgets_pch.cpp CONTENT "")
    add_library(ormidal_qt_widgets_pch OBJECT EXCLUDE_FROM_ALL
      ${CMAKE_BINARY_DIR}/ormidal_qt_widgets_pch.cpp)
    target_link_libraries(ormidal_qt_widgets_pch PRIVATE Qt6::Widgets)
    target_precompile_headers(ormidal_qt_widgets_pch PRIVATE ${ORMIDAL_QT_WIDGETS_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ormidal_qt_widgets_pch)
endfunction()

# Every test writes below this folder, handed to it as ORMIDAL_TEST_TMP (scripts/test
# empties it before a run): the test executables, the end-to-end scenarios, the screenshot
# tests and the layer check's planted cases alike.
set(ORMIDAL_TEST_TMP ${CMAKE_BINARY_DIR}/test-tmp)
# What every test is handed: that folder, and a cache folder inside it in place of the
# user's own (the engine's private directory, $XDG_CACHE_HOME/ormidal, and the programs'
# logs go there, never into the real home).
set(ORMIDAL_TEST_ENVIRONMENT
  "ORMIDAL_TEST_TMP=${ORMIDAL_TEST_TMP};XDG_CACHE_HOME=${ORMIDAL_TEST_TMP}/cache")

function(ormidal_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>
    $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# The Qt and standard headers most units over Qt Widgets include, precompiled once.
set(ORMIDAL_QT_WIDGETS_HEADERS <string> <string_view> <vector> <memory> <functional> <array>
  <QString> <QWidget> <QDialog> <QLabel> <QPushButton> <QLineEdit> <QApplication>)

# The test executables' shared precompiled headers; their flags are the tests' own. A
# test that links Qt compiles position-independent (Qt asks for it), which a header
# precompiled without it does not serve, so those tests share a second one.
if(ORMIDAL_TESTS AND NOT TARGET ormidal_test_pch)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ormidal_test_pch.cpp CONTENT "")
  foreach(pch ormidal_test_pch ormidal_qt_test_pch ormidal_qt_widgets_test_pch)
    add_library(${pch} OBJECT EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/ormidal_test_pch.cpp)
    target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock)
    ormidal_test_compile_options(${pch})
    target_precompile_headers(${pch} PRIVATE <gtest/gtest.h> <string> <vector> <memory>)
  endforeach()
  target_link_libraries(ormidal_qt_test_pch PRIVATE Qt6::Core)
  # Tests over Qt Widgets (the form and GUI tests) also get the Qt headers precompiled. Not
  # QTest: Qt's test library defines each executable's own build folder for it.
  target_link_libraries(ormidal_qt_widgets_test_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(ormidal_qt_widgets_test_pch PRIVATE ${ORMIDAL_QT_WIDGETS_HEADERS})
endif()

# Whether any of the targets is one matching pattern or links one, directly or through the
# libraries it links.
function(ormidal_links out pattern)
  set(result OFF)
  foreach(dep ${ARGN})
    if(dep MATCHES "${pattern}")
      set(result ON)
    elseif(TARGET ${dep} AND NOT dep MATCHES "::")
      get_target_property(links ${dep} INTERFACE_LINK_LIBRARIES)
      if(links)
        ormidal_links(nested "${pattern}" ${links})
        if(nested)
          set(result ON)
        endif()
      endif()
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per folder from its tests/*.cpp; every test case
# becomes a CTest test so that ctest -j runs them side by side. GUI: the tests show
# widgets; they run through moc and uic, bring their own main (testsupport/GuiTestMain.h
# makes the application object) and run on Qt's offscreen platform. PLAIN <files>: test
# files of a GUI folder whose tests need no application (pure functions: texts, numbers,
# answers); they make a second executable, <folder>_plain_tests, without the GUI kit, so
# that each of their cases starts a small process rather than one that builds a Qt
# application and loads its fonts and platform.
function(ormidal_tests target)
  if(NOT ORMIDAL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "" "DEPS;PLAIN" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.ui)
  set(plain)
  foreach(file IN LISTS ARG_PLAIN)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/tests/${file})
    if(NOT path IN_LIST sources)
      message(FATAL_ERROR "ormidal_tests(${target}): no test file tests/${file}")
    endif()
    list(REMOVE_ITEM sources ${path})
    list(APPEND plain ${path})
  endforeach()
  if(plain)
    string(REGEX REPLACE "_tests$" "" folder ${target})
    ormidal_test_executable(${folder}_plain_tests "${plain}" OFF ${ARG_DEPS})
    # GoogleTest's library is built for an older C++ and calls the standard library's
    # string members, which our C++20 units define too (as weak copies): a linker that
    # meets an archive of ours first takes that member for them, and with it half the
    # program. The standard library named ahead of the archives answers those calls, so
    # the executable holds only the units its tests use.
    target_link_options(${folder}_plain_tests PRIVATE -lstdc++)
  endif()
  if(sources)
    ormidal_test_executable(${target} "${sources}" "${ARG_GUI}" ${ARG_DEPS})
  endif()
endfunction()

# A test executable of the sources, linking the libraries that follow; gui ON for the GUI
# test kit's own main and the offscreen platform.
function(ormidal_test_executable target sources gui)
  set(deps ${ARGN})
  add_executable(${target} ${sources})
  ormidal_unity_build(${target})
  if(gui)
    # moc and uic only for test files that need them: without any, each executable paid a
    # generator run and the compile of an empty moc unit over the toolkit's headers. A file
    # that comes to declare a Qt class is seen at the next configure.
    set(needs_moc OFF)
    set(needs_uic OFF)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    foreach(file IN LISTS sources headers)
      if(file MATCHES "\\.ui$")
        set(needs_uic ON)
      else()
        file(STRINGS ${file} qt_classes REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(qt_classes)
          set(needs_moc ON)
        endif()
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC ${needs_moc} AUTOUIC ${needs_uic})
    target_link_libraries(${target} PRIVATE ${deps} Qt6::Test GTest::gtest GTest::gmock)
    set(environment "${ORMIDAL_TEST_ENVIRONMENT};QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gtest_main GTest::gmock)
    # A shared library none of the tests' code calls is not loaded at each start.
    target_link_options(${target} PRIVATE LINKER:--as-needed)
    set(environment "${ORMIDAL_TEST_ENVIRONMENT}")
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  # The test files themselves are compiled at -Og with line tables only (-g1): they take
  # about half the compile time of -O2 -g (a quarter less than -O1), backtraces keep their
  # lines, and the engine code they exercise comes optimized from the libraries, so crash
  # and kill tests run at the engine's real speed.
  ormidal_test_compile_options(${target})
  # The shared precompiled header (above) rather than one of 80 MB per folder.
  ormidal_links(qt "^Qt6::" ${deps})
  ormidal_links(widgets "^Qt6::Widgets$" ${deps})
  if(widgets)
    target_precompile_headers(${target} REUSE_FROM ormidal_qt_widgets_test_pch)
  elseif(gui OR qt)
    target_precompile_headers(${target} REUSE_FROM ormidal_qt_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM ormidal_test_pch)
  endif()
  # Every case starts through testsupport/run-test-program, which runs it without root's
  # rights when scripts/test, run as root, asks for it (ORMIDAL_TEST_UID).
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/testsupport/run-test-program)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${environment}")
  # The long cases start first (cmake/LongTests.cmake); ctest reads this after the cases.
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_costs.cmake CONTENT
    "include([=[${CMAKE_SOURCE_DIR}/cmake/LongTests.cmake]=])\normidal_long_test_costs(\"\${${target}_TESTS}\")\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_costs.cmake)
endfunction()
