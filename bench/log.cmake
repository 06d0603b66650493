# Traffic log: per-byte cost of logging against a plain gather-and-write.
add_executable(bench_traffic_log ${CMAKE_CURRENT_SOURCE_DIR}/log/traffic_log_bench.cpp)
target_link_libraries(bench_traffic_log PRIVATE corvane_core benchmark::benchmark)
corvane_warnings(bench_traffic_log)
