# The detection limits of a host's "MDL" request of 30 entries, with the generated tables'
# atomic data in the engine.
add_executable(bench_host_detection_limits ${CMAKE_CURRENT_LIST_DIR}/host_detection_limits_bench.cpp)
orvane_target_options(bench_host_detection_limits)
target_link_libraries(bench_host_detection_limits PRIVATE orvane_chart benchmark::benchmark)
target_compile_definitions(bench_host_detection_limits PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
add_dependencies(bench_host_detection_limits orvane_tables)
target_include_directories(bench_host_detection_limits PRIVATE ${CMAKE_SOURCE_DIR}/tests)
