# One library target per folder: every .cpp of the folder (not of its tests/)
# belongs to it, so adding a unit needs no edit here. QT: the folder holds Qt classes
# (Q_OBJECT) and form files (.ui), run through moc and uic.
function(ormidal_library target)
  cmake_parse_arguments(ARG "QT" "" "DEPS;PCH" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  add_library(${target} STATIC ${sources})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# One GoogleTest executable per folder from its tests/*.cpp; every test case
# becomes a CTest test so that ctest -j runs them side by side. GUI: the tests show
# widgets; they run through moc and uic, bring their own main (testsupport/GuiTestMain.h
# makes the application object) and run on Qt's offscreen platform.
function(ormidal_tests target)
  if(NOT ORMIDAL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.ui)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  if(ARG_GUI)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} Qt6::Test GTest::gtest GTest::gmock)
    set(environment "ORMIDAL_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    set(environment "ORMIDAL_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  # The test files themselves are compiled at -O1 with line tables only (-g1): they take
  # about 40% less compile time than at -O2 -g, backtraces keep their lines, and the
  # engine code they exercise comes optimized from the libraries, so crash and kill
  # tests run at the engine's real speed.
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>
    $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <memory>)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${environment}")
endfunction()
