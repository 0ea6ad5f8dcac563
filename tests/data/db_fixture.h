#pragma once
// A fresh database folder with two schemas and a small table of items.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "data/connection.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "support/temp_dir.h"

namespace korva::test {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3 *h = data::sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST", "KORVA_FIS"});
        sqlite3_close(h);
        db = std::make_unique<data::Connection>("Data_Base");
        db->setParams({"SERVER NAME=" + dir.str()});
        db->open();
        db->execute("CREATE TABLE KORVA_CST.ITEM (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
                    "PRECO NUMBER, DATA DATE, FOTO BLOB)");
        db->execute("CREATE TABLE KORVA_FIS.LOG (ID NUMBER PRIMARY KEY, TEXTO VARCHAR2(40))");
        db->execute("INSERT INTO KORVA_CST.ITEM VALUES (1, 'Pernil', 10.5, '2024-01-31', NULL)");
        db->execute("INSERT INTO KORVA_CST.ITEM VALUES (2, 'Paleta', NULL, NULL, NULL)");
        db->execute("INSERT INTO KORVA_CST.ITEM VALUES (3, 'Lombo', 22, '2024-03-01', x'0102')");
    }

    // A query over the items with an update object that writes them back.
    std::unique_ptr<data::Query> items(bool cached = true)
    {
        auto q = std::make_unique<data::Query>(*db);
        q->objectName = "Q_Item";
        q->sql().setText("SELECT ID, NOME, PRECO, DATA, FOTO FROM KORVA_CST.ITEM ORDER BY ID");
        upd.modifySql.setText("UPDATE KORVA_CST.ITEM SET ID = :ID, NOME = :NOME, PRECO = :PRECO, DATA = :DATA, "
                              "FOTO = :FOTO WHERE ID = :OLD_ID");
        upd.insertSql.setText("INSERT INTO KORVA_CST.ITEM (ID, NOME, PRECO, DATA, FOTO) "
                              "VALUES (:ID, :NOME, :PRECO, :DATA, :FOTO)");
        upd.deleteSql.setText("DELETE FROM KORVA_CST.ITEM WHERE ID = :OLD_ID");
        q->setCachedUpdates(cached);
        q->setUpdateObject(&upd);
        q->open();
        return q;
    }

    // One value read with a fresh query.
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
};

}  // namespace korva::test
