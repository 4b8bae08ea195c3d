# Helpers shared by every area: compiler options and test registration.

function(orvane_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A logic library of one area: every .cpp in the folder that is not a window (T*.cpp).
# Usage: orvane_logic_library(name DIR dir LIBS lib...)
function(orvane_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  orvane_target_options(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# A GoogleTest program without windows: built in the sanitizer run too (label "core").
# Usage: orvane_gtest(name SOURCES a.cpp b.cpp LIBS lib...)
function(orvane_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  orvane_target_options(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}"
                                             ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS core
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}"
                                             ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()

# The logic library of one area: every .cpp of the folder except windows (T*.cpp) and
# widgets (*_widget.cpp), which go into orvane_windows. An area without logic yet is an
# interface library, so the chain of dependencies stays the same.
# Usage: orvane_area_library(name DEPS lib...)
function(orvane_area_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER src EXCLUDE REGEX "/T[A-Z][^/]*\\.cpp$")
  list(FILTER src EXCLUDE REGEX "_widget\\.cpp$")
  if(src)
    orvane_add_library(${name} SOURCES ${src} LIBS ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# The test folder of one area: each *_test.cpp is a GoogleTest program over the area's
# logic (label core), each *_qtest.cpp a Qt Test program over the windows (label gui).
# Usage: orvane_area_tests(LIBS lib...)
function(orvane_area_tests)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB gtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  foreach(t ${gtests})
    get_filename_component(n ${t} NAME_WE)
    orvane_gtest(${area}_${n} SOURCES ${t} ${helpers} LIBS ${A_LIBS} orvane_test_support PkgConfig::XRL)
  endforeach()
  if(ORVANE_GUI)
    file(GLOB qtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_qtest.cpp)
    foreach(t ${qtests})
      get_filename_component(n ${t} NAME_WE)
      orvane_qtest(${area}_${n} SOURCES ${t} ${helpers} LIBS orvane_windows ${A_LIBS} orvane_test_support)
    endforeach()
  endif()
endfunction()
