# The request logic of one host-control tick.
add_executable(bench_host_control ${CMAKE_CURRENT_LIST_DIR}/host_control_bench.cpp)
orvane_target_options(bench_host_control)
target_link_libraries(bench_host_control PRIVATE orvane_chart benchmark::benchmark)
