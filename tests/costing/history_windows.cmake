# The change history, the comparison of two periods and the trend charts, and
# the windows they are opened from.
add_executable(history_windows_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/change_history_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/period_comparison_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cost_trends_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_hooks_test.cpp
)
target_include_directories(history_windows_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(history_windows_tests PRIVATE korva_costing korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(history_windows_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
