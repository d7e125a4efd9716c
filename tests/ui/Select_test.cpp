/*
 * Tests TSelect, which runs a screen's query in the background and binds the screen's grid to it.
 * Each test builds a Screen whose query and grid share one widget as parent, then creates a
 * TSelect for them and starts it. The tests then wait on the event loop until `bound` fires or the
 * thread's QPointer becomes null. A successful run must open the query on a connection other than
 * the main one, keep the driver's field types and bind the grid. Deleting the screen, stopping
 * early or a failing statement must bind nothing, and a failure must show one message naming the
 * cause, but only while its screen still exists.
 */
#include "Idb.h"
#include "Select.h"
#include "support/ModuleFixture.h"
#include "widgets/MemTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

using namespace htsys;

namespace {

// A screen with a query and a grid, as the catalogue matching screen has.
struct Screen : QWidget
{
    // Both members are parented to the screen, so deleting the screen also destroys the query and
    // the grid, as the destroyed-screen tests require.
    explicit Screen(db::Connection *connection)
        : query(new db::Query(connection, this))
        , grid(new ui::DataGrid(this))
    {}
    db::Query *query;
    ui::DataGrid *grid;
};

// Spins the event loop in 20 ms slices until done() holds or ms elapses, then checks done() once
// more so a condition met in the last slice still counts.
template<typename Done>
bool waitFor(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

class Select : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        test::ModuleTest::SetUp();
        // The module is connected only when the base setup raised no fatal failure.
        if (!HasFatalFailure())
            connectModule();
    }
    // Reads the main connection's id, so a test can show that the thread's query reports a
    // different one.
    QString mainConnectionId()
    {
        db::Query q(main());
        Idb::instance().Open(q, QStringLiteral("select connection_id() as id"));
        return q.field(QStringLiteral("id")).asString();
    }
};

TEST_F(Select, OpensOnItsOwnConnectionAndBindsTheGrid)
{
    const QString ownId = mainConnectionId();
    Screen screen(main());
    screen.query->setSql(QStringLiteral(
        "select connection_id() as id, 'x' as name, cast(1.10 as decimal(5,2)) as je"));
    QPointer<TSelect> thread = TSelect::Create(screen.query, screen.grid);
    bool bound = false;
    QObject::connect(thread, &TSelect::bound, [&] { bound = true; });
    thread->start();

    ASSERT_TRUE(waitFor([&] { return bound; }));
    EXPECT_EQ(screen.grid->query(), screen.query);
    ASSERT_TRUE(screen.query->isOpen());
    ASSERT_EQ(screen.query->recordCount(), 1);
    // A different id proves the statement ran on a connection of its own rather than on main().
    EXPECT_NE(screen.query->field(QStringLiteral("id")).asString(), ownId);
    EXPECT_EQ(screen.grid->cellText(0, screen.grid->columnOfField(QStringLiteral("name"))),
              QStringLiteral("x"));
    // The driver's field types come along: the decimal stays a number column.
    EXPECT_EQ(ui::fieldTypeOf(*screen.query, 2), ui::FieldType::Float);
    EXPECT_EQ(ui::fieldTypeOf(*screen.query, 1), ui::FieldType::String);
    // The thread frees itself when done.
    EXPECT_TRUE(waitFor([&] { return thread.isNull(); }));
}

TEST_F(Select, ScreenDestroyedWhileTheQueryRuns)
{
    auto *screen = new Screen(main());
    screen->query->setSql(QStringLiteral("select sleep(0.5) as s"));
    QPointer<TSelect> thread = TSelect::Create(screen->query, screen->grid);
    bool bound = false;
    QObject::connect(thread, &TSelect::bound, [&] { bound = true; });
    thread->start();
    // The screen goes away while sleep(0.5) is still running; the thread must still end and never
    // emit bound.
    delete screen;

    EXPECT_TRUE(waitFor([&] { return thread.isNull(); }));
    EXPECT_FALSE(bound);
}

TEST_F(Select, StoppedThreadBindsNothing)
{
    Screen screen(main());
    screen.query->setSql(QStringLiteral("select sleep(0.3) as s"));
    QPointer<TSelect> thread = TSelect::Create(screen.query, screen.grid);
    thread->start();
    // Stopped immediately, before the 0.3 s sleep can finish, so the query must stay closed.
    thread->stop();
    EXPECT_TRUE(waitFor([&] { return thread.isNull(); }));
    EXPECT_FALSE(screen.query->isOpen());
}

TEST_F(Select, FailingStatementLeavesTheGridAloneAndSaysWhy)
{
    Screen screen(main());
    screen.query->setSql(QStringLiteral("select * from no_such_table"));
    QPointer<TSelect> thread = TSelect::Create(screen.query, screen.grid);
    dialogs->answer(1);
    thread->start();
    EXPECT_TRUE(waitFor([&] { return thread.isNull(); }));
    EXPECT_FALSE(screen.query->isOpen());
    EXPECT_EQ(screen.grid->query(), nullptr);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains(QStringLiteral("no_such_table")));

    // A screen closed meanwhile is told nothing.
    dialogs->clear();
    auto *gone = new Screen(main());
    gone->query->setSql(QStringLiteral("select sleep(0.3) from no_such_table"));
    thread = TSelect::Create(gone->query, gone->grid);
    thread->start();
    // The screen is deleted before the thread can report the failure, so no dialog may appear.
    delete gone;
    EXPECT_TRUE(waitFor([&] { return thread.isNull(); }));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
