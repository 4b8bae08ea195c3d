# Benchmark of the mass absorption window's curve and value.
add_executable(bench_masco ${CMAKE_CURRENT_LIST_DIR}/masco_bench.cpp)
orvane_target_options(bench_masco)
target_link_libraries(bench_masco PRIVATE orvane_elements benchmark::benchmark)
