# Tests of the engine core: the measurement cycle and its notification mails
# on the built-in queue manager, the run controller, the command line, the
# start sequence, and rooms of the engine on their own.
set(_core ${CMAKE_CURRENT_LIST_DIR})
kavelin_add_test(core_cycle_test
  SOURCES ${_core}/core_cycle_test.cpp ${_core}/core_main.cpp ${_core}/core_EngineFixture.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  NO_GTEST_MAIN)
add_dependencies(core_cycle_test kavelin_qm kavelin_ping)
kavelin_add_test(core_notifier_test
  SOURCES ${_core}/core_notifier_test.cpp ${_core}/core_main.cpp ${_core}/core_EngineFixture.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  NO_GTEST_MAIN)
add_dependencies(core_notifier_test kavelin_qm kavelin_ping)
# The run control and the sinks' feed, with scripted points (no queue manager).
kavelin_add_test(core_rooms_test
  SOURCES ${_core}/core_runcontrol_test.cpp ${_core}/core_telemetryfeed_test.cpp
          ${_core}/core_main.cpp ${_core}/RecordingSink.h ${_core}/data_QtPrinters.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  NO_GTEST_MAIN)
kavelin_add_test(core_run_test
  SOURCES ${_core}/core_run_test.cpp ${_core}/core_main.cpp ${_core}/core_EngineFixture.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  NO_GTEST_MAIN)
add_dependencies(core_run_test kavelin_qm kavelin_ping)
kavelin_add_test(core_commandline_test
  SOURCES ${_core}/core_commandline_test.cpp
  LIBS kavelin_engine kavelin_settings)
kavelin_add_test(core_start_test
  SOURCES ${_core}/core_start_test.cpp ${_core}/core_main.cpp ${_core}/core_EngineFixture.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  NO_GTEST_MAIN)
add_dependencies(core_start_test kavelin_qm kavelin_ping)
# No MQ library at all: the built-in queue manager is looked for elsewhere.
kavelin_add_test(core_library_fault_test
  SOURCES ${_core}/core_library_fault_test.cpp ${_core}/core_main.cpp ${_core}/core_EngineFixture.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  ENV KAVELIN_QM_DIR=/nonexistent/kavelin-qm
  NO_GTEST_MAIN)
kavelin_add_test(core_figures_test
  SOURCES ${_core}/core_figures_test.cpp ${_core}/core_main.cpp ${_core}/core_EngineFixture.h
          ${_core}/RecordingSink.h
  LIBS kavelin_engine kavelin_settings kavelin_mq
  NO_GTEST_MAIN)
add_dependencies(core_figures_test kavelin_qm kavelin_ping)
kavelin_add_test(core_progress_test
  SOURCES ${_core}/core_progress_test.cpp
  LIBS kavelin_engine)
