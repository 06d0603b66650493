# The NMEA 2000 decoder on a mix of every PGN of its table, beside the link
# library's receive path for the same messages.
add_executable(n2k_bench ${CMAKE_CURRENT_SOURCE_DIR}/n2k/n2k_bench.cpp)
target_link_libraries(n2k_bench PRIVATE corvane-n2k corvane_core benchmark::benchmark)
target_include_directories(n2k_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
corvane_warnings(n2k_bench)
