# Identification benchmarks: the rule-based stage on one spectrum, and whole runs of the
# automatic identification over set A of the acceptance corpus (worst and median per
# spectrum in the counters).
add_executable(bench_magicid ${CMAKE_CURRENT_LIST_DIR}/magicid_bench.cpp
               $<TARGET_OBJECTS:engine_corpus_set>)
orvane_target_options(bench_magicid)
target_include_directories(bench_magicid PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
target_link_libraries(bench_magicid PRIVATE orvane_simulation orvane_elements benchmark::benchmark)
target_compile_definitions(bench_magicid PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
add_dependencies(bench_magicid orvane_tables)
target_include_directories(bench_magicid PRIVATE ${CMAKE_SOURCE_DIR}/tests)
