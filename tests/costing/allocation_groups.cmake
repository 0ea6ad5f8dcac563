# The allocation-group windows, their distribution rule and the copy of costing
# parameters.
add_executable(allocation_groups_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/allocation_groups_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_parameters_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/distribution_sum_test.cpp
)
target_include_directories(allocation_groups_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(allocation_groups_tests PRIVATE korva_costing korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(allocation_groups_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
