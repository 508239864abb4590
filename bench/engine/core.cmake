# bench_engine_overhead: what MQPing adds around the put/get pair.
# bench_engine_points: bookkeeping cost per point and memory per stored point.
foreach(_bench overhead points)
  add_executable(bench_engine_${_bench} ${CMAKE_CURRENT_LIST_DIR}/core_${_bench}_bench.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/core_BenchSupport.h)
  target_link_libraries(bench_engine_${_bench} PRIVATE kavelin_engine kavelin_mq kavelin_settings)
  set_target_properties(bench_engine_${_bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVELIN_BENCH_DIR})
  add_dependencies(bench_engine_${_bench} kavelin_qm kavelin_ping)
endforeach()
# bench_engine_process: the program itself, started as counted runs, per point
# against the bare pair (plain, --metrics, --jsonl).
# bench_engine_waiting: the CPU per point of a scheduled run that waits.
foreach(_bench process waiting)
  add_executable(bench_engine_${_bench} ${CMAKE_CURRENT_LIST_DIR}/core_${_bench}_bench.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/core_BenchSupport.h
                 ${CMAKE_CURRENT_LIST_DIR}/core_ProcessSupport.h)
  target_link_libraries(bench_engine_${_bench} PRIVATE kavelin_engine kavelin_mq kavelin_settings
                        Qt6::Network)
  target_compile_definitions(bench_engine_${_bench} PRIVATE
                             KAVELIN_PROGRAM="$<TARGET_FILE:kavelin_app>")
  set_target_properties(bench_engine_${_bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVELIN_BENCH_DIR})
  add_dependencies(bench_engine_${_bench} kavelin_app kavelin_qm kavelin_ping)
endforeach()
