# Tests of the engine's data pieces: graph, result table, statistics texts,
# results file and message data.
#
# The pieces under test are built on their own, so these tests do not wait for
# the rest of the engine library.
get_filename_component(_data_dir ${CMAKE_CURRENT_LIST_DIR}/../../engine ABSOLUTE)
add_library(kavelin_enginedata_test_objs STATIC
  ${_data_dir}/GraphGeometry.cpp ${_data_dir}/clsHistoryMonitor.cpp ${_data_dir}/YScale.cpp
  ${_data_dir}/StatisticsText.cpp ${_data_dir}/PingReply.cpp ${_data_dir}/ResultTableModel.cpp
  ${_data_dir}/ResultTableModel.h ${_data_dir}/ResultRowWriter.cpp ${_data_dir}/ResultsFile.cpp
  ${_data_dir}/MessageData.cpp)
target_link_libraries(kavelin_enginedata_test_objs PUBLIC Qt6::Core kavelin_settings)
kavelin_add_test(data_history_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_history_test.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordingCanvas.h
  LIBS kavelin_enginedata_test_objs)
kavelin_add_test(data_result_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_result_table_test.cpp
  LIBS kavelin_enginedata_test_objs Qt6::Test
  NO_GTEST_MAIN)
kavelin_add_test(data_results_file_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_results_file_test.cpp
  LIBS kavelin_enginedata_test_objs)
kavelin_add_test(data_message_data_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_message_data_test.cpp
  LIBS kavelin_enginedata_test_objs)
