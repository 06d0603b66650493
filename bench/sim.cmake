# The gateway simulator's flood: its rate against a bare pty writer, and the
# library reading it.
add_executable(sim_bench ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_bench.cpp)
target_link_libraries(sim_bench PRIVATE corvane_sim corvane_devtools benchmark::benchmark)
corvane_warnings(sim_bench)
