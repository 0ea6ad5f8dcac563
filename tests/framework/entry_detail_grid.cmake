# The master and detail grid windows.
add_executable(framework_grid_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_grid_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detail_grid_test.cpp
)
target_include_directories(framework_grid_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(framework_grid_tests PRIVATE korva_framework korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(framework_grid_tests DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
