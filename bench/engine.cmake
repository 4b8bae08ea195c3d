# Engine benchmarks: mass absorption against xraylib's CS_Total, peak search, a background
# and an evaluation.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
orvane_target_options(engine_bench)
target_link_libraries(engine_bench PRIVATE orvane_engine benchmark::benchmark PkgConfig::XRL)
# The engine tests' atomic-data fixture, compiled once for them (tests/engine).
target_include_directories(engine_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
target_sources(engine_bench PRIVATE $<TARGET_OBJECTS:engine_test_fixture>)
