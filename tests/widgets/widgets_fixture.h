#pragma once
// A real SQLite database folder with one costing table, a query over it with
// cached updates, and dialogs and unhandled exceptions captured for checking.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "qt_printers.h"
#include "support/scripted_responder.h"
#include "support/temp_dir.h"
#include "widgets/guard.h"

namespace korva::test {

class WidgetsDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3 *h = data::sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST"});
        sqlite3_close(h);
        db = std::make_unique<data::Connection>("Data_Base");
        db->setParams({"SERVER NAME=" + dir.str()});
        db->open();
        db->execute("CREATE TABLE KORVA_CST.DIST (ID NUMBER PRIMARY KEY, UNIDADE VARCHAR2(40), "
                    "OBJETO NUMBER, VALOR NUMBER, TIPO VARCHAR2(1), DATA DATE)");
        const char *rows[] = {
            "1, 'Frigorífico Norte', 10, 40, 'C', '2024-01-31'",
            "2, 'Frigorífico Norte', 11, 60, 'D', NULL",
            "3, 'Abatedouro Sul', 10, 25.5, 'C', '2024-02-29'",
            "4, 'Abatedouro Sul', 12, 74.5, NULL, NULL",
            "5, 'Central', 13, 100, 'D', NULL",
        };
        for (const char *r : rows) db->execute(std::string("INSERT INTO KORVA_CST.DIST VALUES (") + r + ")");
        handler = widgets::setExceptionHandler([this](const std::exception &e) { errors.push_back(e.what()); });
    }

    void TearDown() override
    {
        widgets::setExceptionHandler(std::move(handler));
    }

    // The distribution rows in key order, editable through cached updates.
    std::unique_ptr<data::Query> dist(bool cached = true)
    {
        auto q = std::make_unique<data::Query>(*db);
        q->objectName = "Q_Dist";
        q->sql().setText("SELECT ID, UNIDADE, OBJETO, VALOR, TIPO, DATA FROM KORVA_CST.DIST ORDER BY ID");
        upd.modifySql.setText("UPDATE KORVA_CST.DIST SET ID = :ID, UNIDADE = :UNIDADE, OBJETO = :OBJETO, "
                              "VALOR = :VALOR, TIPO = :TIPO, DATA = :DATA WHERE ID = :OLD_ID");
        upd.insertSql.setText("INSERT INTO KORVA_CST.DIST (ID, UNIDADE, OBJETO, VALOR, TIPO, DATA) "
                              "VALUES (:ID, :UNIDADE, :OBJETO, :VALOR, :TIPO, :DATA)");
        upd.deleteSql.setText("DELETE FROM KORVA_CST.DIST WHERE ID = :OLD_ID");
        q->setCachedUpdates(cached);
        q->setUpdateObject(&upd);
        q->open();
        return q;
    }

    // A read-only list of two constant rows, as the costing windows use for codes.
    std::unique_ptr<data::Query> tipos()
    {
        auto q = std::make_unique<data::Query>(*db);
        q->sql().setText("SELECT 'C' CODIGO, 'Custo' DESCRICAO UNION ALL SELECT 'D', 'Despesas'");
        q->open();
        return q;
    }

    data::Value scalar(const std::string &sql)
    {
        data::Query q(*db);
        q.sql().setText(sql);
        q.open();
        return q.isEmpty() ? data::Value() : q.field(0).value();
    }

    TempDir dir;
    std::unique_ptr<data::Connection> db;
    data::UpdateSql upd;
    test::ScriptedResponder dialogs;
    std::vector<std::string> errors;  // what reached the application's exception handler
    widgets::ExceptionHandler handler;
};

// Shows a window and waits until it can take the focus.
inline void showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

}  // namespace korva::test
