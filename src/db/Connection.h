// A database connection made from the host's connection string
// ("Provider Name=MySQL;Server=...;Port=...;Database=...;User ID=...;Password=...").
// It connects on first use, and again on the first use after the server dropped its
// session; a transaction the server dropped is never continued on a new session. An operator's
// console asks for a session that is never replaced and never left holding a lock the module's
// statements would wait on (SessionKind::Console).
#pragma once

#include "StatementReader.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <memory>

struct st_mysql;

namespace htsys::db {

class LockWaitWatch;
class ThreadStop;

// Qt's MySQL driver ends the client library in a post routine it adds when a driver is made,
// and Qt runs post routines newest first. A routine added here is moved ahead of the driver's
// each time a connection makes one, so it runs while the client library still works.
void addPostRoutineBeforeClientEnd(void (*routine)());
void removePostRoutineBeforeClientEnd(void (*routine)());

struct ConnectionSettings
{
    QString provider; // "Provider Name": MySQL, SQLite, SQL Server ...
    QString server;   // "Server" or, for MySQL, a socket path when it starts with '/'
    int port = 0;
    QString database; // "Database", or "Data Source" for SQLite
    QString user;
    QString password;
    QMap<QString, QString> extra; // every other key, lower-cased

    static ConnectionSettings parse(const QString &connectionString);
    // MySQL: the server is reached through a local socket (server) or at a host (hostName).
    bool viaSocket() const { return server.startsWith(QLatin1Char('/')); }
    QString hostName() const { return server.isEmpty() ? QStringLiteral("127.0.0.1") : server; }
};

// The first row of a query sent on a MySQL session, its values as texts (a null one for SQL
// NULL); empty when the query was refused (then *refused is set) or found no row.
QList<QByteArray> firstRowOf(st_mysql *m, QByteArrayView query, bool *refused = nullptr);
// Whether the server has ended a MySQL session that has no statement under way (killed, timed
// out, restarted): looked at without a round trip while its socket has nothing to read.
bool sessionGone(st_mysql *m);

struct DbError
{
    QString text;
    QString nativeCode;
    // The error arose while connecting, before any statement was sent.
    bool connecting = false;
    // A connect that failed moments ago, given again without trying (see holdConnecting).
    bool repeated = false;
    // The statement's check refused it (Query::setCheck), or a console session did: nothing
    // was sent.
    bool refused = false;
    // A console session has ended (the server ended it, or it was ended for a lock it held):
    // nothing runs on it any more, and what it held is gone.
    bool sessionEnded = false;
    // A statement waited on a lock another session holds longer than the session's bound and
    // was given up (MariaDB 1205, or a console's statement its watch ended), or lost a deadlock
    // (1213); the text says so in the operator's words.
    bool lockWaitEnded = false;
    bool isEmpty() const { return text.isEmpty() && nativeCode.isEmpty(); }
    // The server dropped the session while a statement was under way (MariaDB 2006, 2013,
    // 2055, 1927, 4031): whether the statement took effect is unknown. A console session's end
    // is not one: it is said, never tried again.
    bool isConnectionLost() const;
    // The connection could not be made (MariaDB 2002, 2003, 2005, 1045, 1049, or any error
    // while connecting).
    bool isConnectFailure() const;
};

// Transaction control statements, as the session state follows them.
enum class TransactionControl { None, Start, Commit, Rollback };
TransactionControl transactionControl(QStringView sql);

// How a connection's sessions are used.
enum class SessionKind {
    // The module's: a session the server dropped is replaced by the next statement's.
    Module,
    // An operator's console: one session, as in any SQL client. Once it has ended (the server
    // ended it, or it closed) no other opens, so nothing typed next runs as if what it held (a
    // transaction, autocommit turned off, variables) were still there. A statement that would
    // leave the session holding a lock the module's statements wait on is refused before it is
    // sent; a procedure's call found to have taken one ends the session. Its own wait on
    // another session's lock is bounded as the module's are, whatever the text typed sets.
    Console,
};

class Connection
{
public:
    explicit Connection(const QString &connectionString, SessionKind kind = SessionKind::Module);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    const ConnectionSettings &settings() const { return config; }
    QString connectionString() const { return text; }
    QString providerName() const { return config.provider; }
    QString databaseName() const;
    bool isSqlite() const;

    bool isMySql() const;
    bool isConsole() const { return use == SessionKind::Console; }
    // A console's session has been opened and has ended since.
    bool sessionEnded() const { return isConsole() && sessions > 0 && !isOpen(); }

    // Connects when not connected, or when the server has dropped the open session (the
    // driver still calls such a session open); false with lastError set on failure, and
    // while a transaction the server dropped has not been ended.
    bool ensureOpen();
    // Connects when not connected (a caller that has just looked at the session and let a
    // dropped one go); false with lastError set, as ensureOpen. On a thread bound to a
    // ThreadStop the session is the stop's to shut, and none opens once the stop is requested.
    bool connect();
    bool isOpen() const;
    // Ends the session; a transaction it held becomes a lost one (the server undoes it).
    void close();
    // Counts the sessions opened: a statement that sees another number than the one before
    // it ran on a new session, without the session variables the earlier one set.
    quint64 sessionNumber() const { return sessions; }

    // After a failed connect the statements of the next moments fail at once with the same
    // error (marked repeated) rather than each waiting for the server again; this starts
    // that moment anew (after the operator has been told, say).
    void holdConnecting();
    static constexpr int ConnectHoldMs = 2000;
    // The server's row-lock wait by default (innodb_lock_wait_timeout), in seconds: the bound
    // of a lock wait on a server without InnoDB.
    static constexpr int DefaultRowLockWait = 50;

    // Whether the server has closed the open session. Looks at the socket without a round
    // trip; only when something is pending there does a ping decide.
    bool sessionDropped();

    // The transaction the statements on this connection opened, as "start transaction",
    // "commit" and "rollback" went through.
    bool inTransaction() const { return transaction != Transaction::None; }
    // The server dropped the session inside a transaction: its work is undone, and only its
    // end ("commit" fails, "rollback" succeeds) or a new "start transaction" lets statements
    // run again.
    bool transactionLost() const { return transaction == Transaction::Lost; }
    void noteTransactionControl(TransactionControl control);
    // The server undid the open transaction itself (a row lock's time-out or a deadlock).
    void noteTransactionUndone();
    // Whether the server's last answer on the open session said it is inside a transaction:
    // one started, or any statement since autocommit was turned off. False when not connected
    // or not MySQL.
    bool serverInTransaction() const;
    // After a statement inside a transaction failed: whether the server has ended the
    // transaction (asked anew); false when it cannot be asked.
    bool transactionEndedByServer();
    // The error of a statement refused because its transaction was lost.
    static DbError lostTransactionError();

    // A console session, before a statement is sent: what the statement may leave the session
    // holding that the module's statements wait on (see judgeLocks); nothing on the module's
    // sessions.
    LockJudgment consoleJudgment(QStringView statement) const;
    // Why a statement judged to keep a lock (LockJudgment::kept) is refused, for the operator.
    QString consoleRefusal(const QString &kept) const;
    // A console session, around a statement judged to be watched (one that runs others may
    // take what it could not itself): the counts of lock statements before it, and after it
    // whether the session may now hold such a lock (the counts grew, or were reset, as only
    // FLUSH STATUS does; the named locks found are let go). A session that cannot be looked
    // at may hold one.
    void noteLockStatements();
    bool lockTakenSinceNoted();
    // A console session, around every statement: a wait of the statement on a lock that lasts
    // past the session's bound ends it, from a session of the watch's own, whatever the
    // statement or the session set the wait to (see LockWaitWatch). Before the statement, what
    // the watch then cannot end that the operator has not been told on this session (empty when
    // nothing is new); after it, whether the watch ended it, and in *unwatched what came to light
    // while it ran. Nothing on the module's sessions.
    QString prepareLockWatch();
    void watchLockWaits();
    bool lockWaitEndedByWatch(QString *unwatched);
    // The error of a console statement whose session ended: before it was sent (the server had
    // ended the session), while it ran, or after it ran (a lock it left).
    enum class EndedWhen { Before, During, After };
    static DbError sessionEndedError(EndedWhen when);

    // After a statement of the session ran: when it switched the session's character set,
    // collation or sql_mode, in whatever form ("SET NAMES gbk", "/*!40101 SET NAMES gbk */",
    // a prepared statement, a procedure), the session is set up again at once, as every value
    // is written for the session pinned at connect (see pinSession). The server reports
    // what a statement set; a server that cannot is judged by the statement's first word.
    void keepSessionAfter(QStringView statement);

    // How the open session reads a statement: the server's flavour and version, and the quote
    // modes of the sql_mode the session is pinned to. Not connected (or not MySQL), the
    // default reading of the connection's dialect.
    StatementReading reading() const;

    QSqlDatabase database() const { return db; }
    // The MySQL client library's handle of the open session (statements go through it); null
    // when not connected or not MySQL.
    st_mysql *mysqlClient() const { return client; }
    DbError lastError() const { return error; }

private:
    enum class Transaction { None, Open, Lost };
    bool configure();
    // Sets the MySQL session to what the module's statements and their values are written
    // for, whatever the server's defaults or its start-up statement made of it: utf8mb4 on
    // both sides, and a backslash that escapes in a text; and asks the server to report the
    // statements that change them. False with error set.
    bool pinSession(st_mysql *m);
    // Whether the statement that just ran changed what pinSession set.
    bool sessionSwitched(QStringView statement) const;
    // A console's watch of its session, with the session's waits as pinned.
    void makeLockWaitWatch();
    // Sets the open session up again as at connect, whatever statements changed (a session
    // that cannot be set up is closed, and the next statement connects anew).
    void restoreSession();

    QString text;
    QString name;
    ConnectionSettings config;
    SessionKind use = SessionKind::Module;
    QList<QByteArray> lockStatementCounts; // noteLockStatements: "name=value" per counter
    qulonglong statementsNoted = 0;        // noteLockStatements: the session's Questions
    QSqlDatabase db;
    DbError error;
    Transaction transaction = Transaction::None;
    DbError connectFailure;
    QElapsedTimer connectFailedAt;
    quint64 sessions = 0;
    st_mysql *client = nullptr; // the open MySQL session's handle
    // The stop of the thread that opened the session, which may shut its socket down.
    std::shared_ptr<ThreadStop> stopper;
    std::unique_ptr<LockWaitWatch> lockWatch; // a console's, made with its session
    bool tracksSession = false;               // the server reports the variables a statement set
    QByteArray pinnedMode;                    // the session's sql_mode as pinned (empty until read)
};

} // namespace htsys::db
