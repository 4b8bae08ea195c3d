# Background model and background fits on a simulated 20 kV Fe/Si spectrum.
add_executable(bench_background ${CMAKE_CURRENT_LIST_DIR}/background_bench.cpp)
orvane_target_options(bench_background)
# xraylib comes before the program libraries: its ElementDensity() shares its name with a
# program-wide variable of the elements area.
target_link_libraries(bench_background PRIVATE orvane_engine PkgConfig::XRL orvane_simulation benchmark::benchmark)
target_include_directories(bench_background PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
# The engine tests' atomic-data fixture, compiled once for them (tests/engine).
target_sources(bench_background PRIVATE $<TARGET_OBJECTS:engine_test_fixture>)
