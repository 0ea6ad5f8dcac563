# The lower half of the unit-details window ("Outros Parâmetros") and the ICMS dialog.
add_executable(period_other_parameters_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/period_other_parameters_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icms_dialog_test.cpp
)
target_include_directories(period_other_parameters_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(period_other_parameters_tests PRIVATE korva_costing korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(period_other_parameters_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
