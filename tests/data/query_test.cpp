/*
 * Exercises Query, its update object and Transaction against each backend, starting from the three
 * items the fixture stores. A Query holds its rows in memory: edit, insert or append opens a
 * record, post settles it, and with cached updates the database sees nothing until applyUpdates.
 * Tests therefore check both sides, the rows held through the query and the rows stored through
 * scalar(). Where another user is needed, a statement run directly on db changes a row behind the
 * query's back. Each test gets a fresh fixture, so none depends on the order they run in.
 */
#include <functional>

#include "data/error.h"
#include "db_fixture.h"

using namespace korva::data;
using korva::test::DbTest;

// This covers the tests written on DbTest itself; a fixture derived from it is a suite of its own
// and needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Backends, DbTest, ::testing::ValuesIn(korva::test::backends()), korva::test::BackendName());

namespace {

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 127, hence the cast first.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads by row index, so the query's cursor stays where the test left it. Column 0 must be the
// numeric key.
std::vector<double> ids(Query &q)
{
    std::vector<double> r;
    for (int i = 0; i < q.recordCount(); ++i) r.push_back(q.valueAt(i, 0).toFloat());
    return r;
}

}  // namespace

TEST_P(DbTest, FieldsByNameAndTypes)
{
    auto q = items();
    EXPECT_EQ(q->fieldCount(), 5);
    // Comparing addresses shows that lookup ignores case and yields the same field object as the
    // index does, not an equal copy.
    EXPECT_EQ(&q->fieldByName("nome"), &q->field(1));
    EXPECT_EQ(q->fieldByName("PRECO").type(), FieldType::Float);
    EXPECT_EQ(q->fieldByName("DATA").type(), FieldType::DateTime);
    EXPECT_EQ(q->fieldByName("NOME").type(), FieldType::Text);
    EXPECT_TRUE(q->fieldByName("FOTO").isBlob());
    EXPECT_EQ(q->fieldByName("DATA").asDateTime(), DateTime::fromDate(2024, 1, 31));
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 1);
    try {
        q->fieldByName("PRECO_MEDIO");
        FAIL() << "no error for a missing field";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("PRECO_MEDIO"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Q_Item"), std::string::npos);
    }
    q->next();
    EXPECT_TRUE(q->fieldByName("PRECO").isNull());
    // A null number reads as 0, so isNull is what tells it from a stored zero.
    EXPECT_EQ(q->fieldByName("PRECO").asFloat(), 0);

    // An expression column takes the type of its values.
    Query e(*db);
    e.sql().setText("SELECT COUNT(*) N, MAX(NOME) M, " + db->dialect().serverClock() + " \"Data\" FROM KORVA_CST.ITEM");
    e.open();
    EXPECT_EQ(e.fieldByName("N").type(), FieldType::Float);
    EXPECT_EQ(e.fieldByName("N").asFloat(), 3);
    EXPECT_EQ(e.fieldByName("M").asText(), "Pernil");
    // A hundredth of a day is about 14 minutes, which leaves room for the server's clock and the
    // local one to differ.
    EXPECT_NEAR(e.fieldByName("Data").asDateTime().days, DateTime::now().days, 0.01);
}

TEST_P(DbTest, NavigationLocateAndBookmarks)
{
    auto q = items();
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    q->next();
    q->next();
    EXPECT_EQ(q->fieldByName("NOME").asText(), "Lombo");
    // Stepping past the last row sets eof but leaves recNo on row 2. The three steps back that
    // follow are one more than the rows before it, so they end with bof set and recNo at 0.
    q->next();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recNo(), 2);
    q->prior();
    q->prior();
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), 0);

    EXPECT_TRUE(q->locate("nome", {"LOMBO"}, LocateCaseInsensitive));
    EXPECT_EQ(q->fieldByName("ID").asFloat(), 3);
    EXPECT_FALSE(q->locate("NOME", {"LOMBO"}));
    EXPECT_EQ(q->recNo(), 2) << "a failed locate keeps the cursor";
    EXPECT_TRUE(q->locate("NOME", {"Pal"}, LocatePartialKey));
    EXPECT_EQ(q->recNo(), 1);
    // Names joined by semicolons pair with the values in order, and a null value matches a null
    // field: row 2 has no PRECO. The next call shows the text "3" matching a numeric key.
    EXPECT_TRUE(q->locate("ID;PRECO", {Value(2.0), Value()}));
    EXPECT_TRUE(q->locate("ID", {"3"}));

    // A bookmark follows the row, not its position: Lombo is at row 2 when marked and at row 1
    // once the first row is removed. When the marked row itself is removed, the bookmark turns
    // invalid and going to it throws.
    const Bookmark b = q->bookmark();
    q->first();
    q->remove();  // the rows shift; the bookmark still finds its row
    q->gotoBookmark(b);
    EXPECT_EQ(q->fieldByName("NOME").asText(), "Lombo");
    q->first();
    const Bookmark gone = q->bookmark();
    q->remove();
    EXPECT_FALSE(q->bookmarkValid(gone));
    EXPECT_THROW(q->gotoBookmark(gone), Error);
}

TEST_P(DbTest, ParametersShareOneValuePerName)
{
    Query q(*db);
    // :id and :ID are one parameter, and the ':id' inside quotes is plain text. With the value 2
    // the first condition finds ID 2 and the second, ID > 2.5, finds ID 3.
    q.sql().add("SELECT ID FROM KORVA_CST.ITEM WHERE ID = :id OR (ID > :ID + 0.5 AND NOME <> ':id')");
    q.param("Id").setFloat(2);
    q.open();
    EXPECT_EQ(ids(q), (std::vector<double>{2, 3}));
    EXPECT_EQ(q.params().size(), 1u);

    // Changing the statement closes the query and keeps values of names that stay.
    q.sql().add("AND NOME LIKE :nome");
    EXPECT_FALSE(q.isOpen());
    EXPECT_THROW(q.open(), Error) << "a parameter never set";
    // The value 2 given to id before the text changed is still in force, so the rows are again 2
    // and 3, and P% keeps Paleta alone.
    q.param("NOME").setText("P%");
    q.open();
    EXPECT_EQ(ids(q), (std::vector<double>{2}));
    EXPECT_THROW(q.param("inexistente"), Error);

    Query positional(*db);
    positional.sql().setText("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = :1");
    positional.param("1").setText("3");
    positional.open();
    EXPECT_EQ(positional.field(0).asText(), "Lombo");
}

TEST_P(DbTest, EditingStatesAndEvents)
{
    auto q = items();
    std::vector<std::string> events;
    q->afterInsert = [&](Query &x) {
        events.push_back("afterInsert");
        // A field written inside afterInsert does not mark the record as modified, so a default
        // key alone does not count as the user's input.
        x.fieldByName("ID").setFloat(10);
    };
    q->beforePost = [&](Query &x) {
        events.push_back("beforePost");
        if (x.fieldByName("NOME").isNull()) throw Error("nome obrigatorio");
    };
    q->afterPost = [&](Query &) { events.push_back("afterPost"); };
    q->afterDelete = [&](Query &) { events.push_back("afterDelete"); };

    q->append();
    EXPECT_EQ(q->state(), DatasetState::Insert);
    EXPECT_FALSE(q->modified()) << "the key given by the dataset is no change of the user's";
    // NOME is still null here, so beforePost throws and stops the post. This is the first of the
    // two beforePost entries in the event list below.
    EXPECT_THROW(q->post(), Error);
    EXPECT_EQ(q->state(), DatasetState::Insert) << "a refused post keeps the record in insert state";
    q->fieldByName("NOME").setText("Costela");
    EXPECT_TRUE(q->modified());
    q->fieldByName("PRECO").setText("12.75");
    // Text given to a numeric field is converted when it is set, so the value compares equal to a
    // number and text that is no number throws at once rather than at post.
    EXPECT_EQ(q->fieldByName("PRECO").value(), Value(12.75));
    EXPECT_THROW(q->fieldByName("PRECO").setText("doze"), ConversionError);
    q->post();
    EXPECT_EQ(q->state(), DatasetState::Browse);
    EXPECT_EQ(q->recordCount(), 4);

    q->first();
    q->edit();
    q->fieldByName("NOME").setText("Pernil Suíno");
    EXPECT_EQ(q->fieldByName("NOME").oldValue(), Value("Pernil"));
    EXPECT_EQ(q->fieldByName("NOME").newValue(), Value("Pernil Suíno"));
    q->fieldByName("DATA").setText("");
    EXPECT_TRUE(q->fieldByName("DATA").isNull()) << "empty text is stored as null";
    q->cancel();
    EXPECT_EQ(q->fieldByName("NOME").asText(), "Pernil");
    EXPECT_FALSE(q->fieldByName("DATA").isNull());

    q->insert();
    q->cancel();
    EXPECT_EQ(q->recordCount(), 4);
    q->remove();
    // The trace runs: append, the refused post, the accepted post with its two events, insert,
    // remove. Neither cancel adds an entry, nor does the edit that was cancelled.
    EXPECT_EQ((std::vector<std::string>{"afterInsert", "beforePost", "beforePost", "afterPost", "afterInsert",
                                        "afterDelete"}),
              events);

    // Moving away from an edited row posts it.
    q->first();
    q->edit();
    q->fieldByName("PRECO").setFloat(99);
    // PRECO was changed, so next posts the record before it moves; the value is then found at row
    // 0 with the state back to browse.
    q->next();
    EXPECT_EQ(q->state(), DatasetState::Browse);
    EXPECT_EQ(q->valueAt(0, 2), Value(99.0));

    EXPECT_THROW(q->fieldByName("PRECO").setFloat(1), Error) << "writing in browse state";
    Query readOnly(*db);
    readOnly.sql().setText("SELECT * FROM KORVA_CST.ITEM");
    readOnly.open();
    // This query has neither an update object nor cached updates, so there is no way to write a
    // change back and edit is refused.
    EXPECT_THROW(readOnly.edit(), Error);
}

TEST_P(DbTest, BlobModifiedFlag)
{
    auto q = items();
    q->last();
    EXPECT_EQ(q->fieldByName("FOTO").value().toBlob(), (Blob{1, 2}));
    q->edit();
    // Entering edit does not raise the flag; assigning a value to the field does.
    EXPECT_FALSE(q->fieldByName("FOTO").blobModified());
    q->fieldByName("FOTO").setValue(Blob{9, 9, 9});
    EXPECT_TRUE(q->fieldByName("FOTO").blobModified());
    q->post();
    q->applyUpdates();
    EXPECT_EQ(scalar("SELECT length(FOTO) FROM KORVA_CST.ITEM WHERE ID = 3").toFloat(), 3);
}

TEST_P(DbTest, CachedUpdatesApplyCommitAndCancel)
{
    auto q = items();
    // One change of each kind is queued: ID 1 modified, ID 2 removed, ID 4 added. applyUpdates
    // then has to run all three statements of the update object.
    q->first();
    q->edit();
    q->fieldByName("PRECO").setFloat(11);
    q->post();
    q->next();
    q->remove();
    q->append();
    q->fieldByName("ID").setFloat(4);
    q->fieldByName("NOME").setText("Costela");
    q->fieldByName("DATA").setDateTime(DateTime::fromDate(2024, 12, 1));
    q->post();
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.ITEM").toFloat(), 3) << "nothing written before apply";

    {
        Transaction t(*db);
        q->applyUpdates();
        // Without this commit the guard would roll back at the end of the block, and the reads
        // below would find the old rows.
        t.commit();
    }
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 11);
    EXPECT_TRUE(scalar("SELECT ID FROM KORVA_CST.ITEM WHERE ID = 2").isNull());
    EXPECT_EQ(scalar("SELECT DATA FROM KORVA_CST.ITEM WHERE ID = 4").toText(), "2024-12-01");
    EXPECT_TRUE(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 4").isNull());

    // Cancelling brings back what was read: changed values, removed rows, no new rows.
    q->first();
    q->edit();
    q->fieldByName("NOME").setText("Outro");
    q->post();
    q->last();
    q->remove();
    q->append();
    q->fieldByName("ID").setFloat(5);
    q->fieldByName("NOME").setText("Novo");
    q->post();
    // The rows return to their state after the last apply, not after the first opening, which is
    // why ID 4 is back and ID 2 is not.
    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(ids(*q), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(q->valueAt(0, 1), Value("Pernil"));

    // A key changed in the cache is found by the value read.
    q->first();
    q->edit();
    // The update binds 100 to :ID and 1 to :OLD_ID, so its WHERE clause still finds the stored
    // row.
    q->fieldByName("ID").setFloat(100);
    q->post();
    q->applyUpdates();
    EXPECT_EQ(scalar("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = 100").toText(), "Pernil");
}

TEST_P(DbTest, FailedApplyLeavesCachePendingAndDatabaseUnchanged)
{
    auto q = items();
    q->first();
    q->edit();
    q->fieldByName("PRECO").setFloat(1);  // applied first, then undone by the rollback
    q->post();
    q->next();
    q->edit();
    q->fieldByName("PRECO").setFloat(2);
    q->post();
    db->execute("DELETE FROM KORVA_CST.ITEM WHERE ID = 2");  // another user

    {
        // The guard is declared outside the try, so it outlives the handler and rolls back when
        // the block ends without a commit. That undoes the PRECO of 1 already written for the
        // first row, and both edits stay pending for another attempt.
        Transaction t(*db);
        try {
            q->applyUpdates();
            FAIL() << "a modify that found no row succeeded";
        } catch (const RowChangedError &e) {
            EXPECT_STREQ(e.what(), "the row was changed or deleted by another user");
        }
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 10.5);

    // A delete of a vanished row is refused the same way.
    auto d = items();
    db->execute("DELETE FROM KORVA_CST.ITEM WHERE ID = 3");
    d->last();
    d->remove();
    EXPECT_THROW(d->applyUpdates(), RowChangedError);

    // So is a constraint the database enforces, with the server's text.
    auto n = items();
    n->first();
    n->edit();
    n->fieldByName("NOME").clear();
    n->post();
    try {
        n->applyUpdates();
        FAIL();
    } catch (const DatabaseError &e) {
        // Backends word and capitalize this message differently, so the test lowers it and looks
        // just for "null".
        EXPECT_NE(lower(e.what()).find("null"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(n->updatesPending());
}

TEST_P(DbTest, ImmediateWritesWithoutCache)
{
    // With caching off, post and remove write to the database themselves, and applyUpdates is not
    // called in this test.
    auto q = items(false);
    q->first();
    q->edit();
    q->fieldByName("PRECO").setFloat(7);
    q->post();
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 7);
    EXPECT_FALSE(q->updatesPending());

    q->append();
    q->fieldByName("ID").setFloat(1);  // duplicate key
    q->fieldByName("NOME").setText("Duplicado");
    EXPECT_THROW(q->post(), DatabaseError);
    EXPECT_EQ(q->state(), DatasetState::Insert) << "a failed write keeps the record being edited";
    // The record refused for its duplicate key is still open, so correcting the key and posting
    // again is enough; NOME keeps the text typed before.
    q->fieldByName("ID").setFloat(9);
    q->post();
    EXPECT_EQ(scalar("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = 9").toText(), "Duplicado");

    q->remove();
    EXPECT_TRUE(scalar("SELECT NOME FROM KORVA_CST.ITEM WHERE ID = 9").isNull());
    db->execute("DELETE FROM KORVA_CST.ITEM WHERE ID = 1");
    q->first();
    q->edit();
    q->fieldByName("PRECO").setFloat(8);
    EXPECT_THROW(q->post(), RowChangedError);
}

TEST_P(DbTest, StatementFaults)
{
    Query q(*db);
    q.sql().setText("SELECT * FROM KORVA_CST.NAO_EXISTE");
    try {
        q.open();
        FAIL();
    } catch (const DatabaseError &e) {
        // PostgreSQL folds unquoted names to lower case, so the table's name is compared in lower
        // case.
        EXPECT_NE(lower(e.what()).find("nao_existe"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.isOpen());

    // A second statement in the text is refused and never runs.
    q.sql().setText("SELECT 1 FROM dual_x; DROP TABLE KORVA_CST.ITEM");
    EXPECT_THROW(q.open(), Error);
    q.sql().setText("UPDATE KORVA_CST.ITEM SET PRECO = 0; DROP TABLE KORVA_CST.ITEM");
    EXPECT_THROW(q.execute(), Error);
    // A count of 0 shows that the first statement of the refused text did not run either, and that
    // the table was not dropped, since the read itself succeeds.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_CST.ITEM WHERE PRECO = 0").toFloat(), 0);
    // A closing semicolon followed by a comment is not a second statement. execute returns the
    // number of rows changed.
    q.sql().setText("UPDATE KORVA_CST.ITEM SET PRECO = 1 WHERE ID = 1; -- done\n");
    EXPECT_EQ(q.execute(), 1);

    Query empty(*db);
    EXPECT_THROW(empty.open(), Error);
    empty.sql().setText("-- nothing");
    EXPECT_THROW(empty.execute(), Error);
}

TEST_P(DbTest, TransactionGuardRollsBack)
{
    {
        Transaction t(*db);
        // The refused second start leaves the open transaction usable: the two writes below still
        // belong to it and are undone together, though they touch different schemas.
        EXPECT_THROW(db->startTransaction(), Error) << "one transaction at a time";
        db->execute("INSERT INTO KORVA_FIS.LOG VALUES (1, 'a')");
        db->execute("UPDATE KORVA_CST.ITEM SET PRECO = 0");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM KORVA_FIS.LOG").toFloat(), 0);
    EXPECT_EQ(scalar("SELECT PRECO FROM KORVA_CST.ITEM WHERE ID = 1").toFloat(), 10.5);
    // The guard has already ended its transaction, so there is nothing left to commit.
    EXPECT_THROW(db->commit(), Error);
}

TEST_P(DbTest, ListenerIsToldWhatChanged)
{
    auto q = items();
    std::vector<std::string> seen;
    // The listener is set after items() has opened the query, so the opening itself is not in the
    // list.
    q->listener = [&](Query &, const DatasetEvent &e) {
        // The event kind is the index into this array, so the names must stay in the order of the
        // kind values.
        static const char *names[] = {"reset", "changed", "inserted", "removed", "moved", "state", "update"};
        seen.push_back(std::string(names[e.kind]) + ":" + std::to_string(e.row) +
                       (e.column >= 0 ? "." + std::to_string(e.column) : ""));
    };
    q->next();
    q->edit();
    q->fieldByName("PRECO").setFloat(3);
    q->post();
    q->append();
    q->cancel();
    q->first();
    q->remove();
    q->close();
    // Entries read kind:row, with the column added when a single field changed: changed:1.2 is
    // PRECO in row 1. The post gives update, changed and state. Cancelling the appended row 3
    // gives removed:3, and the cursor falls back to row 2, hence state:2.
    EXPECT_EQ(seen, (std::vector<std::string>{"moved:1", "state:1", "changed:1.2", "update:1", "changed:1", "state:1",
                                              "inserted:3", "state:3", "removed:3", "state:2", "moved:0",
                                              "removed:0", "moved:0", "reset:-1"}));
}

TEST_P(DbTest, ValuesReadOutliveTheQuery)
{
    db->execute("UPDATE KORVA_CST.ITEM SET NOME = 'PERNIL SUINO CONGELADO CX 20KG' WHERE ID = 1");
    // One value is copied straight from a field, the other passes through a temporary and a move.
    // Both must keep their text after the query is closed, reopened, edited and destroyed.
    Value kept, moved;
    {
        auto q = items();
        kept = q->fieldByName("NOME").value();
        Value tmp = q->valueAt(0, 1);
        moved = std::move(tmp);
        q->close();
        q->open();  // the storage of the first opening is reused
        q->edit();
        q->fieldByName("NOME").setText("OUTRO NOME BEM MAIS LONGO QUE O PRIMEIRO");
    }
    EXPECT_EQ(kept.toText(), "PERNIL SUINO CONGELADO CX 20KG");
    EXPECT_EQ(moved, Value("PERNIL SUINO CONGELADO CX 20KG"));
}

TEST_P(DbTest, MovingAwayFromAnUntouchedNewRowLandsOnTheRowAskedFor)
{
    auto q = items();
    q->first();
    q->insert();  // at row 0; the rows below shift down by one
    q->moveTo(2);  // the row shown at 2 is ID 2; settling drops the new row
    EXPECT_EQ(q->state(), DatasetState::Browse);
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_EQ(q->fieldByName("ID").asFloat(), 2);
    // The cursor is on ID 2, so the rows now read 1, new, 2, 3 and index 3 is ID 3. Dropping the
    // untouched row shifts it to index 2, the recNo expected below.
    q->insert();
    q->moveTo(3);  // the last row, ID 3
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(q->fieldByName("ID").asFloat(), 3);
    q->insert();
    const Bookmark fresh = q->bookmark();
    q->last();
    EXPECT_THROW(q->gotoBookmark(fresh), Error) << "the dropped new row is gone";
}

// A text longer than its column is refused by the database; the error names
// the field and the limit, and the row shows again what the database holds:
// the value typed is given up, the row's other changes wait as they were.
TEST_P(DbTest, ATextLongerThanItsColumnIsNamedAndGivenUp)
{
    // SQLite holds text of any length: the ERP's tables refuse it by a check.
    db->execute(ddl("CREATE TABLE KORVA_CST.NOTA (ID NUMBER PRIMARY KEY, TEXTO VARCHAR2(10) "
                    "CHECK (length(TEXTO) <= 10), VALOR NUMBER)"));
    db->execute("INSERT INTO KORVA_CST.NOTA (ID, TEXTO, VALOR) VALUES (1, 'curto', 1)");
    UpdateSql u;
    // EXPR is selected by the query but is not in this column list, since a computed column cannot
    // be written back.
    u.forTable("KORVA_CST.NOTA", {"ID"}, {"ID", "TEXTO", "VALOR"});
    auto nota = [&](bool cached) {
        auto q = std::make_unique<Query>(*db);
        q->sql().setText("SELECT ID, TEXTO, VALOR, TEXTO || '!' EXPR FROM KORVA_CST.NOTA");
        q->setCachedUpdates(cached);
        q->setUpdateObject(&u);
        q->open();
        return q;
    };
    auto q = nota(true);
    EXPECT_EQ(q->fieldByName("TEXTO").size(), 10);
    EXPECT_EQ(q->fieldByName("VALOR").size(), 0);
    EXPECT_EQ(q->fieldByName("EXPR").size(), 0) << "an expression has no declared size";
    EXPECT_EQ(items()->fieldByName("NOME").size(), 40);
    q->fieldByName("TEXTO").setDisplayLabel("Texto");

    // The limit counts characters, not bytes.
    const std::string ten = "çãçãçãçãçã";
    q->edit();
    q->fieldByName("TEXTO").setText(ten);
    q->post();
    q->applyUpdates();
    EXPECT_EQ(scalar("SELECT TEXTO FROM KORVA_CST.NOTA").toText(), ten);

    // Answers true for a length error alone; any other exception passes through and fails the
    // test. The label checked is the display label set above, not the column name.
    const auto refused = [&](const std::function<void()> &write) {
        try {
            write();
        } catch (const ValueTooLongError &e) {
            EXPECT_EQ(e.label(), "Texto");
            EXPECT_EQ(e.limit(), 10);
            return true;
        }
        return false;
    };
    q->edit();
    // "onze letras" is 11 characters with its space, one over the limit.
    q->fieldByName("TEXTO").setText("onze letras");
    q->post();
    EXPECT_TRUE(refused([&] { q->applyUpdates(); }));
    EXPECT_EQ(q->fieldByName("TEXTO").asText(), ten);
    EXPECT_FALSE(q->updatesPending()) << "nothing else was changed";

    q->edit();
    q->fieldByName("TEXTO").setText("onze letras");
    q->fieldByName("VALOR").setFloat(2);
    q->post();
    EXPECT_TRUE(refused([&] { q->applyUpdates(); }));
    EXPECT_EQ(q->fieldByName("TEXTO").asText(), ten);
    EXPECT_TRUE(q->updatesPending()) << "the other change waits";
    // The first apply gave up TEXTO but kept VALOR queued, so this second apply has just the 2 to
    // write and succeeds.
    q->applyUpdates();
    EXPECT_EQ(scalar("SELECT VALOR FROM KORVA_CST.NOTA").toFloat(), 2);

    // Written at once: the record stays in edit, with the value it had.
    auto now = nota(false);
    now->edit();
    now->fieldByName("TEXTO").setText("onze letras");
    EXPECT_THROW(now->post(), ValueTooLongError);
    EXPECT_EQ(now->state(), DatasetState::Edit);
    EXPECT_EQ(now->fieldByName("TEXTO").asText(), ten);
    // Another refusal is not taken for one of length.
    now->cancel();
    now->append();
    now->fieldByName("ID").setFloat(1);
    now->fieldByName("TEXTO").setText("curto");
    try {
        now->post();
        FAIL() << "a duplicate key was written";
    } catch (const ValueTooLongError &) {
        // Handlers are tried in order, so the length error has to be caught ahead of
        // DatabaseError. The duplicate key should reach the empty handler after this one, which
        // lets the test pass.
        FAIL() << "a duplicate key taken for a long text";
    } catch (const DatabaseError &) {
    }
}

TEST_P(DbTest, ARowLimitReadsTheFirstRowsAndMoreOnDemand)
{
    // Ten more rows make 13 in all, enough for the limit of 2 to be passed more than once.
    for (int id = 4; id <= 13; ++id)
        db->execute("INSERT INTO KORVA_CST.ITEM (ID, NOME) VALUES (" + std::to_string(id) + ", 'Item " +
                    std::to_string(id) + "')");
    Query q(*db);
    q.setRowLimit(2);
    q.sql().setText("SELECT ID, NOME FROM KORVA_CST.ITEM ORDER BY ID");
    std::vector<std::string> seen;
    q.listener = [&](Query &, const DatasetEvent &e) {
        if (e.kind == DatasetEvent::RowsAppended) seen.push_back("appended:" + std::to_string(e.row));
        if (e.kind == DatasetEvent::Reset) seen.push_back("reset");
    };
    const auto ids = [&q] {
        std::vector<int> out;
        for (int r = 0; r < q.recordCount(); ++r) out.push_back(static_cast<int>(q.valueAt(r, 0).toFloat()));
        return out;
    };
    q.open();
    EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(q.hasMoreRows());

    // The rows held are still the first: the next ones come after them, the
    // cursor stays, and the last row read is no longer the end.
    q.last();
    ASSERT_TRUE(q.eof());
    seen.clear();
    // The limit of 2 is not a fixed page size: this call brings the rows held to 8. One event
    // reports them all, with the index of the first new row.
    ASSERT_TRUE(q.fetchMoreRows());
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(seen, (std::vector<std::string>{"appended:2"}));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.eof());

    // Another session removed a row already shown: the rows are read again whole,
    // none skipped, the cursor on its row number.
    db->execute("DELETE FROM KORVA_CST.ITEM WHERE ID = 2");
    // Row 5 is ID 6 here. With ID 2 gone from the database, the reread list is 1, 3, 4, 5, 6, 7
    // and onward, so the same row number then shows ID 7.
    q.moveTo(5);
    seen.clear();
    ASSERT_TRUE(q.fetchMoreRows());
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "reset");
    // Appending after the rows held would have left the deleted ID 2 on show, so the change is
    // reported as a reset and not as appended rows.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "appended:2"), 0);
    EXPECT_EQ(q.recNo(), 5);
    EXPECT_FALSE(q.hasMoreRows());
    EXPECT_FALSE(q.fetchMoreRows());

    // A list exactly as long as the limit: one more reading finds nothing further.
    q.setRowLimit(12);
    q.close();
    q.open();
    // The opening filled its limit exactly, so the query cannot yet tell that the 12 rows are all
    // there are.
    EXPECT_TRUE(q.hasMoreRows());
    seen.clear();
    // True here means that a reading was made, not that rows arrived: the count stays 12 and no
    // event is raised. A caller should look at hasMoreRows afterwards.
    EXPECT_TRUE(q.fetchMoreRows());
    EXPECT_EQ(q.recordCount(), 12);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(q.hasMoreRows());

    // Without a limit every row is read at once.
    q.setRowLimit(0);
    // The limit is changed on an open query, so it is closed and opened again to read under the
    // new setting.
    q.close();
    q.open();
    EXPECT_EQ(q.recordCount(), 12);
    EXPECT_FALSE(q.hasMoreRows());
}
