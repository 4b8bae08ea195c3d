# Reading damaged or oversized files: the composition store and WDS spectra.
add_executable(bench_hostile_files ${CMAKE_CURRENT_LIST_DIR}/hostile_files_bench.cpp)
orvane_target_options(bench_hostile_files)
target_link_libraries(bench_hostile_files PRIVATE orvane_simulation benchmark::benchmark)
