# Residual assessment of the identification: one full call per simulated spectrum. The
# engine and the simulator read the program's generated tables (ORVANE_BIN_DIR).
add_executable(bench_magicid_residual ${CMAKE_CURRENT_LIST_DIR}/magicid_residual_bench.cpp)
orvane_target_options(bench_magicid_residual)
target_link_libraries(bench_magicid_residual PRIVATE orvane_engine orvane_simulation benchmark::benchmark)
target_compile_definitions(bench_magicid_residual PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
target_include_directories(bench_magicid_residual PRIVATE ${CMAKE_SOURCE_DIR}/tests)
