# Helpers shared by every area: compiler options and test registration.

function(orvane_target_options target)
  # -Winvalid-pch: a precompiled header that does not serve a file (see below) is reported
  # instead of being ignored in silence.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Winvalid-pch)
  if(ORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# With ORVANE_UNITY, a library's files are compiled a few at a time as one unit (CMake's
# unity build): the Qt, standard and project headers, and the inline code they bring, are
# then parsed and compiled once per unit instead of once per file, which is most of a
# library file's compile time. The files must therefore not define the same name twice at
# file scope (anonymous namespaces included); shared helpers live in the area's headers.
# -Wsubobject-linkage is left out for these units: it warns of file-local types used in a
# class only because the unit includes the files as headers.
function(orvane_unity_build target)
  if(ORVANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH_SIZE})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A static library of the program with the common options; its users include headers by
# their path from the source root ("platform/dbase.h").
# Usage: orvane_add_library(name SOURCES a.cpp b.cpp LIBS lib...)
function(orvane_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  orvane_target_options(${name})
  orvane_unity_build(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# Precompiled headers: the window library (top-level CMakeLists.txt) parses the Qt Widgets
# and QCustomPlot headers once instead of in each of its files. Measured per file on the
# build machine, a precompiled header pays only there: loading one costs system time in
# proportion to its size (with -g, 160 MB for a few Qt Core headers), which is more than
# parsing the headers of a logic file or a small test program. The Qt Test programs could
# not share one anyway (Qt defines QT_TESTCASE_SOURCEDIR per folder). Measured again with
# line tables only (-g1): a header of gtest and the Qt Core headers the GoogleTest programs
# include is 156 MB, and loading it cost 3 s of system time per file, as much as it saved
# in parsing (one test file faster, another slower). The header only adds
# what a file could include itself; each file still includes what it uses.
set(ORVANE_PCH_WINDOWS <QString> <QStringList> <QList> <array> <vector> <optional> <functional>
    <algorithm> <cmath> <QtWidgets> <qcustomplot.h>)

# Test sources that several programs share (an area's tests/<area>/*_fixture.cpp, the
# corpus spectra of the identification), compiled once as the programs' own files would
# be; a program adds the objects as sources ($<TARGET_OBJECTS:...>), so its link line is
# what it was with the source files.
# Usage: orvane_test_objects(name SOURCES a.cpp LIBS lib...)
function(orvane_test_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  orvane_target_options(${name})
  orvane_test_definitions(${name})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF AUTOMOC OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# The definitions every test program is compiled with, and its optimisation level when
# ORVANE_TEST_OPTIMIZE is set (test.sh sets -Og: a test's own file compiles in half the CPU
# time of -O2, while the libraries it tests keep the build type's optimisation).
function(orvane_test_definitions name)
  target_compile_definitions(${name} PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}"
                                             ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(ORVANE_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${ORVANE_TEST_OPTIMIZE})
  endif()
endfunction()

# The programs the tests labelled "core" run; the target orvane_core_tests (top-level
# CMakeLists.txt) builds just these, which is what the sanitizer run of test.sh needs.
function(orvane_core_test_program target)
  set_property(GLOBAL APPEND PROPERTY ORVANE_CORE_TEST_PROGRAMS ${target})
endfunction()

# Every test has a time limit, so that a test stuck (in a dialog waiting for a click, say)
# fails instead of holding the run up for ever. A test that needs longer sets its own
# TIMEOUT after its orvane_gtest/orvane_qtest call.
set(ORVANE_TEST_TIMEOUT 300)

# Settings every test program shares: the generated tables are built before it (a test
# that reads them fails when they are missing), the folders it may need, the time limit.
function(orvane_test_common name)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  orvane_test_definitions(${name})
  add_dependencies(${name} orvane_tables)
  if(NOT name IN_LIST ORVANE_TEST_ONE_BY_ONE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ORVANE_TEST_TIMEOUT})
  endif()
endfunction()

# The GoogleTest programs whose tests are run one by one, each as a ctest test of its own
# named <program>.<suite>.<test> (tests/CMakeLists.txt lists them): their tests simulate and
# evaluate many spectra, and run as one process they took minutes under the sanitizers.
# Split, ctest spreads them over every core, and each test has the whole time limit. The
# program is asked for its tests when ctest starts (PRE_TEST), so a new test needs no new
# configuration. Other programs stay one test each: a process per test costs a start each.
function(orvane_gtest_one_by_one name)
  include(GoogleTest)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS core TIMEOUT ${ORVANE_TEST_TIMEOUT}
                                  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# A GoogleTest program without windows: built in the sanitizer run too (label "core").
# Its files declare no QObject class of their own, so moc has nothing to do for it and is
# not run (a test that needs one sets AUTOMOC ON after this call, or is a Qt Test program).
# Usage: orvane_gtest(name SOURCES a.cpp b.cpp LIBS lib...)
function(orvane_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  orvane_target_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  orvane_test_common(${name})
  orvane_core_test_program(${name})
  if(name IN_LIST ORVANE_TEST_ONE_BY_ONE)
    orvane_gtest_one_by_one(${name})
  else()
    set_tests_properties(${name} PROPERTIES LABELS core
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# A Qt Test program that creates windows (label "gui"); not built in the sanitizer run.
# Usage: orvane_qtest(name SOURCES a.cpp LIBS lib...)
function(orvane_qtest name)
  if(NOT ORVANE_GUI)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  orvane_target_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Qt6::Test)
  orvane_test_common(${name})
  set_tests_properties(${name} PROPERTIES LABELS gui
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()

# The logic library of one area: every .cpp of the folder except windows (T*.cpp),
# widgets (*_widget.cpp) and the window list (windows.cpp), which go into orvane_windows
# (cmake/Windows.cmake). Logic is therefore built and tested without any window, also in
# the build without windows.
# Usage: orvane_area_library(name DEPS lib...)
function(orvane_area_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER src EXCLUDE REGEX "/T[A-Z][^/]*\\.cpp$")
  list(FILTER src EXCLUDE REGEX "_widget\\.cpp$")
  list(FILTER src EXCLUDE REGEX "/windows\\.cpp$")
  orvane_add_library(${name} SOURCES ${src} LIBS ${A_DEPS})
endfunction()

# The test folder of one area: each *_test.cpp is a GoogleTest program over the area's
# logic (label core), each *_qtest.cpp a Qt Test program over the windows (label gui).
# Usage: orvane_area_tests(LIBS lib...)
function(orvane_area_tests)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB gtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  set(gtest_libs ${A_LIBS} orvane_test_support PkgConfig::XRL)
  set(gtest_helpers "")
  if(helpers)
    orvane_test_objects(${area}_test_fixture SOURCES ${helpers} LIBS ${gtest_libs} GTest::gtest)
    set(gtest_helpers $<TARGET_OBJECTS:${area}_test_fixture>)
  endif()
  foreach(t ${gtests})
    get_filename_component(n ${t} NAME_WE)
    orvane_gtest(${area}_${n} SOURCES ${t} ${gtest_helpers} LIBS ${gtest_libs})
  endforeach()
  if(ORVANE_GUI)
    file(GLOB qtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_qtest.cpp)
    foreach(t ${qtests})
      get_filename_component(n ${t} NAME_WE)
      orvane_qtest(${area}_${n} SOURCES ${t} ${helpers} LIBS orvane_windows ${A_LIBS} orvane_test_support)
    endforeach()
  endif()
endfunction()
