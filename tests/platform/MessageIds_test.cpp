// Message ids: the per-second counter in the host database, shared by every workstation.
#include "MessageIds.h"

#include "Gbk.h"
#include "PlatformLog.h"
#include "stores/MessageIdStore.h"
#include "support/ModuleFixture.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTime>

#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using namespace htsys;

namespace {

// Checks the form of each id and that none repeats; returns the number checked.
void expectWellFormedAndUnique(const QStringList &ids, const QString &code)
{
    const QRegularExpression form("^" + code + "(\\d{14})(\\d{4})$");
    QSet<QString> seen;
    for (const QString &id : ids) {
        const auto m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        const int suffix = m.captured(2).toInt();
        ASSERT_GE(suffix, 100) << id.toStdString();
        ASSERT_LE(suffix, 1000) << id.toStdString();
        ASSERT_TRUE(QDateTime::fromString(m.captured(1), "yyyyMMddHHmmss").isValid());
        ASSERT_FALSE(seen.contains(id)) << "repeated " << id.toStdString();
        seen.insert(id);
    }
}

// Sets the process's time zone (TZ, as the C library reads it) until the scope ends.
class ZoneForScope
{
public:
    ZoneForScope()
        : had(qEnvironmentVariableIsSet("TZ"))
        , saved(qgetenv("TZ"))
    {}
    ~ZoneForScope()
    {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    void set(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    bool had;
    QByteArray saved;
};

QString textOf(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(second).toString("yyyyMMddHHmmss");
}

void waitUntil(qint64 second)
{
    while (QDateTime::currentSecsSinceEpoch() < second)
        QThread::msleep(5);
}

// Runs a case whose checks hold only while its steps keep to the seconds they were meant for.
// A try clears `inTime` when a step ran past its second (a busy machine); the case is then tried
// again under a fresh institution code, whose counters and numbers start empty. What holds
// whatever the second (each id's form, no id twice) is checked on every try, late ones too.
template<class Try>
void triedInTime(const QString &codePrefix, Try attempt)
{
    for (int i = 0; i < 5; ++i) {
        bool inTime = true;
        attempt(codePrefix + QString::number(i), inTime);
        if (inTime || ::testing::Test::HasFatalFailure())
            return;
    }
    FAIL() << "every try ran past its second: the machine is too slow";
}

class MessageIdTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    // The counter refuses every statement while its table is renamed (a store that has met
    // its table does not make it again).
    void setCounterAnswers(bool answers)
    {
        if (answers == counterAnswers)
            return;
        ASSERT_TRUE(database->run(answers
                                      ? "rename table yb_msgid_counter_away to yb_msgid_counter"
                                      : "rename table yb_msgid_counter to yb_msgid_counter_away"));
        counterAnswers = answers;
    }
    void TearDown() override
    {
        setCounterAnswers(true);
        ModuleTest::TearDown();
    }
    bool counterAnswers = true;
    // Runs one function per thread at once and gathers the ids they return.
    QStringList concurrently(int threads, const std::function<QStringList(int)> &work)
    {
        QStringList all;
        std::mutex lock;
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                const QStringList ids = work(t);
                std::lock_guard guard(lock);
                all += ids;
            });
        }
        for (auto &thread : running)
            thread.join();
        return all;
    }
};

} // namespace

// Eight workstations on one database, each drawing as fast as it can: more ids than one second
// holds, so the counter is shared, used up and continued in the next second.
TEST_F(MessageIdTest, WorkstationsSharingTheDatabaseNeverRepeatAnId)
{
    const QString code = QStringLiteral("H33010000001");
    const QString connection = database->connectionString();
    const QStringList ids = concurrently(8, [&](int) {
        MessageIdAllocator workstation;
        db::MessageIdStore store(connection);
        QStringList mine;
        for (int i = 0; i < 150; ++i)
            mine << workstation.next(code, &store);
        return mine;
    });
    ASSERT_EQ(ids.size(), 1200);
    expectWellFormedAndUnique(ids, code);
    EXPECT_TRUE(home->read(platformLogPath(QDate::currentDate()).mid(home->path().size() + 1))
                    .isEmpty()); // no fallback was needed
}

TEST_F(MessageIdTest, ThreadsOfOneProcessShareItsAllocator)
{
    const QString code = QStringLiteral("P33010500123");
    const QStringList ids = concurrently(4, [&](int) {
        QStringList mine;
        for (int i = 0; i < 250; ++i)
            mine << NewMsgId(code);
        closeMessageIdStore();
        return mine;
    });
    ASSERT_EQ(ids.size(), 1000);
    expectWellFormedAndUnique(ids, code);
    EXPECT_EQ(database->scalar("select count(*) > 0 from yb_msgid_counter where fixmedins_code='"
                               + code + "'"),
              "1");
}

TEST_F(MessageIdTest, TheCounterTableIsMadeWhenMissingAndOldCountersGo)
{
    ASSERT_TRUE(database->run("drop table yb_msgid_counter"));
    MessageIdAllocator workstation;
    db::MessageIdStore store(database->connectionString());
    const QString first = workstation.next("H1", &store);
    EXPECT_TRUE(first.endsWith("0100")) << first.toStdString();
    ASSERT_TRUE(database->run("insert into yb_msgid_counter values('H1','20000101000000',5),"
                              "('H2','20000101000000',5)"));
    MessageIdAllocator later; // a new start: it drops the day-old counters of its institution
    later.next("H1", &store);
    EXPECT_EQ(database->column("select fixmedins_code from yb_msgid_counter where "
                               "msg_second='20000101000000'"),
              QStringList{"H2"});
}

// A steady workstation asks the database about once a second: the first block of a second holds
// what the second before used, so one reservation covers it; an idle start takes one number.
TEST_F(MessageIdTest, TheFirstBlockOfASecondHoldsTheLastSecondsUse)
{
    auto second = [](const QString &id, const QString &code) {
        return QDateTime::fromString(id.mid(code.size(), 14), "yyyyMMddHHmmss");
    };
    auto toNextSecond = [] {
        QThread::msleep(quint64(1000 - QTime::currentTime().msec()) + 5);
    };
    triedInTime("H1", [&](const QString &code, bool &inTime) {
        MessageIdAllocator workstation;
        db::MessageIdStore store(database->connectionString());
        auto used = [&](const QDateTime &s) {
            return database->scalar("select used from yb_msgid_counter where fixmedins_code='"
                                    + code + "' and msg_second='" + s.toString("yyyyMMddHHmmss")
                                    + "'");
        };
        QStringList ids;
        const auto draw = [&] {
            ids << workstation.next(code, &store);
            return second(ids.last(), code);
        };
        const auto late = [&] {
            expectWellFormedAndUnique(ids, code);
            inTime = false;
        };
        toNextSecond();
        const QDateTime busy = draw();
        for (int i = 1; i < 40; ++i) {
            if (draw() != busy)
                return late();
        }
        toNextSecond();
        const QDateTime next = draw();
        if (busy.secsTo(next) != 1)
            return late();
        EXPECT_EQ(used(next), "40");
        // A second after an idle one starts small again.
        QThread::msleep(1000);
        toNextSecond();
        EXPECT_EQ(used(draw()), "1");
        expectWellFormedAndUnique(ids, code);
    });
}

// Numbers reserved ahead serve the ids of their seconds without asking the database again, and
// never meet the numbers of another workstation, whether it reserved ahead too or asks when it
// needs one.
TEST_F(MessageIdTest, NumbersReservedAheadNeedNoReservationWhenAskedAndStayUnique)
{
    const QString connection = database->connectionString();
    triedInTime("H2", [&](const QString &code, bool &inTime) {
        MessageIdAllocator first, second, asking;
        db::MessageIdStore store1(connection), store2(connection), store3(connection);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(first.reserveAhead(code, store1, now + 1, now + 3));
        ASSERT_TRUE(second.reserveAhead(code, store2, now + 1, now + 3, 2));
        EXPECT_EQ(first.reservedUntil(code, connection), now + 3);
        EXPECT_EQ(first.reservedUntil("H3", connection), -1);
        auto used = [&](qint64 s) {
            return database->scalar("select used from yb_msgid_counter where fixmedins_code='"
                                    + code + "' and msg_second='" + textOf(s) + "'");
        };
        EXPECT_EQ(used(now + 2), "3");
        QThread::msleep(quint64(1000 - QTime::currentTime().msec()) + 5);
        const qint64 s = QDateTime::currentSecsSinceEpoch();
        if (s != now + 1) {
            inTime = false;
            return;
        }
        QStringList ids{first.next(code, &store1), second.next(code, &store2),
                        second.next(code, &store2)};
        const QString fromTheReserve = used(s);
        ids << asking.next(code, &store3) << first.next(code, &store1); // beyond it: asked for
        const QString withTheAsked = used(s);
        expectWellFormedAndUnique(ids, code);
        if (QDateTime::currentSecsSinceEpoch() != s) {
            inTime = false;
            return;
        }
        EXPECT_EQ(fromTheReserve, "3"); // all three from the reserve
        EXPECT_EQ(withTheAsked, "5");
        for (const QString &id : ids)
            EXPECT_EQ(id.mid(code.size(), 14), textOf(s));
    });
}

// A second named twice in one reservation (the hour a clock turned back twice has) gets a
// block for each time, the first named the lower.
TEST_F(MessageIdTest, ASecondNamedTwiceGetsTwoBlocks)
{
    db::MessageIdStore store(database->connectionString());
    QList<int> last;
    ASSERT_TRUE(
        store.takeEach("H4", {"20261101013000", "20261101013001", "20261101013000"}, 2, last));
    EXPECT_EQ(last, (QList<int>{2, 2, 4}));
    int taken = 0;
    ASSERT_TRUE(store.take("H4", "20261101013000", 1, taken));
    EXPECT_EQ(taken, 5);
    ASSERT_TRUE(store.takeEach("H4", {"20261101013000"}, 3, last));
    EXPECT_EQ(last, QList<int>{8});
}

// The process keeps the coming seconds reserved on a thread of its own once it has made a
// request: the next request, a second or more later, takes its id without a reservation.
TEST_F(MessageIdTest, TheProcessReservesTheComingSecondsAhead)
{
    const QString code = QStringLiteral("P33010500777");
    NewMsgId(code);
    auto usedIn = [&](qint64 s) {
        return database->scalar(
            "select used from yb_msgid_counter where fixmedins_code='" + code + "' and msg_second='"
            + QDateTime::fromSecsSinceEpoch(s).toString("yyyyMMddHHmmss") + "'");
    };
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 2;
    for (int i = 0; i < 100 && usedIn(later + 60).isEmpty(); ++i)
        QThread::msleep(50);
    ASSERT_EQ(usedIn(later + 60), "1") << "nothing was reserved ahead";
    while (QDateTime::currentSecsSinceEpoch() < later)
        QThread::msleep(20);
    const QString id = NewMsgId(code);
    const qint64 s
        = QDateTime::fromString(id.mid(code.size(), 14), "yyyyMMddHHmmss").toSecsSinceEpoch();
    EXPECT_EQ(usedIn(s), "1") << id.toStdString();
    stopReservingAhead();
    closeMessageIdStore();
}

// A database that cannot be reached does not stop the requests: the workstation numbers on
// its own and says so once in the day log.
TEST_F(MessageIdTest, AnUnreachableCounterFallsBackToTheProcess)
{
    MessageIdAllocator workstation;
    db::MessageIdStore store("Provider Name=MySQL;Server=127.0.0.1;Port=1;Database=x;"
                             "User ID=x;Password=x");
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << workstation.next("H1", &store);
    expectWellFormedAndUnique(ids, "H1");
    QFile log(platformLogPath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(gbk::decode(log.readAll()).count("报文ID计数器不可用"), 1);
}

// While the counter cannot be used the workstation numbers on its own, never with a number it
// handed out with the same text before: reserved ahead, asked for, or numbered alone, and
// whether the counter comes back or the local clock goes back in between.
TEST_F(MessageIdTest, NumbersOfTheProcessAloneNeverRepeatAnId)
{
    struct Step
    {
        int second;       // after the first one
        const char *zone; // the local time's zone from then on
        bool answers;     // whether the counter answers
        int ids;
    };
    struct Case
    {
        const char *name;
        int reservedAhead; // numbers of the first second
        QList<Step> steps;
    };
    // Zones of the same rules, the second two seconds behind the first.
    const char *zone = "AAA0", *twoSecondsBehind = "BBB0:00:02";
    const Case cases[] = {
        {"reserved ahead, then the counter refuses", 600, {{0, zone, false, 900}}},
        {"numbered alone, then the counter answers again",
         0,
         {{0, zone, false, 300}, {0, zone, true, 300}}},
        {"numbered alone over two seconds, then the clock goes back to the first",
         0,
         {{0, zone, false, 300}, {1, zone, false, 300}, {2, twoSecondsBehind, true, 300}}},
    };
    ZoneForScope zones;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        triedInTime(QStringLiteral("H9") + QString::number(n++), [&](const QString &code,
                                                                     bool &inTime) {
            zones.set(zone);
            setCounterAnswers(true);
            MessageIdAllocator workstation;
            db::MessageIdStore store(database->connectionString());
            int last = 0;
            ASSERT_TRUE(store.take(code, "20000101000000", 1, last)); // it has met its table
            const qint64 first = QDateTime::currentSecsSinceEpoch() + 2;
            if (c.reservedAhead) {
                ASSERT_TRUE(workstation.reserveAhead(code, store, first, first, c.reservedAhead));
            }
            QStringList ids;
            for (const Step &step : c.steps) {
                zones.set(step.zone);
                setCounterAnswers(step.answers);
                waitUntil(first + step.second);
                for (int i = 0; i < step.ids; ++i)
                    ids << workstation.next(code, &store);
                if (QDateTime::currentSecsSinceEpoch() != first + step.second) {
                    expectWellFormedAndUnique(ids, code);
                    inTime = false;
                    return;
                }
            }
            expectWellFormedAndUnique(ids, code);
        });
    }
}

// Numbers reserved ahead serve only the ids whose text the counter reserved them for: after the
// local time's zone changed, the ids of a reserved second carry another text, whose numbers the
// reserve does not hold (another workstation may take them from the counter).
TEST_F(MessageIdTest, AfterAZoneChangeReservedNumbersServeOnlyTheTextTheyWereReservedFor)
{
    struct Case
    {
        const char *from, *to;
    };
    const Case cases[] = {{"Asia/Shanghai", "Asia/Tokyo"}, {"Asia/Tokyo", "Asia/Shanghai"}};
    ZoneForScope zones;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        triedInTime(QStringLiteral("H8") + QString::number(n++), [&](const QString &code,
                                                                     bool &inTime) {
            const QString connection = database->connectionString();
            zones.set(c.from);
            MessageIdAllocator workstation, another;
            db::MessageIdStore store(connection), anotherStore(connection);
            const qint64 first = QDateTime::currentSecsSinceEpoch() + 2;
            ASSERT_TRUE(workstation.reserveAhead(code, store, first, first + 1));
            const QString reservedText = textOf(first);
            zones.set(c.to);
            ASSERT_NE(textOf(first), reservedText) << "the zone did not change";
            EXPECT_EQ(workstation.reservedUntil(code, connection), -1); // reserved anew
            waitUntil(first);
            const QStringList ids{workstation.next(code, &store), another.next(code, &anotherStore),
                                  workstation.next(code, &store)};
            expectWellFormedAndUnique(ids, code);
            if (QDateTime::currentSecsSinceEpoch() != first) {
                inTime = false;
                return;
            }
            for (const QString &id : ids) {
                const QString used = database->scalar(
                    "select used from yb_msgid_counter where fixmedins_code='" + code
                    + "' and msg_second='" + id.mid(code.size(), 14) + "'");
                EXPECT_GE(used.toInt(), id.right(4).toInt() - 99) << id.toStdString();
            }
        });
    }
}

TEST(MessageIds, WithoutADatabaseTheProcessNumbersAlone)
{
    const QString code = QStringLiteral("P33010500123");
    const QRegularExpression form(QStringLiteral("^P33010500123(\\d{14})(\\d{4})$"));
    QSet<QString> seen;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // More ids than one second has numbers for.
    for (int i = 0; i < 2500; ++i) {
        const QString id = NewMsgId(code);
        const auto m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        const int suffix = m.captured(2).toInt();
        ASSERT_GE(suffix, 100) << id.toStdString();
        ASSERT_LE(suffix, 1000) << id.toStdString();
        const QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
        ASSERT_TRUE(t.isValid());
        ASSERT_GE(t, before);
        ASSERT_LE(t, QDateTime::currentDateTime().addSecs(1));
        ASSERT_FALSE(seen.contains(id)) << "repeated " << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(code.size() + 18, NewMsgId(code).size());
}
