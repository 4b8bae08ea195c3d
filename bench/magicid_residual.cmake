# Residual assessment of the identification: one full call per simulated spectrum.
add_executable(bench_magicid_residual ${CMAKE_CURRENT_LIST_DIR}/magicid_residual_bench.cpp)
orvane_target_options(bench_magicid_residual)
# xraylib comes before the program libraries: its ElementDensity() shares its name with a
# program-wide variable of the elements area.
target_link_libraries(bench_magicid_residual PRIVATE orvane_engine PkgConfig::XRL orvane_simulation
                      benchmark::benchmark)
target_include_directories(bench_magicid_residual PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
target_sources(bench_magicid_residual PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine/engine_fixture.cpp)
