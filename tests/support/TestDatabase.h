// A fresh database on the private test MariaDB server, loaded with the host schema.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys::test {

struct ServerInfo
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString socket;
    QString user = QStringLiteral("htsys");
    QString password = QStringLiteral("htsys");
    bool valid() const { return port > 0; }
};

// Where the test server listens: $HTSYS_TEST_MYSQL ("host:port:socket") or the
// files that tools/mariadb writes under the build folder.
ServerInfo testServer();

class TestDatabase
{
public:
    // Creates a database with a unique name and loads tests/fixtures/host_schema.sql
    // (and any extra fixture files given, relative to tests/fixtures).
    explicit TestDatabase(const QStringList &extraFixtures = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool ok() const { return created; }
    QString error() const { return failure; }
    QString name() const { return dbName; }
    // The host's connection string for this database.
    QString connectionString() const;
    // Runs SQL text (several statements allowed) through the mariadb client.
    bool run(const QString &sql, QString *output = nullptr) const;
    // Runs a query and returns the first column of each row.
    QStringList column(const QString &sql) const;
    // The first column of the first row, or empty.
    QString scalar(const QString &sql) const;
    bool loadFile(const QString &path) const;
    // The connection string of a user of this database whose sessions the server starts with
    // `mode` added to their sql_mode. The user may write files (FILE) but has no SUPER
    // privilege: only such users' sessions run the server's start-up statement (init_connect,
    // set here for the whole server and emptied when this database goes). A test that calls
    // it holds the resource lock "init_connect" (tests/CMakeLists.txt); empty on failure.
    QString connectionWithSqlMode(const QString &user, const QString &mode);

private:
    bool client(const QStringList &args, const QByteArray &input, QString *output) const;
    ServerInfo server;
    QString dbName;
    QString failure;
    bool created = false;
    bool startupSet = false;
};

} // namespace htsys::test
