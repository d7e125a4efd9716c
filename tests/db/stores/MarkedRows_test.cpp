// A mark that changes no row, told apart by counting the rows it names: there holding the mark
// already, gone, or not countable (a failure, shown as every failed statement is).
#include "stores/MarkedRows.h"

#include "Idb.h"
#include "support/ModuleFixture.h"

using namespace htsys;

namespace {

class MarkedRowsTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run("create table marked_rows(id int primary key,flag int,"
                                  "note varchar(20));"
                                  "insert into marked_rows values(1,1,'a'),(2,0,'b');"
                                  "create table mark_notes(id int primary key,note varchar(20));"
                                  "insert into mark_notes values(1,'a')"));
    }
};

} // namespace

TEST_F(MarkedRowsTest, AMarkThatChangedNoRowSaysWhetherItsRowIsThere)
{
    const stores::Mark flag{"marked_rows", "flag=1", "id=:id"};
    const struct
    {
        const char *name;
        stores::Mark mark;
        int id;
        int outcome;
    } cases[] = {
        {"an unmarked row", flag, 2, 0},
        {"a row holding the mark", flag, 1, stores::AlreadyMarked},
        {"a row that is gone", flag, 3, stores::NothingMarked},
        // What the mark writes is read from another table.
        {"a row holding a mark read elsewhere",
         {"marked_rows", "note=(select n.note from mark_notes n where n.id=1)", "id=:id"},
         1,
         stores::AlreadyMarked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db::Query query(main());
        EXPECT_EQ(stores::markRows(query, c.mark, {{":id", c.id}}), c.outcome);
        EXPECT_TRUE(dialogs->dialogs().isEmpty());
    }
}

// Rows that cannot be counted say nothing of the row: the mark failed, and the operator sees why.
TEST_F(MarkedRowsTest, AMarkWhoseRowsCannotBeCountedFailsAndShowsWhy)
{
    dialogs->acceptMessages();
    db::Query query(main());
    const db::Bindings values{{":id", 3}};
    const int result
        = Idb::instance().Exec(query, "update marked_rows set flag=1 where id=:id", values);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(query.rowsAffected(), 0);
    // Its count reads a table that is not there.
    EXPECT_EQ(stores::markedOrHeld(query, result, {"missing_rows", "flag=1", "id=:id"}, values),
              -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
    EXPECT_TRUE(dialogs->messages()[0].contains("missing_rows"))
        << dialogs->messages()[0].toStdString();
}
