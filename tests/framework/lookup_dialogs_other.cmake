# The multi-select and older lookup dialogs.
add_executable(lookup_dialogs_other_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookup_dialogs_other_test.cpp
)
target_include_directories(lookup_dialogs_other_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lookup_dialogs_other_tests PRIVATE korva_framework korva_erpdb Qt6::Test GTest::gtest)
gtest_discover_tests(lookup_dialogs_other_tests DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
