# Simulation benchmarks: continuum, counting noise, smoothing, detector artefacts, and whole
# driver runs (the specimen runs read the generated tables of the build).
add_executable(bench_simulation ${CMAKE_CURRENT_LIST_DIR}/simulation_bench.cpp)
orvane_target_options(bench_simulation)
target_link_libraries(bench_simulation PRIVATE orvane_simulation orvane_elements benchmark::benchmark PkgConfig::XRL)
target_compile_definitions(bench_simulation PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
add_dependencies(bench_simulation orvane_tables)
