# Engine benchmarks: mass absorption against xraylib's CS_Total, peak search.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
orvane_target_options(engine_bench)
target_link_libraries(engine_bench PRIVATE orvane_engine benchmark::benchmark PkgConfig::XRL)
