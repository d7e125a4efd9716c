// A database connection made from the host's connection string
// ("Provider Name=MySQL;Server=...;Port=...;Database=...;User ID=...;Password=...").
// It connects on first use.
#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>

namespace htsys::db {

struct ConnectionSettings
{
    QString provider;   // "Provider Name": MySQL, SQLite, SQL Server ...
    QString server;     // "Server" or, for MySQL, a socket path when it starts with '/'
    int port = 0;
    QString database;   // "Database", or "Data Source" for SQLite
    QString user;
    QString password;
    QMap<QString, QString> extra; // every other key, lower-cased

    static ConnectionSettings parse(const QString &connectionString);
};

struct DbError
{
    QString text;
    QString nativeCode;
    bool isEmpty() const { return text.isEmpty() && nativeCode.isEmpty(); }
    // The server went away or could not be reached (MariaDB 2002, 2003, 2005, 2006, 2013, 2055).
    bool isConnectionLost() const;
    // The connection could not be made at all.
    bool isConnectFailure() const;
};

class Connection
{
public:
    explicit Connection(const QString &connectionString);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    const ConnectionSettings &settings() const { return config; }
    QString connectionString() const { return text; }
    QString providerName() const { return config.provider; }
    QString databaseName() const;
    bool isSqlite() const;

    // Connects when not connected; false with lastError set on failure.
    bool ensureOpen();
    bool isOpen() const;
    void close();
    // Closes and connects again.
    bool reconnect();

    QSqlDatabase database() const { return db; }
    DbError lastError() const { return error; }

private:
    QString text;
    QString name;
    ConnectionSettings config;
    QSqlDatabase db;
    DbError error;
};

} // namespace htsys::db
