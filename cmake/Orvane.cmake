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
