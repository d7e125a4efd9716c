// The cost of the call pipeline against bare HTTP: CallPlatform (message id, envelope, day log,
// transport, local log, judgement) and an identically signed POST through a bare libcurl loop,
// both to one loopback simulator, in rounds that take turns going first, so that a change in the
// machine's load touches both alike. A booking is measured with its in-flight record, against
// the same POST with the same record's INSERT before it and its UPDATE after it through the
// MariaDB client library. The operator's case is measured too: single queries, each after more
// than a second of quiet (the module's and the bare one's in turns). The 10 ms pause after each
// local log row is prescribed and stays in the product; the ratios are measured without it and
// the pause is reported apart. A query's floor is measured in the same rounds: the bare POST with
// what the module must write around it, the day log's lines and the local log row, through the
// client libraries (a plain query). Both sides are measured in wall time and in the caller thread's
// CPU time (the simulator answers on a thread of its own): the loopback round trip makes the
// wall time swing with the machine's load, the CPU time is what the module adds. Then the parts
// of a request one by one, and the goal lines.
//
// Run by hand with the test server up (tools/mariadb start): the message ids then come from
// the database as in the product (reserved ahead on a thread of their own) and the bookings
// have their records; without it the ids are numbered by the process, no booking is measured
// and the run says so.
#include "BarePost.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "MessageIds.h"
#include "ModuleContext.h"
#include "PlainClient.h"
#include "PlatformCall.h"
#include "PlatformSimulator.h"
#include "RequestRecords.h"
#include "SqliteStore.h"
#include "TransactionTable.h"
#include "stores/MessageIdStore.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <curl/curl.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const int rounds = 10;
const int perRound = 100;
const int singles = 20; // single queries after quiet, on each side

// More than a second with nothing to do, as the operator's workstation between two requests:
// the thread waits in its event loop.
void quiet()
{
    QEventLoop loop;
    QTimer::singleShot(1100 + QRandomGenerator::global()->bounded(300), &loop, &QEventLoop::quit);
    loop.exec();
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Mean wall and caller CPU time of one call of f, over n calls, in microseconds.
struct PerCall
{
    double wall = 0, cpu = 0;
};
PerCall perCall(int n, const std::function<void()> &f)
{
    Measure m;
    m.start();
    for (int i = 0; i < n; ++i)
        f();
    m.stop();
    return {m.wall() / n, m.cpu() / n};
}

// The same, each call after more than a second of quiet.
PerCall afterQuiet(int n, const std::function<void()> &f)
{
    Measure m;
    for (int i = 0; i < n; ++i) {
        quiet();
        m.start();
        f();
        m.stop();
    }
    return {m.wall() / n, m.cpu() / n};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchHome home;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    sim::PlatformSimulator simulator;
    simulator.setInstitution("H33010000001");
    if (!listening(simulator.start()))
        return 1;
    ensureModuleLoaded(); // opens the local store in the temporary base folder
    ModuleContext &c = ctx();
    std::unique_ptr<test::TestDatabase> database;
    if (test::testServer().valid()) {
        database = std::make_unique<test::TestDatabase>();
        if (database->ok()) {
            c.MainConnection = new db::Connection(database->connectionString());
            c.DbKind = 2;
        }
    }
    const bool counterInDatabase = c.MainConnection != nullptr;
    c.InstitutionCode = QStringLiteral("H33010000001");
    c.UnitName = QStringLiteral("城东诊所");
    c.InsuranceOperatorName = QStringLiteral("张三");
    c.PoolingAreaCode = QStringLiteral("330100");
    c.PlatformUrl = QString::fromStdString(simulator.baseUrl());
    c.PlatformKeyJson = QStringLiteral(R"({"key":"sim-key","secret":"sim-secret"})");
    c.InterfaceVersion = QStringLiteral("V1.0");
    c.ReceiverSysCode = QStringLiteral("FSI_LOCAL");
    c.SignType = QStringLiteral("SM3");
    c.SignInNo = QString::fromStdString(simulator.openSignIn("001"));

    // A query (5301, its answer does not depend on the request) runs the pipeline alone; a
    // booking (3505, a sale line) also writes its in-flight record before it leaves and settles
    // it after the answer.
    const nlohmann::ordered_json queryInput = {{"data", {{"psn_no", "33010000000000000001"}}}};
    const nlohmann::ordered_json input = {{"selinfo",
                                           {{"med_list_codg", "XA01ABD075A002010100483"},
                                            {"fixmedins_hilist_id", "G10001"},
                                            {"fixmedins_hilist_name", "阿莫西林胶囊"},
                                            {"sel_retn_cnt", 2},
                                            {"sel_retn_time", "2024-01-02 10:00:00"},
                                            {"prsc_dr_name", "王医生"}}}};
    // The bare requests are made beforehand, each with a message id of its own (the platform
    // refuses one it has seen), so the bare loop pays for none of them.
    struct Prepared
    {
        QByteArray body;
        std::string msgId;
    };
    auto envelopeOf = [&](const QString &infNo, const nlohmann::ordered_json &in) {
        const QString msgId = NewMsgId(c.InstitutionCode);
        return Prepared{BuildEnvelope(infNo, QStringLiteral("001"), c.SignInNo, msgId,
                                      c.InstitutionCode, c.UnitName, c.InsuranceOperatorName,
                                      c.InterfaceVersion, c.ReceiverSysCode, c.SignType,
                                      c.PoolingAreaCode, c.PoolingAreaCode, 0, in),
                        msgId.toStdString()};
    };
    auto envelope = [&] {
        return envelopeOf(QStringLiteral("3505"), input);
    };
    std::vector<Prepared> prepared, preparedQueries;
    for (int i = 0; i < 2 * rounds * perRound + 1200; ++i)
        prepared.push_back(envelope());
    for (int i = 0; i < 4 * rounds * perRound + 3 * singles + 500; ++i)
        preparedQueries.push_back(envelopeOf(QStringLiteral("5301"), queryInput));
    size_t nextPrepared = 0, nextQuery = 0;
    auto nextPrepare = [&]() -> const Prepared & {
        return prepared.at(nextPrepared++ % prepared.size());
    };
    auto nextBody = [&]() -> const QByteArray & {
        return nextPrepare().body;
    };
    const QByteArray body = envelope().body;
    const std::string url = simulator.url("3505");
    const std::string queryUrl = simulator.url("5301");
    // The bare booking's record, through the client library on a session of its own.
    MYSQL *session
        = counterInDatabase ? localInfileSession(test::testServer(), database->name()) : nullptr;
    PlainRecords plainRecords(session);
    const std::string inputText = input.dump();
    unsigned long long bareBookings = 0;

    int failures = 0;
    auto wrapperCall = [&] {
        const PlatformOutcome o
            = callPlatform(QStringLiteral("3505"), QStringLiteral("001"), input);
        if (o.code != 0 || !o.answer.succeeded())
            ++failures;
    };
    auto bareCall = [&] {
        const Prepared &next = nextPrepare();
        unsigned long long record = 0;
        if (session) {
            record = plainRecords.open("3505", next.msgId,
                                       "3505/bench" + std::to_string(++bareBookings), inputText);
            if (record == 0)
                ++failures;
        }
        std::string answer;
        if (!barePost(nullptr, url, std::string(next.body.constData(), size_t(next.body.size())),
                      &answer))
            ++failures;
        if (session && !plainRecords.close(record, answer))
            ++failures;
    };
    auto wrapperQuery = [&] {
        const PlatformOutcome o
            = callPlatform(QStringLiteral("5301"), QStringLiteral("001"), queryInput);
        if (o.code != 0 || !o.answer.succeeded())
            ++failures;
    };
    auto bareQuery = [&] {
        const QByteArray &next = preparedQueries.at(nextQuery++ % preparedQueries.size()).body;
        if (!barePost(nullptr, queryUrl, std::string(next.constData(), size_t(next.size()))))
            ++failures;
    };
    // The query's floor: the same POST with its day log lines and its local log row, written
    // straight on the client libraries into files of their own.
    QDir().mkpath(home.filePath(QStringLiteral("plain")));
    PlainLocalLog plainLocalLog(home.filePath(QStringLiteral("plain/ybrz.db")).toStdString());
    PlainDayLog plainDayLog(home.filePath(QStringLiteral("plain/new_day.log")).toStdString());
    const std::string institution = c.InstitutionCode.toStdString();
    auto plainQuery = [&] {
        const QByteArray &next = preparedQueries.at(nextQuery++ % preparedQueries.size()).body;
        const std::string_view request(next.constData(), size_t(next.size()));
        const auto start = Clock::now();
        std::string answer;
        if (!plainDayLog.request("5301", request)
            || !barePost(nullptr, queryUrl, std::string(request), &answer)
            || !plainDayLog.answer("5301", answer, Clock::now() - start)
            || !plainLocalLog.write(institution, "5301", request, answer))
            ++failures;
    };
    // Warm up both paths (library load, first connections, the counter table).
    setSqliteLogPause(std::chrono::milliseconds(0));
    for (int i = 0; i < 20; ++i) {
        wrapperCall();
        bareCall();
        wrapperQuery();
        bareQuery();
        plainQuery();
    }
    if (argc > 1 && std::string(argv[1]) == "--instructions") {
        // Only the calls, 200 of each side and 20 queries of each side after quiet, each side
        // counted apart, for instruction counts that the machine's load does not move:
        //   valgrind --tool=callgrind --collect-atstart=no bench_platform_call --instructions
        // writes one profile per side (query, bare query, booking, bare booking, and the two
        // queries after quiet).
        const std::pair<const char *, std::function<void()>> sides[] = {{"query", wrapperQuery},
                                                                        {"bare query", bareQuery},
                                                                        {"booking", wrapperCall},
                                                                        {"bare booking", bareCall}};
        for (const auto &[name, call] : sides) {
            for (int i = 0; i < 200; ++i) {
                if (i % 100 == 0) // a fresh second for the message ids
                    QThread::msleep(quint64(1000 - QTime::currentTime().msec()));
                CALLGRIND_TOGGLE_COLLECT;
                call();
                CALLGRIND_TOGGLE_COLLECT;
            }
            CALLGRIND_DUMP_STATS_AT(name);
        }
        for (const auto &[name, call] : {sides[0], sides[1]}) {
            for (int i = 0; i < 20; ++i) {
                quiet();
                CALLGRIND_TOGGLE_COLLECT;
                call();
                CALLGRIND_TOGGLE_COLLECT;
            }
            const std::string profile = std::string(name) + " after quiet";
            CALLGRIND_DUMP_STATS_AT(profile.c_str());
        }
        simulator.stop();
        resetModuleContext();
        return failures == 0 ? 0 : 2;
    }

    // Each round starts a fresh second, so the organisation's 901 message ids of a second are
    // never the limit, warms both paths up again, and takes them in turns first.
    auto timed = [](const std::function<void()> &call) {
        Measure m;
        m.start();
        for (int i = 0; i < perRound; ++i)
            call();
        m.stop();
        return m;
    };
    auto alternate = [&](const std::function<void()> &module, const std::function<void()> &plain,
                         Measure &moduleSide, Measure &plainSide) {
        for (int r = 0; r < rounds; ++r) {
            QThread::msleep(quint64(1000 - QTime::currentTime().msec()));
            for (int i = 0; i < 5; ++i) {
                module();
                plain();
            }
            if (r % 2 == 0) {
                moduleSide += timed(module);
                plainSide += timed(plain);
            } else {
                plainSide += timed(plain);
                moduleSide += timed(module);
            }
        }
    };
    Measure query, bareQueries, wrapper, bare, floorQuery, floorBare;
    alternate(wrapperQuery, bareQuery, query, bareQueries);
    alternate(plainQuery, bareQuery, floorQuery, floorBare);
    alternate(wrapperCall, bareCall, wrapper, bare);

    // The operator's single request: each after more than a second of quiet, in turns.
    // The plain query takes its turn too, for the floor after quiet.
    Measure quietQuery, quietBare, quietPlain;
    const std::function<void()> quietSides[] = {wrapperQuery, bareQuery, plainQuery};
    Measure *quietMeasures[] = {&quietQuery, &quietBare, &quietPlain};
    for (int i = 0; i < 3 * singles; ++i) {
        const int side = (i + i / 3) % 3; // each side first in turn
        quiet();
        Measure m;
        m.start();
        quietSides[side]();
        m.stop();
        *quietMeasures[side] += m;
    }
    CURL *keepAlive = curl_easy_init();
    const PerCall keptAlive = perCall(rounds * perRound, [&] {
        const QByteArray &next = nextBody();
        if (!barePost(keepAlive, url, std::string(next.constData(), size_t(next.size()))))
            ++failures;
    });
    curl_easy_cleanup(keepAlive);

    // As the product runs: with the pause after the local log row.
    setSqliteLogPause(std::chrono::milliseconds(10));
    const auto pauseBefore = sqliteLogPauseTotal();
    const int paused = 200;
    const double withPause = perCall(paused, wrapperCall).wall;
    const double pause
        = std::chrono::duration<double, std::micro>(sqliteLogPauseTotal() - pauseBefore).count()
          / paused;
    setSqliteLogPause(std::chrono::milliseconds(0));
    // The bare booking in the same rhythm: a 10 ms rest before each, outside the time taken.
    Clock::duration rested{};
    for (int i = 0; i < paused; ++i) {
        QThread::msleep(10);
        const auto start = Clock::now();
        bareCall();
        rested += Clock::now() - start;
    }
    const double bareRested = microseconds(rested) / paused;

    // The parts of one request.
    const int n = 800; // fewer ids than one second holds
    QString reply;
    CallYbjk(QStringLiteral("POST"), c.PlatformKeyJson, QString::fromStdString(url), body, reply);
    const std::function<void()> transportOnly = [&] {
        sendThroughTransport(QStringLiteral("POST"), c.PlatformKeyJson, QString::fromStdString(url),
                             nextBody());
    };
    const PerCall partTransport = perCall(n, transportOnly);
    const PerCall partEnvelope = perCall(n, [&] {
        BuildEnvelope(QStringLiteral("3505"), QStringLiteral("001"), c.SignInNo,
                      QStringLiteral("H330100000012024010210000000100"), c.InstitutionCode,
                      c.UnitName, c.InsuranceOperatorName, c.InterfaceVersion, c.ReceiverSysCode,
                      c.SignType, c.PoolingAreaCode, c.PoolingAreaCode, 0, input);
    });
    const PerCall partTable = perCall(n, [&] {
        transactionRule(QStringLiteral("3505"));
        GetTransactionUrl(QStringLiteral("3505"), c.PlatformUrl);
    });
    const std::function<void()> dayLog = [&] {
        PlatformLogBatch before;
        const QDateTime start = QDateTime::currentDateTime();
        before.add(QStringLiteral("K"), QStringLiteral("3505"), start);
        before.addEncoded(QStringLiteral("I"), body, start);
        before.flush();
        PlatformLogBatch after;
        const QDateTime answered = QDateTime::currentDateTime();
        after.add(QStringLiteral("O"), reply, answered);
        after.add(QStringLiteral("H"), QStringLiteral("0秒1毫秒"), answered);
        after.add(QStringLiteral("E"), QStringLiteral("3505"), answered);
        after.flush();
    };
    const PerCall partDayLog = perCall(n, dayLog);
    const std::function<void()> localLog = [&] {
        writeSqliteLogRow(QStringLiteral("3505"), c.InstitutionCode, body, reply.toUtf8(),
                          QDateTime::currentDateTime());
    };
    const PerCall partLocalLog = perCall(n, localLog);
    // The parts the module cannot leave out, and the bare POST, each after quiet: what a single
    // request costs at the least.
    const int coldSamples = 10;
    const PerCall coldBare = afterQuiet(coldSamples, bareQuery);
    const PerCall coldTransport = afterQuiet(coldSamples, transportOnly);
    const PerCall coldLocalLog = afterQuiet(coldSamples, localLog);
    const PerCall coldDayLog = afterQuiet(coldSamples, dayLog);
    const PerCall partRecord = perCall(n, [&] {
        RequestRecord record(QStringLiteral("3505"), itemOfInput(QStringLiteral("3505"), input));
        record.open(QStringLiteral("001"), NewMsgId(c.InstitutionCode), input);
        PlatformOutcome o;
        o.requestLeft = true;
        o.transport = {TransportStatus::Answered, 200};
        o.answer = mapPlatformReply(reply, ReplyMapping::Call, o.transport).answer;
        record.judge(o);
    });
    const PerCall partJudge = perCall(n, [&] {
        mapPlatformReply(reply, ReplyMapping::Call, {TransportStatus::Answered, 200});
    });
    QThread::msleep(1000); // a fresh second for the ids
    const PerCall partMsgId = perCall(n, [&] { NewMsgId(c.InstitutionCode); });
    PerCall roundTrip, reservation;
    if (counterInDatabase) {
        db::MessageIdStore store(database->connectionString());
        int last = 0;
        roundTrip
            = perCall(200, [&] { store.take(QStringLiteral("BENCH"), "20000101000000", 1, last); });
        // What the thread that reserves ahead does once a minute: the next minute's numbers.
        MessageIdAllocator workstation;
        qint64 from = QDateTime::currentSecsSinceEpoch() + 3600;
        reservation = perCall(20, [&] {
            workstation.reserveAhead(QStringLiteral("BENCH"), store, from, from + 59);
            from += 60;
        });
    }

    const int total = rounds * perRound;
    const double w = wrapper.wall() / total, b = bare.wall() / total;
    const double wc = wrapper.cpu() / total, bc = bare.cpu() / total;
    std::printf("requests per loop:                          %d in %d alternating rounds "
                "(failed: %d)\n",
                total, rounds, failures);
    std::printf("message ids:                                %s\n",
                counterInDatabase ? "the counter in the test database"
                                  : "numbered by the process (no test database)");
    const double qw = query.wall() / total, qb = bareQueries.wall() / total;
    const double qwc = query.cpu() / total, qbc = bareQueries.cpu() / total;
    std::printf("a query (5301), without the log pause:\n");
    std::printf("  CallPlatform:                             %8.1f us per request\n", qw);
    std::printf("  bare signed libcurl POST, new handle:     %8.1f us per request\n", qb);
    std::printf("  ratio CallPlatform / bare, wall:          %8.2f\n", qw / qb);
    std::printf("  caller CPU per request: CallPlatform %.1f us, bare %.1f us, ratio %.2f "
                "(goal <= 1.3)\n",
                qwc, qbc, qwc / qbc);
    std::printf("a booking (3505, its record written before and settled after), without the "
                "log pause:\n");
    std::printf("CallPlatform without the log pause:         %8.1f us per request\n", w);
    std::printf("bare signed POST with its record, new handle: %6.1f us per request\n", b);
    std::printf("bare signed libcurl POST, kept-alive:       %8.1f us per request (CPU %.1f us)\n",
                keptAlive.wall, keptAlive.cpu);
    std::printf("ratio CallPlatform / bare, wall:            %8.2f\n", w / b);
    std::printf("caller CPU per request: CallPlatform %.1f us, bare %.1f us, ratio %.2f "
                "(goal <= 1.6)\n",
                wc, bc, wc / bc);
    std::printf("CallPlatform with the 10 ms log pause:      %8.1f us per request, of which "
                "the pause %.1f us\n",
                withPause, pause);
    std::printf("  the rest:                                 %8.1f us\n", withPause - pause);
    std::printf("bare booking after a 10 ms rest of its own: %8.1f us, ratio of the rest to it "
                "%.2f\n",
                bareRested, (withPause - pause) / bareRested);
    std::printf("parts of one request (mean of %d), wall and caller CPU in us:\n", n);
    auto part = [](const char *name, const PerCall &p) {
        std::printf("  %-46s %8.1f %8.1f\n", name, p.wall, p.cpu);
    };
    part("transport (library, signing, new connection):", partTransport);
    part("envelope:", partEnvelope);
    part("transaction table and address:", partTable);
    part("message id:", partMsgId);
    if (counterInDatabase) {
        std::printf("    (one reservation when asked: %.1f us wall, %.1f us CPU; the next "
                    "minute's reserved ahead,\n     once a minute on a thread of its own: %.1f us "
                    "wall, %.1f us CPU)\n",
                    roundTrip.wall, roundTrip.cpu, reservation.wall, reservation.cpu);
    }
    part("day log, two writes:", partDayLog);
    part("local log row (without the pause):", partLocalLog);
    part("judging the reply:", partJudge);
    part("booking record, written and settled:", partRecord);
    std::printf("  configuration and sign-in look-ups:            none while both are held\n");
    std::printf("  the floor of a query back to back, (bare POST + local log row + day log) / bare "
                "POST:\n    CPU %.2f\n",
                (qbc + partLocalLog.cpu + partDayLog.cpu) / qbc);
    const double fqc = floorQuery.cpu() / total, fbc = floorBare.cpu() / total;
    std::printf("the floor of a query in the same rounds, a plain query (the bare POST with its "
                "day log lines and\n  local log row through the client libraries): CPU %.1f us, "
                "bare POST %.1f us, ratio %.2f;\n  CallPlatform / plain query: CPU %.2f\n",
                fqc, fbc, fqc / fbc, qwc / fqc);

    const double sqw = quietQuery.wall() / singles, sqb = quietBare.wall() / singles;
    const double sqwc = quietQuery.cpu() / singles, sqbc = quietBare.cpu() / singles;
    std::printf("a query after more than a second of quiet (%d on each side, in turns):\n",
                singles);
    const double sqp = quietPlain.wall() / singles, sqpc = quietPlain.cpu() / singles;
    std::printf("  CallPlatform: %.1f us wall, %.1f us CPU; bare POST: %.1f us wall, %.1f us CPU\n",
                sqw, sqwc, sqb, sqbc);
    std::printf("  plain query: %.1f us wall, %.1f us CPU: the floor / bare POST CPU %.2f, wall "
                "%.2f;\n  CallPlatform / plain query CPU %.2f, wall %.2f\n",
                sqp, sqpc, sqpc / sqbc, sqp / sqb, sqwc / sqpc, sqw / sqp);
    std::printf("parts after more than a second of quiet (mean of %d), wall and caller CPU in "
                "us:\n",
                coldSamples);
    part("bare POST:", coldBare);
    part("transport (library, signing, new connection):", coldTransport);
    part("local log row (without the pause):", coldLocalLog);
    part("day log, two writes:", coldDayLog);
    std::printf("  the floor of a query after quiet, (bare POST + local log row + day log) / bare "
                "POST:\n    CPU %.2f, wall %.2f\n",
                (coldBare.cpu + coldLocalLog.cpu + coldDayLog.cpu) / coldBare.cpu,
                (coldBare.wall + coldLocalLog.wall + coldDayLog.wall) / coldBare.wall);
    if (session)
        std::printf("a booking's bare side: the POST with its record's INSERT and UPDATE through "
                    "the client library;\n  against the POST alone the booking's CPU ratio is "
                    "%.2f\n",
                    wc / qbc);
    else
        std::printf("a booking's bare side: the POST alone (no database, no record on either "
                    "side)\n");
    std::printf("\n");
    printGoal("query", qwc / qbc, 1.3);
    printGoal("query after quiet", sqwc / sqbc, 1.3);
    printGoal("query after quiet wall", sqw / sqb, 1.5);
    printGoal("booking", wc / bc, 1.6);
    if (session)
        mysql_close(session);
    simulator.stop();
    resetModuleContext();
    curl_global_cleanup();
    return failures == 0 ? 0 : 2;
}
