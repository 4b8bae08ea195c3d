# Benchmarks of the element data and line search logic.
add_executable(bench_overlap ${CMAKE_CURRENT_LIST_DIR}/overlap_bench.cpp)
orvane_target_options(bench_overlap)
target_link_libraries(bench_overlap PRIVATE orvane_elements benchmark::benchmark)
target_compile_definitions(bench_overlap PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
add_dependencies(bench_overlap orvane_tables)
