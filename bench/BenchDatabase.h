// What the benchmarks that compare the module with the database's client library share: the
// server's process (for its CPU time), the CPU time of a measured run on both sides, a session
// of the client library that may send LOAD DATA LOCAL INFILE, and a statement's rows read
// through it.
#pragma once

#include "BenchSupport.h"
#include "support/TestDatabase.h"

#include <QFile>

#include <mysql.h>

#include <cstdio>
#include <string>
#include <vector>

namespace htsys::bench {

// The test server's process, for its CPU time; -1 when it cannot be found.
inline long serverPid(const test::TestDatabase &database)
{
    QFile file(database.scalar(QStringLiteral("select @@pid_file")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : -1;
}

// CPU time of a run, microseconds: the caller's thread and the server.
struct CpuOfRun
{
    double caller = 0, server = 0;
    double both() const { return caller + server; }
};

// Measures the CPU of what runs until the object goes, into the given place.
class CpuOf
{
public:
    CpuOf(CpuOfRun &into, long serverProcess)
        : into(into)
        , server(serverProcess)
        , caller(threadCpuMicroseconds())
        , serverStart(processCpuMicroseconds(server))
    {}
    ~CpuOf()
    {
        into.caller = threadCpuMicroseconds() - caller;
        into.server = processCpuMicroseconds(server) - serverStart;
    }

private:
    CpuOfRun &into;
    long server;
    double caller, serverStart;
};

inline bool runSql(MYSQL *m, const std::string &sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        return false;
    }
    return true;
}

// A session on the test server's database that may load local files (utf8mb4); null after
// saying why. The caller closes it.
inline MYSQL *localInfileSession(const test::ServerInfo &server, const QString &database)
{
    MYSQL *m = mysql_init(nullptr);
    unsigned int on = 1;
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &on);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, server.host.toUtf8().constData(), server.user.toUtf8().constData(),
                            server.password.toUtf8().constData(), database.toUtf8().constData(),
                            unsigned(server.port), nullptr, 0)) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    return m;
}

// One side's rounds, in ms: wall time, the caller's CPU, and the caller's and the server's CPU.
struct SideRounds
{
    std::vector<double> wall, caller, both;
    void add(const Measure &time, const CpuOfRun &cpu)
    {
        wall.push_back(time.wall() / 1000);
        caller.push_back(cpu.caller / 1000);
        both.push_back(cpu.both() / 1000);
    }
};

// Runs a statement through the client library and hands each row's values and lengths to
// each(row, lengths, columns): the result held by the library (mysql_store_result), as a list
// that is shown must be held, or taken row by row as it arrives (mysql_use_result). The rows,
// -1 on failure.
template<typename F>
int eachClientRow(MYSQL *m, const QByteArray &sql, bool held, F each)
{
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
        return -1;
    MYSQL_RES *result = held ? mysql_store_result(m) : mysql_use_result(m);
    if (!result)
        return -1;
    const unsigned columns = mysql_num_fields(result);
    int rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        each(row, mysql_fetch_lengths(result), columns);
        ++rows;
    }
    const bool complete = mysql_errno(m) == 0;
    mysql_free_result(result);
    return complete ? rows : -1;
}

// The first byte of every value of a row, summed: what a loop that looks at each value reads.
inline qsizetype firstBytes(MYSQL_ROW row, const unsigned long *lengths, unsigned columns)
{
    qsizetype touched = 0;
    for (unsigned c = 0; c < columns; ++c)
        if (row[c] && lengths[c] > 0)
            touched += row[c][0];
    return touched;
}

} // namespace htsys::bench
