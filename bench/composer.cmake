# Specimen composer benchmarks: one whole Calc (normalisation, run, chart, report, state
# file) and one detection-limit report, on the offscreen platform with the generated tables.
if(ORVANE_GUI)
  add_executable(bench_composer ${CMAKE_CURRENT_LIST_DIR}/composer_bench.cpp)
  orvane_target_options(bench_composer)
  target_link_libraries(bench_composer PRIVATE orvane_windows orvane_test_support benchmark::benchmark)
  target_compile_definitions(bench_composer PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
  add_dependencies(bench_composer orvane_tables)
endif()
