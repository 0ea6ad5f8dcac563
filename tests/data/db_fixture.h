/*
 * Gives the data tests the database they start from and the helpers they read it with. SetUp takes
 * the backend from the test parameter, opens db on it and stores three ITEM rows, the last through
 * a parameterized Query. Table definitions use Oracle type names, which ddl() turns into
 * PostgreSQL's. items() returns an open query wired to the shared upd member, while scalar() asks
 * the database through a query of its own, so a test can compare rows held in memory with rows
 * stored. A derived fixture must run DbTest::SetUp before it touches db.
 */
#pragma once
// A fresh database with two schemas and a small table of items, on each backend.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <cstring>
#include <optional>
#include <ostream>

#include "data/connection.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

namespace korva::data {

// Values in test failures as a reader would write them.
inline void PrintTo(const Value &v, std::ostream *os)
{
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // Value.
    switch (v.type()) {
    case ValueType::Null: *os << "null"; return;
    case ValueType::DateTime: *os << "date " << v.toDateTime().toIso(); return;
    case ValueType::Blob: {
        *os << "blob";
        for (unsigned char c : v.toBlob()) *os << ' ' << static_cast<int>(c);
        return;
    }
    case ValueType::Text: *os << '"' << *v.text() << '"'; return;
    default: *os << v.toText(); return;
    }
}

}  // namespace korva::data

namespace korva::test {

class DbTest : public ::testing::TestWithParam<std::string> {
protected:
    bool postgres() const { return GetParam() == "postgres"; }

    void SetUp() override
    {
        db = std::make_unique<data::Connection>("Data_Base");
        if (postgres()) {
            pg.emplace();
            db->setDriverName("POSTGRES");
            db->setParams({"SERVER NAME=" + pg->conninfo()});
            db->open();
            db->execute("CREATE SCHEMA korva_cst");
            db->execute("CREATE SCHEMA korva_fis");
        } else {
            sqlite3 *h = data::sqlite::openFolder(dir.str(), {}, true, {"KORVA_CST", "KORVA_FIS"});
            sqlite3_close(h);
            db->setParams({"SERVER NAME=" + dir.str()});
            db->open();
        }
        db->execute(ddl("CREATE TABLE KORVA_CST.ITEM (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
                        "PRECO NUMBER, DATA DATE, FOTO BLOB)"));
        db->execute(ddl("CREATE TABLE KORVA_FIS.LOG (ID NUMBER PRIMARY KEY, TEXTO VARCHAR2(40))"));
        // Row 2 leaves PRECO, DATA and FOTO null and row 3 alone has a blob; tests count on both.
        db->execute("INSERT INTO KORVA_CST.ITEM (ID, NOME, PRECO, DATA) VALUES (1, 'Pernil', 10.5, '2024-01-31')");
        db->execute("INSERT INTO KORVA_CST.ITEM (ID, NOME) VALUES (2, 'Paleta')");
        data::Query q(*db);
        q.sql().setText("INSERT INTO KORVA_CST.ITEM (ID, NOME, PRECO, DATA, FOTO) VALUES (3, 'Lombo', 22, :d, :f)");
        q.param("d").setDateTime(data::DateTime::fromDate(2024, 3, 1));
        q.param("f").setValue(data::Blob{1, 2});
        q.execute();
    }

    // The test tables' types as each backend names them.
    std::string ddl(std::string sql) const
    {
        if (!postgres()) return sql;
        // The leading space ties each match to a type that follows a name: "ID NUMBER" becomes "ID
        // numeric". No replacement contains its own search text, so the inner loop ends.
        for (auto [from, to] : {std::pair{" NUMBER", " numeric"}, {" VARCHAR2", " varchar"}, {" BLOB", " bytea"}}) {
            for (std::size_t at; (at = sql.find(from)) != std::string::npos;) sql.replace(at, std::strlen(from), to);
        }
        return sql;
    }

    // A query over the items with an update object that writes them back.
    std::unique_ptr<data::Query> items(bool cached = true)
    {
        auto q = std::make_unique<data::Query>(*db);
        q->objectName = "Q_Item";
        q->sql().setText("SELECT ID, NOME, PRECO, DATA, FOTO FROM KORVA_CST.ITEM ORDER BY ID");
        // :OLD_ID carries the key as read and :ID the current one, so a changed key still finds
        // its row.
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
        // An empty result and a stored null both come back as a null Value.
        return q.isEmpty() ? data::Value() : q.field(0).value();
    }

    // Members are destroyed in reverse order, so db goes before the PostgreSQL database and the
    // folder it uses.
    TempDir dir;
    std::optional<PgTestDatabase> pg;
    std::unique_ptr<data::Connection> db;
    data::UpdateSql upd;
};

}  // namespace korva::test
