# kavelin_add_test(NAME SOURCES a.cpp... [LIBS lib...] [ENV VAR=value...]
#                  [LABELS l...] [TIMEOUT s] [NO_GTEST_MAIN])
# Builds a GoogleTest executable and registers it with CTest. Every test runs
# through cmake/isolated-run.sh, which gives it fresh XDG_CONFIG_HOME,
# XDG_DATA_HOME, HOME and TMPDIR folders and removes them afterwards.
#
# kavelin_add_script_test(NAME COMMAND cmd args... [ENV ...] [LABELS ...] [TIMEOUT s])
# Registers a command (shell or Python script) with the same isolation.
set(KAVELIN_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  LC_ALL=C.UTF-8
  "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  KAVELIN_BUILD_DIR=${CMAKE_BINARY_DIR}
  KAVELIN_SOURCE_DIR=${CMAKE_SOURCE_DIR})

function(_kavelin_register name)
  cmake_parse_arguments(R "" "TIMEOUT" "COMMAND;ENV;LABELS" ${ARGN})
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/isolated-run.sh ${R_COMMAND})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${KAVELIN_TEST_ENV};${R_ENV}"
    TIMEOUT ${R_TIMEOUT}
    LABELS "${R_LABELS}")
endfunction()

function(kavelin_add_test name)
  cmake_parse_arguments(T "NO_GTEST_MAIN" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  _kavelin_register(${name} COMMAND $<TARGET_FILE:${name}> ENV ${T_ENV}
                    LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT})
endfunction()

function(kavelin_add_script_test name)
  cmake_parse_arguments(S "" "TIMEOUT" "COMMAND;ENV;LABELS" ${ARGN})
  _kavelin_register(${name} COMMAND ${S_COMMAND} ENV ${S_ENV}
                    LABELS ${S_LABELS} TIMEOUT ${S_TIMEOUT})
endfunction()
