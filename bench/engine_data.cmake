# Building and loading the engine data file.
add_executable(bench_engine_data ${CMAKE_CURRENT_SOURCE_DIR}/engine_data_bench.cpp)
target_link_libraries(bench_engine_data PRIVATE orvane_elements benchmark::benchmark)
target_compile_definitions(bench_engine_data PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
add_dependencies(bench_engine_data orvane_tables)
