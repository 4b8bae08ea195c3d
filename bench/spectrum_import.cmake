# Spectrum import and fit benchmarks: reading a measured spectrum onto the chart and one fit,
# on the offscreen platform with the generated tables.
if(ORVANE_GUI)
  add_executable(bench_spectrum_import ${CMAKE_CURRENT_LIST_DIR}/spectrum_import_bench.cpp)
  orvane_target_options(bench_spectrum_import)
  target_link_libraries(bench_spectrum_import PRIVATE orvane_windows orvane_test_support benchmark::benchmark)
  target_compile_definitions(bench_spectrum_import PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
  add_dependencies(bench_spectrum_import orvane_tables)
endif()
