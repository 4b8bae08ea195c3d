# Line markers on the spectrum chart: a redraw with the markers and labels of a full
# specimen, on the offscreen platform with the generated tables.
if(ORVANE_GUI)
  add_executable(bench_line_markers ${CMAKE_CURRENT_LIST_DIR}/line_markers_bench.cpp)
  orvane_target_options(bench_line_markers)
  target_link_libraries(bench_line_markers PRIVATE orvane_windows orvane_test_support benchmark::benchmark)
  target_compile_definitions(bench_line_markers PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
  add_dependencies(bench_line_markers orvane_tables)
endif()
