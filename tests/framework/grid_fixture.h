#pragma once
// A demo database with a small table of products of its own, GRID_TESTE, and
// a child table that keeps a product from being deleted, for the tests of the
// master and detail grid windows. Runs on SQLite, and on PostgreSQL when
// KORVA_TEST_PG is set.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/connection.h"
#include "data/query.h"
#include "support/demo_database.h"
#include "support/test_databases.h"

namespace korva::test {

class GridDatabase : public ::testing::TestWithParam<std::string> {
protected:
    Backend backend() const { return GetParam() == "postgres" ? Backend::Postgres : Backend::Sqlite; }

    void SetUp() override
    {
        demo = std::make_unique<DemoDatabase>(backend());
        // The tables belong to the database's owner; the session is then the
        // user's own (one connection "Data_Base" at a time).
        auto owner = demo->connect();
        const bool pg = owner->dialect().name() == "postgres";
        run(*owner, "CREATE TABLE KORVA_CST.GRID_TESTE (ID NUMERIC PRIMARY KEY, NOME VARCHAR(40) NOT NULL, "
                    "VALOR NUMERIC)");
        run(*owner, std::string("CREATE TABLE KORVA_CST.GRID_TESTE_ITEM (ID NUMERIC PRIMARY KEY, ID_PRODUTO NUMERIC "
                                "NOT NULL REFERENCES ") +
                        (pg ? "KORVA_CST.GRID_TESTE" : "GRID_TESTE") + " (ID))");
        if (pg) {
            run(*owner, "GRANT ALL ON KORVA_CST.GRID_TESTE TO PUBLIC");
            run(*owner, "GRANT ALL ON KORVA_CST.GRID_TESTE_ITEM TO PUBLIC");
        }
        run(*owner, "INSERT INTO KORVA_CST.GRID_TESTE (ID, NOME, VALOR) VALUES (1, 'Costela', 30)");
        run(*owner, "INSERT INTO KORVA_CST.GRID_TESTE (ID, NOME, VALOR) VALUES (2, 'Alcatra', 45)");
        run(*owner, "INSERT INTO KORVA_CST.GRID_TESTE (ID, NOME, VALOR) VALUES (3, 'Picanha', 80)");
        run(*owner, "INSERT INTO KORVA_CST.GRID_TESTE (ID, NOME, VALOR) VALUES (4, 'Bisteca', 30)");
        run(*owner, "INSERT INTO KORVA_CST.GRID_TESTE_ITEM (ID, ID_PRODUTO) VALUES (1, 2)");
    }

    // Gives a user the rights row; without flags, no row (the rights functions
    // then answer null, which allows).
    void setRights(const std::string &user, const std::string &noInsert = {}, const std::string &noUpdate = {},
                   const std::string &noDelete = {})
    {
        auto owner = demo->connect();
        run(*owner, "DELETE FROM KORVA.DIREITO_USUARIO WHERE USUARIO = '" + user + "'");
        if (noInsert.empty()) return;
        // The ERP's table admits 0 and 1 only; a rights function may still answer
        // something else, which must count as allowed.
        if (owner->dialect().name() == "postgres") {
            for (const char *flag : {"INSERT", "UPDATE", "DELETE"})
                run(*owner, std::string("ALTER TABLE KORVA.DIREITO_USUARIO DROP CONSTRAINT IF EXISTS "
                                        "CK_DIREITO_USUARIO_NO_") + flag);
        } else {
            run(*owner, "PRAGMA ignore_check_constraints = 1");
        }
        run(*owner, "INSERT INTO KORVA.DIREITO_USUARIO (USUARIO, NO_INSERT, NO_UPDATE, NO_DELETE) VALUES ('" + user +
                        "', " + noInsert + ", " + noUpdate + ", " + noDelete + ")");
    }

    static void run(data::Connection &db, const std::string &sql)
    {
        data::Query q(db);
        q.sql().setText(sql);
        q.execute();
    }

    // The products as stored, "id:name" in the order of their keys.
    std::string stored(data::Connection &db)
    {
        data::Query q(db);
        q.sql().setText("SELECT ID, NOME FROM KORVA_CST.GRID_TESTE ORDER BY ID");
        q.open();
        std::string r;
        for (q.first(); !q.eof(); q.next())
            r += (r.empty() ? "" : " ") + std::to_string(q.field(0).asInteger()) + ":" + q.field(1).asText();
        return r;
    }

    std::unique_ptr<DemoDatabase> demo;
};

}  // namespace korva::test
