# bench_data_memory: heap bytes per stored point of the history graph and the
# result table, against plain per-cell texts measured in the same run.
add_executable(bench_data_memory ${CMAKE_CURRENT_LIST_DIR}/data_memory_bench.cpp)
target_link_libraries(bench_data_memory PRIVATE kavelin_engine)
set_target_properties(bench_data_memory PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVELIN_BENCH_DIR})
