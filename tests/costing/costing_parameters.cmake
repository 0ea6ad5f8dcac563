# The costing-parameters window.
add_executable(costing_parameters_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/costing_parameters_test.cpp
)
target_include_directories(costing_parameters_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(costing_parameters_tests PRIVATE korva_costing korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(costing_parameters_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
