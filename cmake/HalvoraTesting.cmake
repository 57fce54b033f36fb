# One place that registers tests, so every window test runs offscreen and every
# test has a timeout.
#
# halvora_add_gtest(<target> SOURCES ... LIBS ... [WINDOW] [TIMEOUT s] [RESOURCE_LOCK name])
#
# RESOURCE_LOCK: tests of targets that name the same lock never run at the
# same time (ctest -j), for what the machine has only once.
#
# The headers of the test framework (and of Qt Widgets for window tests) are
# compiled once into precompiled headers that every test program reuses: they
# are most of what a test file costs to compile. Qt Test stays out: it bakes
# each test folder's path (QT_TESTCASE_BUILDDIR) into what it defines, so no
# two folders could share it.
set(halvora_test_pch_headers <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <map> <memory>
  <string> <vector>)
# Programs like the tests, so the headers are compiled with the same flags.
add_executable(halvora_test_pch ${CMAKE_CURRENT_LIST_DIR}/../tests/support/pch_anchor.cpp)
target_link_libraries(halvora_test_pch PRIVATE halvora_options GTest::gtest GTest::gmock)
target_precompile_headers(halvora_test_pch PRIVATE ${halvora_test_pch_headers})
add_executable(halvora_window_test_pch ${CMAKE_CURRENT_LIST_DIR}/../tests/support/pch_anchor.cpp)
target_link_libraries(halvora_window_test_pch PRIVATE halvora_options GTest::gtest GTest::gmock
  Qt6::Widgets)
target_precompile_headers(halvora_window_test_pch PRIVATE ${halvora_test_pch_headers} <QtWidgets>)
set_target_properties(halvora_test_pch halvora_window_test_pch PROPERTIES AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)

function(halvora_add_gtest target)
  cmake_parse_arguments(ARG "WINDOW" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_link_libraries(${target} PRIVATE halvora_options halvora_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_WINDOW)
    target_link_libraries(${target} PRIVATE halvora_qt_test_main Qt6::Widgets)
    target_precompile_headers(${target} REUSE_FROM halvora_window_test_pch)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    target_precompile_headers(${target} REUSE_FROM halvora_test_pch)
  endif()
  # No message box may ever wait for a user in a test, and no run keeps its
  # figures for later in the home folder of whoever runs the tests.
  set(properties ENVIRONMENT
    "HALVORA_NONINTERACTIVE=1;XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()
