# bench_engine_overhead: what MQPing adds around the put/get pair.
# bench_engine_points: bookkeeping cost per point and memory per stored point.
foreach(_bench overhead points)
  add_executable(bench_engine_${_bench} ${CMAKE_CURRENT_LIST_DIR}/core_${_bench}_bench.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/core_BenchSupport.h)
  target_link_libraries(bench_engine_${_bench} PRIVATE kavelin_engine kavelin_mq kavelin_settings)
  set_target_properties(bench_engine_${_bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVELIN_BENCH_DIR})
  add_dependencies(bench_engine_${_bench} kavelin_qm kavelin_ping)
endforeach()
