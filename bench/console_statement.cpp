// A statement typed in the maintenance console ("查询二": a session of the console's own, whose
// lock waits are watched) against the same statement through the client library's C API on a
// plain session. Both sides take turns on the private MariaDB over TCP; each is measured in the
// caller thread's CPU time per statement beside wall time, and the server's count of
// connections made is read around each side, so a statement that opens a session shows.
// Run with the private MariaDB up:
//   tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url) build/bin/bench_console_statement
//   [n]
// where n is the number of statements per side and round (2000 by default).
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Query.h"

#include <QCoreApplication>

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int rounds = 7;
const char typed[] = "select 1";
volatile qsizetype sink = 0;

// The server's count of connections made since it started (every user's).
long long connectionsMade(MYSQL *m)
{
    const std::string query = "show global status like 'Connections'";
    if (mysql_real_query(m, query.data(), (unsigned long)query.size()) != 0)
        return -1;
    MYSQL_RES *result = mysql_store_result(m);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    const long long made = row && row[1] ? std::atoll(row[1]) : -1;
    if (result)
        mysql_free_result(result);
    return made;
}

[[gnu::noinline]] bool consoleStatement(db::Query &console)
{
    console.setSql(QString::fromLatin1(typed));
    if (!console.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(console.lastError().text));
        return false;
    }
    sink = console.value(0).toString().size();
    return true;
}

[[gnu::noinline]] bool bareStatement(MYSQL *m)
{
    if (mysql_real_query(m, typed, sizeof typed - 1) != 0) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        return false;
    }
    MYSQL_RES *result = mysql_store_result(m);
    if (!result)
        return false;
    MYSQL_ROW row = mysql_fetch_row(result);
    sink = row && row[0] ? qsizetype(std::string(row[0]).size()) : 0;
    mysql_free_result(result);
    return row != nullptr;
}

struct Side : CallRounds
{
    long long connections = 0; // made while the side ran
    long long statements = 0;
};

bool measure(Side &side, int count, const std::function<bool()> &statement, MYSQL *counter)
{
    const long long before = connectionsMade(counter);
    if (!measureRound(side, count, statement))
        return false;
    side.connections += connectionsMade(counter) - before;
    side.statements += count;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchHome home;
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    test::TestDatabase database;
    if (!ready(database))
        return 1;
    bindDatabase(database.connectionString());
    db::Connection session(database.connectionString(), db::SessionKind::Console);
    db::Query console(&session);
    MYSQL *bare = localInfileSession(test::testServer(), database.name());
    MYSQL *counter = localInfileSession(test::testServer(), database.name());
    if (!bare || !counter)
        return 1;

    std::printf("\"%s\" typed in the console, %d statements per side and round, %d rounds; per "
                "statement, medians\n",
                typed, count, rounds);
    Side module, client, warm;
    // A warm-up round of each (the console's first statement opens its sessions), not counted.
    if (!measure(
            warm, count / 4 + 1, [&] { return consoleStatement(console); }, counter)
        || !measure(
            warm, count / 4 + 1, [&] { return bareStatement(bare); }, counter))
        return 1;
    for (int r = 0; r < rounds; ++r) {
        const bool moduleFirst = r % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool moduleNow = (turn == 0) == moduleFirst;
            if (!measure(moduleNow ? module : client, count,
                         moduleNow
                             ? std::function<bool()>([&] { return consoleStatement(console); })
                             : std::function<bool()>([&] { return bareStatement(bare); }),
                         counter))
                return 1;
        }
    }
    std::printf("console: %.1f us CPU, %.1f us wall, %.4f connections a statement; client "
                "library: %.1f us CPU, %.1f us wall, %.4f connections a statement; wall ratio "
                "%.2f\n",
                median(module.cpu), median(module.wall),
                double(module.connections) / double(module.statements), median(client.cpu),
                median(client.wall), double(client.connections) / double(client.statements),
                median(module.wall) / median(client.wall));
    printGoal("console statement", median(module.cpu) / median(client.cpu), 2.0);
    mysql_close(bare);
    mysql_close(counter);
    return 0;
}
