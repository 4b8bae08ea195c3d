# Benchmarks of the platform layer.
add_executable(bench_dbase ${CMAKE_CURRENT_LIST_DIR}/dbase_bench.cpp)
orvane_target_options(bench_dbase)
target_link_libraries(bench_dbase PRIVATE orvane_platform PkgConfig::SHAPELIB benchmark::benchmark)

add_executable(bench_ini ${CMAKE_CURRENT_LIST_DIR}/ini_bench.cpp)
orvane_target_options(bench_ini)
target_link_libraries(bench_ini PRIVATE orvane_platform benchmark::benchmark)
