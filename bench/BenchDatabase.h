// What the benchmarks that compare an import with the database's own bulk load share: the
// server's process (for its CPU time), the CPU time of a measured run on both sides, and a
// session of the client library that may send LOAD DATA LOCAL INFILE.
#pragma once

#include "BenchSupport.h"
#include "support/TestDatabase.h"

#include <QFile>

#include <mysql.h>

#include <cstdio>
#include <string>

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

} // namespace htsys::bench
