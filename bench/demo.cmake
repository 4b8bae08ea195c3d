# The guided tour in quick play: one step of the spectrum topic, on the offscreen platform
# with the generated tables.
if(ORVANE_GUI)
  add_executable(bench_demo ${CMAKE_CURRENT_LIST_DIR}/demo_bench.cpp)
  orvane_target_options(bench_demo)
  target_link_libraries(bench_demo PRIVATE orvane_windows orvane_test_support benchmark::benchmark)
  target_compile_definitions(bench_demo PRIVATE ORVANE_BIN_DIR="${ORVANE_BIN_DIR}")
  add_dependencies(bench_demo orvane_tables)
endif()
