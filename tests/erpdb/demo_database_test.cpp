// The demo database that the window tests get, on each backend: a copy of its
// own per test, opened as the host opens it.

#include "erpdb/erp_fixture.h"
#include "support/demo_database.h"

namespace korva::test {
namespace {

Backend backendOf(const std::string &name) { return name == "postgres" ? Backend::Postgres : Backend::Sqlite; }

class DemoCopies : public ::testing::TestWithParam<std::string> {};

TEST_P(DemoCopies, EachTestGetsACopyOfItsOwnOpenedAsTheUser)
{
    DemoDatabase first(backendOf(GetParam())), second(backendOf(GetParam()));
    EXPECT_EQ(first.backend(), backendOf(GetParam()));
    auto a = first.connect("ana.silva");
    auto b = second.connect("ANA.SILVA");
    EXPECT_EQ(one(*a, "SELECT " + a->dialect().currentUser() + " \"USER\" FROM DUAL").toText(), "ANA.SILVA");
    EXPECT_EQ(a->name(), "Data_Base");

    const std::int64_t periods = count(*b, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO");
    ASSERT_GT(periods, 0);
    exec(*a, "DELETE FROM KORVA_CST.BASE_CUSTO");
    EXPECT_EQ(count(*a, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO"), 0);
    EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO"), periods);
}

INSTANTIATE_TEST_SUITE_P(Erp, DemoCopies, ::testing::ValuesIn(demoBackends()), BackendParamName());

}  // namespace
}  // namespace korva::test
