// Saving: transaction scopes that nest as savepoints, a cache forgotten only
// once the outermost commit has succeeded, and modifies and deletes that never
// overwrite a row another session changed since it was read.

#include "data/error.h"
#include "db_fixture.h"

using namespace korva::data;
using korva::test::DbTest;

namespace {

class Saving : public DbTest {
protected:
    // The items again, written through statements that check what they overwrite.
    std::unique_ptr<Query> checkedItems()
    {
        auto q = std::make_unique<Query>(*db);
        q->objectName = "Q_Item";
        q->sql().setText("SELECT ID, NOME, PRECO, DATA FROM KORVA_CST.ITEM ORDER BY ID");
        checked.forTable("KORVA_CST.ITEM", {"ID"}, {"ID", "NOME", "PRECO", "DATA"});
        q->setCachedUpdates(true);
        q->setUpdateObject(&checked);
        q->open();
        return q;
    }

    // A second session on the same database.
    std::unique_ptr<Connection> otherSession()
    {
        auto other = std::make_unique<Connection>("Outra");
        other->setDriverName(db->driverName());
        other->setParams(db->params());
        other->open();
        return other;
    }

    static void setPrice(Query &q, int row, double price)
    {
        q.moveTo(row);
        q.edit();
        q.fieldByName("PRECO").setFloat(price);
        q.post();
    }

    UpdateSql checked;
};

INSTANTIATE_TEST_SUITE_P(Backends, Saving, ::testing::ValuesIn(korva::test::backends()), korva::test::BackendName());

TEST_P(Saving, ScopesNestAsSavepointsAndTheCacheWaitsForTheOutermostCommit)
{
    auto q = items();
    setPrice(*q, 0, 11);

    // Rolled back by the outer scope after the inner one committed: nothing
    // written, and the change is still waiting to be saved.
    {
        Transaction outer(*db);
        q->applyUpdates();
        EXPECT_TRUE(db->inTransaction());
        EXPECT_TRUE(q->updatesPending()) << "forgotten before the outermost commit";
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 10.5);
    ASSERT_TRUE(q->updatesPending());

    // An inner scope that fails undoes its own writes only.
    {
        Transaction outer(*db);
        db->execute("INSERT INTO KORVA_FIS.LOG (ID, TEXTO) VALUES (1, 'antes')");
        try {
            Transaction inner(*db);
            EXPECT_FALSE(inner.outermost());
            db->execute("INSERT INTO KORVA_FIS.LOG (ID, TEXTO) VALUES (2, 'desfeito')");
            db->execute("INSERT INTO KORVA_FIS.LOG (ID, TEXTO) VALUES (1, 'repetido')");
            inner.commit();
            FAIL() << "a duplicate key was accepted";
        } catch (const DatabaseError &) {
        }
        // PostgreSQL accepts statements again once the savepoint is undone.
        q->applyUpdates();
        outer.commit();
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_FIS.LOG").toFloat(), 1);
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 11);
    EXPECT_FALSE(q->updatesPending());

    // A failed commit leaves the change waiting.
    setPrice(*q, 1, 7);
    {
        Transaction outer(*db);
        q->applyUpdates();
        db->rollback();
    }
    EXPECT_TRUE(q->updatesPending());
    q->applyUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 7);
}

TEST_P(Saving, ChangesMadeAgainInsideAnOpenTransactionAreWrittenOnce)
{
    auto q = items();
    Transaction outer(*db);
    // Changed, written, changed again and written again before the commit.
    setPrice(*q, 0, 1);
    q->applyUpdates();
    setPrice(*q, 0, 2);
    q->applyUpdates();
    q->applyUpdates();  // nothing new: nothing written
    // A new row written, then deleted before the commit.
    q->append();
    q->fieldByName("ID").setFloat(9);
    q->fieldByName("NOME").setText("Bisteca");
    q->post();
    q->applyUpdates();
    q->remove();
    // Changed after its last write, and not written again yet.
    setPrice(*q, 1, 3);
    q->applyUpdates();
    setPrice(*q, 1, 4);
    outer.commit();

    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 2);
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.ITEM WHERE ID = 9").toFloat(), 0);
    ASSERT_TRUE(q->updatesPending()) << "the last change of item 2";
    q->applyUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 4);
}

TEST_P(Saving, ARowChangedByAnotherSessionIsRefusedNotOverwritten)
{
    auto mine = checkedItems();
    auto other = otherSession();
    // Another user changes the name of item 1 and the price of item 3 after
    // this session read them; item 2 (its price null) nobody touches.
    other->execute("UPDATE KORVA_CST.ITEM SET NOME = 'Pernil Novo' WHERE ID = 1");
    other->execute("UPDATE KORVA_CST.ITEM SET PRECO = 30 WHERE ID = 3");

    setPrice(*mine, 0, 99);
    EXPECT_THROW(mine->applyUpdates(), RowChangedError);
    EXPECT_TRUE(mine->updatesPending());
    EXPECT_EQ(scalar("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = 1").toText(), "Pernil Novo");
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 10.5);
    mine->cancelUpdates();

    // Deleting a changed row is refused the same way.
    mine->moveTo(2);
    mine->remove();
    EXPECT_THROW(mine->applyUpdates(), RowChangedError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.ITEM WHERE ID = 3").toFloat(), 1);
    mine->cancelUpdates();

    // A row as it was read is written, nulls compared as equal; and the values
    // written are what the next change is checked against.
    setPrice(*mine, 1, 5);
    mine->applyUpdates();
    setPrice(*mine, 1, 6);
    mine->applyUpdates();
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 6);
    mine->moveTo(1);
    mine->remove();
    mine->applyUpdates();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 0);

    // Read again, the other user's change is there and can be built on.
    mine->moveTo(0);
    mine->refreshRecord("ID");
    EXPECT_EQ(mine->fieldByName("NOME").asText(), "Pernil Novo");
    setPrice(*mine, 0, 12);
    mine->applyUpdates();
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 12);
    EXPECT_EQ(scalar("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = 1").toText(), "Pernil Novo");
}

// The modify finds a row by its key and leaves the key as it is: a row whose
// key was changed is refused, with nothing written, not saved without it.
TEST_P(Saving, AChangedKeyIsRefusedNotDropped)
{
    auto mine = checkedItems();
    mine->moveTo(0);
    mine->edit();
    mine->fieldByName("ID").setFloat(77);
    mine->fieldByName("PRECO").setFloat(99);
    mine->post();
    try {
        mine->applyUpdates();
        FAIL() << "a changed key was saved";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("key"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(mine->updatesPending());
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 10.5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.ITEM WHERE ID = 77").toFloat(), 0);
    mine->cancelUpdates();

    // The key written again with the value it holds, as a float, is no change.
    mine->moveTo(0);
    mine->edit();
    mine->fieldByName("ID").setFloat(1);
    mine->fieldByName("PRECO").setFloat(12);
    mine->post();
    mine->applyUpdates();
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 12);
}

// Long texts read are kept once in the dataset's own storage and shared by
// the records of a row's change (as read, as written, as before an edit);
// those records are kept for the next change once a save has settled.
TEST_P(Saving, LongTextsAndReusedChangeRecordsCheckAndRestoreWhatWasRead)
{
    const std::string pernil = "Pernil suíno congelado cx 20kg";
    const std::string paleta = "Paleta suína resfriada, bandeja 1kg";
    db->execute("UPDATE KORVA_CST.ITEM SET NOME = '" + pernil + "' WHERE ID = 1");
    db->execute("UPDATE KORVA_CST.ITEM SET NOME = '" + paleta + "' WHERE ID = 2");
    auto mine = checkedItems();

    // Written twice in one transaction: the second modify finds the row by the
    // long name the first one wrote, and the first by the name as read.
    {
        Transaction t(*db);
        setPrice(*mine, 0, 20);
        mine->applyUpdates();
        mine->moveTo(0);
        mine->edit();
        mine->fieldByName("NOME").setText(pernil + " novo");
        mine->post();
        mine->applyUpdates();
        t.commit();
    }
    EXPECT_EQ(scalar("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = 1").toText(), pernil + " novo");
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 20);

    // Another row's change takes the settled row's record: cancelled, that
    // row comes back as read, and an edit given up leaves it so too.
    mine->moveTo(1);
    mine->edit();
    mine->fieldByName("NOME").setText("Paleta");
    mine->cancel();
    EXPECT_EQ(mine->fieldByName("NOME").asText(), paleta);
    setPrice(*mine, 1, 8);
    EXPECT_EQ(mine->fieldByName("NOME").oldValue(), Value(paleta));
    mine->cancelUpdates();
    mine->moveTo(1);
    EXPECT_EQ(mine->fieldByName("NOME").asText(), paleta);
    EXPECT_FALSE(mine->updatesPending());

    // And saved after all, checked against the long name as read.
    setPrice(*mine, 1, 9);
    mine->applyUpdates();
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 2").toFloat(), 9);
    setPrice(*mine, 0, 21);
    mine->applyUpdates();
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 21);
}

TEST_P(Saving, RefreshingARecordReadsItAsStored)
{
    auto q = items();
    auto other = otherSession();
    Query filtered(*db);
    filtered.sql().setText("SELECT ID, NOME, PRECO FROM KORVA_CST.ITEM WHERE PRECO > :minimo ORDER BY ID");
    filtered.param("minimo").setFloat(1);
    filtered.open();
    ASSERT_EQ(filtered.recordCount(), 2);
    other->execute("UPDATE KORVA_CST.ITEM SET PRECO = 23, NOME = 'Lombo Suíno' WHERE ID = 3");
    filtered.moveTo(1);
    filtered.refreshRecord("id");
    EXPECT_EQ(filtered.fieldByName("NOME").asText(), "Lombo Suíno");
    EXPECT_EQ(filtered.fieldByName("PRECO").asFloat(), 23);

    // A row deleted meanwhile leaves the dataset, reported as changed by another user.
    other->execute("DELETE FROM KORVA_CST.ITEM WHERE ID = 1");
    filtered.moveTo(0);
    EXPECT_THROW(filtered.refreshRecord("ID"), RowChangedError);
    EXPECT_EQ(filtered.recordCount(), 1);
    EXPECT_EQ(filtered.fieldByName("ID").asFloat(), 3);

    // A row with changes waiting is not read over them.
    q->moveTo(1);
    q->edit();
    q->fieldByName("NOME").setText("Paleta Suína");
    q->post();
    EXPECT_THROW(q->refreshRecord("ID"), Error);
    EXPECT_EQ(q->fieldByName("NOME").asText(), "Paleta Suína");
}

}  // namespace
