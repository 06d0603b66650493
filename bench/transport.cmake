# The link end to end over a pty: receive throughput, latency to the receive
# callback, command round trip and idle CPU, each against a baseline.
add_executable(transport_bench ${CMAKE_CURRENT_SOURCE_DIR}/transport/transport_bench.cpp)
target_link_libraries(transport_bench PRIVATE corvane_core corvane_devtools benchmark::benchmark)
target_include_directories(transport_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
corvane_warnings(transport_bench)
target_link_libraries(transport_bench PRIVATE corvane_sim)

# What an open link costs: idle wake-ups and CPU under load, against a bare
# reader and gpsd on the same bytes.
add_executable(load_bench ${CMAKE_CURRENT_SOURCE_DIR}/transport/load_bench.cpp)
target_link_libraries(load_bench PRIVATE corvanecomms corvane_codec corvane_devtools
  benchmark::benchmark)
target_include_directories(load_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
corvane_warnings(load_bench)
