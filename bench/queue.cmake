# Queue benchmarks: push and pop costs and the receive callback's latency.
add_executable(queue_bench ${CMAKE_CURRENT_SOURCE_DIR}/queue/queue_bench.cpp)
target_link_libraries(queue_bench PRIVATE corvane_core benchmark::benchmark benchmark::benchmark_main)
corvane_warnings(queue_bench)
