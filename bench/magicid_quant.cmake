# Identification assessments on simulated spectra: the quantitative assessment.
add_executable(bench_magicid_quant ${CMAKE_CURRENT_LIST_DIR}/magicid_quant_bench.cpp)
orvane_target_options(bench_magicid_quant)
# xraylib before the program libraries (its ElementDensity() shares a program-wide name).
target_link_libraries(bench_magicid_quant PRIVATE orvane_engine PkgConfig::XRL orvane_simulation benchmark::benchmark)
target_include_directories(bench_magicid_quant PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
# The engine tests' atomic-data fixture, compiled once for them (tests/engine).
target_sources(bench_magicid_quant PRIVATE $<TARGET_OBJECTS:engine_test_fixture>)
