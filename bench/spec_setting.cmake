# Simulation control window benchmarks: the text export into the text pad and one tick of
# a simulated acquisition, on the offscreen platform with the generated tables.
if(ORVANE_GUI)
  add_executable(bench_spec_setting ${CMAKE_CURRENT_LIST_DIR}/spec_setting_bench.cpp)
  orvane_target_options(bench_spec_setting)
  target_link_libraries(bench_spec_setting PRIVATE orvane_windows orvane_test_support benchmark::benchmark)
  target_compile_definitions(bench_spec_setting PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
  add_dependencies(bench_spec_setting orvane_tables)
endif()
