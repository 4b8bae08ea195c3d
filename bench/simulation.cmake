# Simulation physics benchmarks: continuum, counting noise, smoothing, detector artefacts.
add_executable(bench_simulation ${CMAKE_CURRENT_LIST_DIR}/simulation_bench.cpp)
orvane_target_options(bench_simulation)
target_link_libraries(bench_simulation PRIVATE orvane_simulation benchmark::benchmark PkgConfig::XRL)
