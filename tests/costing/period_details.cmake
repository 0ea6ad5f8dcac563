# The unit-details window: its header, the "Linhas Produção" tabs and the production lines.
add_executable(period_details_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/period_details_test.cpp
)
target_include_directories(period_details_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(period_details_tests PRIVATE korva_costing korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(period_details_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
