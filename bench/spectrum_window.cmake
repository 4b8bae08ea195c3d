# Spectrum window benchmarks: refilling the chart and one whole recompute from the element
# window, on the offscreen platform with the generated tables.
if(ORVANE_GUI)
  add_executable(bench_spectrum_window ${CMAKE_CURRENT_LIST_DIR}/spectrum_window_bench.cpp)
  orvane_target_options(bench_spectrum_window)
  target_link_libraries(bench_spectrum_window PRIVATE orvane_windows orvane_test_support benchmark::benchmark)
  target_compile_definitions(bench_spectrum_window PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
  add_dependencies(bench_spectrum_window orvane_tables)
endif()
