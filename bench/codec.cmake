# Throughput of the receive path's deserialisers on a mixed stream, next to a
# plain byte copy of the same stream.
add_executable(codec_bench ${CMAKE_CURRENT_SOURCE_DIR}/codec/codec_bench.cpp)
target_link_libraries(codec_bench PRIVATE corvane_core benchmark::benchmark)
corvane_warnings(codec_bench)
