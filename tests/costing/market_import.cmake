# The import of market reference prices from a price list.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
add_executable(market_import_tests
  ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/market_import_test.cpp
)
target_include_directories(market_import_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(market_import_tests PRIVATE korva_costing korva_erpdb PkgConfig::XLSXWRITER Qt6::Test GTest::gtest)
gtest_discover_tests(market_import_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "gui;db")
