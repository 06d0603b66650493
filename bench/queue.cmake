# Queue benchmarks: push and pop costs and the receive callback's latency.
add_executable(queue_bench ${CMAKE_CURRENT_SOURCE_DIR}/queue/queue_bench.cpp)
target_link_libraries(queue_bench PRIVATE corvane_core benchmark::benchmark benchmark::benchmark_main)
corvane_warnings(queue_bench)

# The notifier's hand-off: the platform's events against a futex-style wake.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(handoff_bench ${CMAKE_CURRENT_SOURCE_DIR}/queue/handoff_bench.cpp)
  target_link_libraries(handoff_bench PRIVATE corvane_platform benchmark::benchmark)
  corvane_warnings(handoff_bench)
endif()
