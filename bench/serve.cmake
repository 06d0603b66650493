# vcomms serve fanning NMEA 0183 out to TCP clients, on the simulator's
# flood and on a line at 921 600 baud, against the library alone.
add_executable(serve_bench ${CMAKE_CURRENT_SOURCE_DIR}/serve/serve_bench.cpp)
# The tool's serve header, for the send buffer the floor asks for as the server does.
target_include_directories(serve_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/tools/vcomms)
target_link_libraries(serve_bench PRIVATE corvanecomms corvane_codec corvane_devtools
  benchmark::benchmark)
target_compile_definitions(serve_bench PRIVATE VCOMMS_PROGRAM="$<TARGET_FILE:vcomms>"
  SIM_PROGRAM="$<TARGET_FILE:corvane-gatewaysim>")
add_dependencies(serve_bench vcomms corvane-gatewaysim)
corvane_warnings(serve_bench)
