#pragma once
// A small list of products for the lookup dialog, on each backend: on SQLite
// inside a demo ERP database (whose routines give Unicode-aware UPPER and
// LOWER), on PostgreSQL in a database of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/connection.h"
#include "data/query.h"
#include "support/demo_database.h"
#include "support/test_databases.h"

namespace korva::test {

// Rows chosen so that a wildcard, a case rule or a lost quote would change
// what a search finds.
inline const char *const kLookupRows[] = {
    "1, 'Pernil Suíno', 10.5",
    "2, 'PERNIL DIANTEIRO', 22",
    "3, 'Coxão mole', 31.9",
    "4, 'COXÃO DURO', 28",
    "5, 'Linguiça 50% carne', 14",
    "6, 'Linguiça 500g', 12",
    "7, 'Fígado_bovino', 8",
    "8, 'Fígado bovino', 8.5",
    "9, 'Osso d''água', 1",
    "10, 'Barra \\ invertida', 2",
    "11, NULL, 3",
    "12, 'pernil defumado', 19",
};

// The caller's statement as the costing windows write them: labels in double quotes.
inline const std::string kLookupSql =
    "SELECT CODIGO \"Código\", DESCRICAO \"Descrição\", PRECO \"Preço\" FROM KORVA_VEN.PESQUISA_TESTE";

class LookupDbTest : public ::testing::TestWithParam<std::string> {
protected:
    bool postgres() const { return GetParam() == "postgres"; }

    void SetUp() override
    {
        if (postgres()) {
            pg.emplace();
            db = std::make_unique<data::Connection>("Data_Base");
            db->setDriverName("POSTGRES");
            db->setParams({"SERVER NAME=" + pg->conninfo()});
            db->open();
            db->execute("CREATE SCHEMA korva_ven");
            db->execute("CREATE TABLE korva_ven.pesquisa_teste (codigo numeric PRIMARY KEY, descricao varchar(60), "
                        "preco numeric, data date)");
        } else {
            demo.emplace();
            db = demo->connect();
            db->execute("CREATE TABLE KORVA_VEN.PESQUISA_TESTE (CODIGO NUMBER PRIMARY KEY, DESCRICAO VARCHAR2(60), "
                        "PRECO NUMBER, DATA DATE)");
        }
        for (const char *row : kLookupRows)
            db->execute(std::string("INSERT INTO KORVA_VEN.PESQUISA_TESTE (CODIGO, DESCRICAO, PRECO) VALUES (") + row +
                        ")");
    }

    std::optional<DemoDatabase> demo;
    std::optional<PgTestDatabase> pg;
    std::unique_ptr<data::Connection> db;
};

// Runs `steps` inside the modal loop that `open` starts, and makes sure the
// loop ends even when a step fails to close the window.
template <class Open>
auto whileModal(QDialog &dialog, const std::function<void()> &steps, Open open)
{
    bool ran = false;
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        if (!QTest::qWaitForWindowActive(&dialog)) ADD_FAILURE() << "the dialog did not become active";
        steps();
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the steps left the dialog open";
            dialog.reject();
        }
    });
    auto result = open();
    EXPECT_TRUE(ran) << "the dialog was never shown";
    return result;
}

// Sends a key to whatever has the focus, as the keyboard does.
inline void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, mods);
}

}  // namespace korva::test
